#include "platform/asp/RequestCollection.h"

#include "platform/automation/AsciiText.h"

#include <strings.h>

#include "platform/automation/Error.h"

namespace platform::asp {

std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                   hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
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

void RequestCollection::add(std::string name, std::string value)
{
    for (auto& [n, values] : m_entries)
        if (equalsNoCase(n, name)) {
            values.push_back(std::move(value));
            return;
        }
    m_entries.emplace_back(std::move(name), std::vector<std::string>{std::move(value)});
}

std::shared_ptr<StringList> RequestCollection::Item(std::string_view name) const
{
    for (const auto& [n, values] : m_entries)
        if (equalsNoCase(n, name))
            return std::make_shared<StringList>(values);
    return std::make_shared<StringList>();
}

const std::string& RequestCollection::Key(int32_t index) const
{
    if (index < 1 || index > Count())
        raiseStandard(err::InvalidProcedureCall, "Request");
    return m_entries[static_cast<size_t>(index - 1)].first;
}

bool RequestCollection::contains(std::string_view name) const
{
    for (const auto& [n, values] : m_entries)
        if (equalsNoCase(n, name))
            return true;
    return false;
}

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
