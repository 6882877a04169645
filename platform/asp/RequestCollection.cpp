#include "platform/asp/RequestCollection.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"
#include "platform/nls/Nls.h"

namespace platform::asp {

namespace {

// The escaped bytes as text: runs that are UTF-8 stay, every other byte is read as its
// Windows-1252 character, so the result is always UTF-8.
std::string textOfBytes(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    std::string others;  // a run of bytes that are no UTF-8
    auto flush = [&] {
        if (!others.empty())
            out += nls::MultiByteToUtf8(1252, others).value_or(std::string());
        others.clear();
    };
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            others += bytes[static_cast<size_t>(start)];
            i = start + 1;
            continue;
        }
        flush();
        out.append(bytes, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    flush();
    return out;
}

}  // namespace

std::string urlDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto special = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                                    [](char c) { return c == '%' || c == '+'; });
        bytes.append(text.begin() + static_cast<std::ptrdiff_t>(i), special);  // the run of plain characters
        if (special == text.end())
            break;
        i = static_cast<size_t>(special - text.begin());
        if (text[i] == '+') {
            bytes += ' ';
            ++i;
        } else if (i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 3;
        } else {
            bytes += '%';
            ++i;
        }
    }
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? bytes : textOfBytes(bytes);
}

std::shared_ptr<RequestCollection> RequestCollection::parseUrlEncoded(std::string_view text)
{
    auto collection = std::make_shared<RequestCollection>();
    size_t pos = 0;
    while (pos <= text.size() && !text.empty()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(pos, end - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = urlDecode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1));
            collection->add(std::move(name), std::move(value));
        }
        pos = end + 1;
    }
    return collection;
}

size_t RequestCollection::find(std::string_view name) const
{
    auto it = m_index.find(asciiLower(std::string(name)));
    return it == m_index.end() ? std::string::npos : it->second;
}

void RequestCollection::add(std::string name, std::string value)
{
    auto [it, added] = m_index.try_emplace(asciiLower(std::string(name)), m_entries.size());
    if (!added) {
        m_entries[it->second].second.push_back(std::move(value));
        return;
    }
    m_entries.emplace_back(std::move(name), std::vector<std::string>{std::move(value)});
}

std::shared_ptr<StringList> RequestCollection::Item(std::string_view name) const
{
    size_t at = find(name);
    if (at != std::string::npos)
        return std::make_shared<StringList>(m_entries[at].second);
    return std::make_shared<StringList>();
}

const std::string& RequestCollection::Key(int32_t index) const
{
    if (index < 1 || index > Count())
        raiseStandard(err::InvalidProcedureCall, "Request");
    return m_entries[static_cast<size_t>(index - 1)].first;
}

bool RequestCollection::contains(std::string_view name) const { return find(name) != std::string::npos; }

std::string RequestCollection::text(std::string_view name) const { return Item(name)->text(); }

const DispatchTable& RequestCollection::dispatchTable() const
{
    using E = DispatchTable::Entry<RequestCollection>;
    static const DispatchTable t = DispatchTable::of<RequestCollection>({
        E{"Item", InvokeKind::PropertyGet, 1,
          [](RequestCollection& c, Args& a) {
              if (a[0].isString())
                  return Variant(c.Item(a[0].asString()));
              return Variant(c.Key(a[0].asLong()));
          },
          0},
        E{"Key", InvokeKind::PropertyGet, 1, [](RequestCollection& c, Args& a) { return Variant(c.Key(a[0].asLong())); }},
        E{"Count", InvokeKind::PropertyGet, 0, [](RequestCollection& c, Args&) { return Variant(c.Count()); }},
    });
    return t;
}

}  // namespace platform::asp
