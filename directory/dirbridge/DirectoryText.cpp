#include "directory/dirbridge/DirectoryText.h"

#include <ldap.h>
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace dirbridge {

std::optional<std::string> ToUtf8(const BStr& text) { return text; }

std::string FromUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; valid && k < length; ++k) {
            auto d = static_cast<unsigned char>(bytes[i + k]);
            valid = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid && ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            valid = false;
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

std::string HostPart(std::string_view hostText)
{
    auto colon = hostText.find(':');
    return std::string(colon == std::string_view::npos ? hostText : hostText.substr(0, colon));
}

std::string PortPart(std::string_view hostText)
{
    auto colon = hostText.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(hostText.substr(colon + 1));
}

int32_t ServerPort(int32_t port) { return port > 0 ? port : 389; }

std::string ServerNote(std::string_view host, int32_t port)
{
    return "(server " + std::string(host) + ", port " + std::to_string(port) + ")";
}

int32_t LeadingNumber(std::string_view text)
{
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

std::string EscapeDnValue(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' || c == '=';
        bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (c == '\0') {
            out += "\\00";
        } else if (special || edge) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DnValueOf(std::string_view text)
{
    auto hexDigit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    const std::string_view escapable = "\\\"+,;<> #=";
    const std::string_view mustEscape = std::string_view("\"+,;<>\0", 7);
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // An escape pair: two hex digits (one octet) or a special character.
            int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                value += static_cast<char>(high * 16 + low);
                i += 2;
            } else if (i + 1 < text.size() && escapable.find(text[i + 1]) != std::string_view::npos) {
                value += text[++i];
            } else {
                return std::string(text);
            }
        } else if (mustEscape.find(c) != std::string_view::npos || (i == 0 && (c == ' ' || c == '#')) ||
                   (i + 1 == text.size() && c == ' ')) {
            return std::string(text);
        } else {
            value += c;
        }
    }
    // Octets from escapes (and raw bytes from 0x80 on) must make whole characters.
    return FromUtf8(value) == value ? value : std::string(text);
}

namespace {

struct DnFree {
    void operator()(LDAPRDN* dn) const { ldap_dnfree(dn); }
};
using ParsedDn = std::unique_ptr<LDAPRDN, DnFree>;

// The RDNs of a distinguished name, parsed as slapd parses names (LDAPv3 or v2 form);
// false when the text is none.
bool parseDn(std::string_view text, ParsedDn& parsed, size_t& count)
{
    if (text.find('\0') != std::string_view::npos)
        return false;
    LDAPDN dn = nullptr;
    if (ldap_str2dn(std::string(text).c_str(), &dn, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS)
        return false;
    parsed.reset(dn);
    count = 0;
    while (dn && dn[count])
        ++count;
    return true;
}

bool sameAva(const LDAPAVA& a, const LDAPAVA& b)
{
    return a.la_attr.bv_len == b.la_attr.bv_len &&
           strncasecmp(a.la_attr.bv_val, b.la_attr.bv_val, a.la_attr.bv_len) == 0 &&
           a.la_value.bv_len == b.la_value.bv_len &&
           std::memcmp(a.la_value.bv_val, b.la_value.bv_val, a.la_value.bv_len) == 0 &&
           (a.la_flags & LDAP_AVA_BINARY) == (b.la_flags & LDAP_AVA_BINARY);
}

bool sameRdn(LDAPRDN a, LDAPRDN b)
{
    size_t i = 0;
    for (; a[i] && b[i]; ++i)
        if (!sameAva(*a[i], *b[i]))
            return false;
    return !a[i] && !b[i];
}

}  // namespace

bool IsDnUnder(std::string_view dn, std::string_view root)
{
    ParsedDn name, suffix;
    size_t nameCount = 0, suffixCount = 0;
    if (!parseDn(dn, name, nameCount) || !parseDn(root, suffix, suffixCount) || nameCount < suffixCount)
        return false;
    for (size_t i = 0; i < suffixCount; ++i)
        if (!sameRdn(name.get()[nameCount - suffixCount + i], suffix.get()[i]))
            return false;
    return true;
}

}  // namespace dirbridge
