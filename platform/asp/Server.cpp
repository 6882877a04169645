#include "platform/asp/Server.h"

#include <cctype>
#include <cstdio>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace platform::asp {

namespace {

// Decodes one UTF-8 sequence at `i`; answers the code point and moves i past it.
uint32_t nextCodePoint(std::string_view s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra == 0) {
        ++i;
        return c;
    }
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((n & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void appendEscape(std::string& out, unsigned value)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", value & 0xFF);
    out += buf;
}

}  // namespace

std::string Server::URLEncode(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        uint32_t cp = nextCodePoint(text, i);
        if (cp < 0x80 && std::isalnum(static_cast<int>(cp)))
            out += static_cast<char>(cp);
        else if (cp == ' ')
            out += '+';
        else  // every byte of the character's UTF-8 form, which the decoder reads back
            for (size_t k = start; k < i; ++k)
                appendEscape(out, static_cast<unsigned char>(text[k]));
    }
    return out;
}

std::string Server::HTMLEncode(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        uint32_t cp = nextCodePoint(text, i);
        switch (cp) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (cp >= 0xA0 && cp <= 0xFF)
                out += "&#" + std::to_string(cp) + ";";
            else
                out.append(text.substr(start, i - start));
        }
    }
    return out;
}

std::string Server::MapPath(std::string_view virtualPath) const
{
    // Normalised as a path below the root, so ".." that climbs past it stays visible.
    std::string_view inner = virtualPath;
    while (!inner.empty() && (inner.front() == '/' || inner.front() == '\\'))
        inner.remove_prefix(1);
    auto relative = std::filesystem::path(std::string(inner)).lexically_normal();
    if (!relative.empty() && *relative.begin() == "..")
        throw Error(err::InvalidProcedureCall, "Server.MapPath", "The path climbs above the web root.");
    return (m_root / relative).lexically_normal().string();
}

ObjectPtr Server::CreateObject(std::string_view progId) const { return platform::CreateObject(progId); }

const DispatchTable& Server::dispatchTable() const
{
    using E = DispatchTable::Entry<Server>;
    static const DispatchTable t = DispatchTable::of<Server>({
        E{"URLEncode", InvokeKind::Method, 1, [](Server&, Args& a) { return Variant(URLEncode(CStr(a[0]))); }},
        E{"HTMLEncode", InvokeKind::Method, 1, [](Server&, Args& a) { return Variant(HTMLEncode(CStr(a[0]))); }},
        E{"MapPath", InvokeKind::Method, 1, [](Server& s, Args& a) { return Variant(s.MapPath(a.required(0).asString())); }},
        E{"CreateObject", InvokeKind::Method, 1,
          [](Server& s, Args& a) { return Variant(s.CreateObject(a.required(0).asString())); }},
    });
    return t;
}

}  // namespace platform::asp
