// Text functions of the automation language.
//
// Strings are UTF-8 but every length, position and code counts UTF-16 code units, so the
// work happens on std::u16string. A lone surrogate (ChrW of &HD800, or Mid through the
// middle of a pair) is kept in the UTF-8 text in its three-byte form, so a pair split and
// joined again comes back whole. Case mapping and text compare use ICU's simple
// per-character mappings, which never change a string's length.
#include "platform/automation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/automation/Error.h"

namespace platform {

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Maps each character with f, keeping the string's code-unit length.
template <class F>
std::u16string mapChars(std::u16string s, F f)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1])) {
            UChar32 cp = 0x10000 + ((s[i] - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            UChar32 m = f(cp);
            if (m >= 0x10000) {
                s[i] = static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
                s[i + 1] = static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
            }
            ++i;
        } else {
            UChar32 m = f(s[i]);
            if (m < 0x10000)
                s[i] = static_cast<char16_t>(m);
        }
    }
    return s;
}

std::u16string fold(std::u16string s)
{
    return mapChars(std::move(s), [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

std::u16string prepared(std::string_view s, CompareMode mode)
{
    return mode == CompareMode::Text ? fold(toUtf16(s)) : toUtf16(s);
}

// First position (0-based) of find in s at or after from; npos when absent.
size_t search(const std::u16string& s, const std::u16string& find, size_t from)
{
    return s.find(find, from);
}

std::u16string unitsOf(std::string_view s) { return toUtf16(s); }

}  // namespace

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c < 0xE0) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

int32_t Len(std::string_view s)
{
    // ASCII fast path: one byte, one unit.
    int32_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size(); ++i)
        if (p[i] >= 0x80)
            return static_cast<int32_t>(toUtf16(s).size());
        else
            ++n;
    return n;
}

std::string Left(std::string_view s, int32_t length)
{
    if (length < 0)
        raiseStandard(err::InvalidProcedureCall);
    auto u = unitsOf(s);
    return toUtf8(std::u16string_view(u).substr(0, static_cast<size_t>(length)));
}

std::string Right(std::string_view s, int32_t length)
{
    if (length < 0)
        raiseStandard(err::InvalidProcedureCall);
    auto u = unitsOf(s);
    size_t n = std::min(u.size(), static_cast<size_t>(length));
    return toUtf8(std::u16string_view(u).substr(u.size() - n));
}

std::string Mid(std::string_view s, int32_t start, int32_t length)
{
    if (start < 1)
        raiseStandard(err::InvalidProcedureCall);
    auto u = unitsOf(s);
    size_t from = static_cast<size_t>(start) - 1;
    if (from >= u.size())
        return {};
    size_t count = length < 0 ? std::u16string::npos : static_cast<size_t>(length);
    return toUtf8(std::u16string_view(u).substr(from, count));
}

int32_t InStr(int32_t start, std::string_view s, std::string_view find, CompareMode mode)
{
    if (start < 1)
        raiseStandard(err::InvalidProcedureCall);
    auto hay = prepared(s, mode);
    auto needle = prepared(find, mode);
    if (hay.empty() || static_cast<size_t>(start) > hay.size())
        return 0;
    if (needle.empty())
        return start;
    size_t pos = search(hay, needle, static_cast<size_t>(start) - 1);
    return pos == std::u16string::npos ? 0 : static_cast<int32_t>(pos) + 1;
}

int32_t InStrRev(std::string_view s, std::string_view find, int32_t start, CompareMode mode)
{
    if (start == 0 || start < -1)
        raiseStandard(err::InvalidProcedureCall);
    auto hay = prepared(s, mode);
    auto needle = prepared(find, mode);
    size_t end = start == -1 ? hay.size() : static_cast<size_t>(start);
    if (end > hay.size())
        return 0;
    if (needle.empty())
        return static_cast<int32_t>(end);
    if (needle.size() > end)
        return 0;
    size_t pos = hay.rfind(needle, end - needle.size());
    return pos == std::u16string::npos ? 0 : static_cast<int32_t>(pos) + 1;
}

std::string Replace(std::string_view s, std::string_view find, std::string_view with, int32_t start, int32_t count,
                    CompareMode mode)
{
    if (start < 1 || count < -1)
        raiseStandard(err::InvalidProcedureCall);
    auto u = unitsOf(s);
    if (static_cast<size_t>(start) > u.size())
        return {};
    u.erase(0, static_cast<size_t>(start) - 1);
    auto needle = prepared(find, mode);
    if (needle.empty() || count == 0)
        return toUtf8(u);
    auto hay = mode == CompareMode::Text ? fold(u) : u;
    auto replacement = unitsOf(with);
    std::u16string out;
    size_t pos = 0;
    int32_t done = 0;
    while (count == -1 || done < count) {
        size_t hit = search(hay, needle, pos);
        if (hit == std::u16string::npos)
            break;
        out.append(u, pos, hit - pos);
        out += replacement;
        pos = hit + needle.size();
        ++done;
    }
    out.append(u, pos, std::u16string::npos);
    return toUtf8(out);
}

std::string UCase(std::string_view s)
{
    return toUtf8(mapChars(toUtf16(s), [](UChar32 c) { return u_toupper(c); }));
}

std::string LCase(std::string_view s)
{
    return toUtf8(mapChars(toUtf16(s), [](UChar32 c) { return u_tolower(c); }));
}

std::string Trim(std::string_view s) { return LTrim(RTrim(s)); }

std::string LTrim(std::string_view s)
{
    size_t i = s.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

std::string RTrim(std::string_view s)
{
    size_t i = s.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(0, i + 1));
}

std::string Space(int32_t n)
{
    if (n < 0)
        raiseStandard(err::InvalidProcedureCall);
    return std::string(static_cast<size_t>(n), ' ');
}

std::string String(int32_t n, char16_t c)
{
    if (n < 0)
        raiseStandard(err::InvalidProcedureCall);
    return toUtf8(std::u16string(static_cast<size_t>(n), c));
}

int32_t AscW(std::string_view s)
{
    if (s.empty())
        raiseStandard(err::InvalidProcedureCall);
    char16_t c = toUtf16(s.substr(0, std::min<size_t>(4, s.size())))[0];
    // Automation answers an Integer: codes above &H7FFF come back negative.
    return static_cast<int16_t>(c);
}

std::string ChrW(int32_t code)
{
    if (code < -32768 || code > 65535)
        raiseStandard(err::InvalidProcedureCall);
    char16_t c = static_cast<char16_t>(code < 0 ? code + 65536 : code);
    return toUtf8(std::u16string_view(&c, 1));
}

int StrComp(std::string_view a, std::string_view b, CompareMode mode)
{
    if (mode == CompareMode::Binary) {
        // Fast path: below U+D000 UTF-8 byte order is code-unit order; texts with higher
        // characters (or kept lone surrogates) compare as UTF-16.
        bool simple = true;
        for (unsigned char c : a)
            simple = simple && c < 0xED;
        for (unsigned char c : b)
            simple = simple && c < 0xED;
        if (simple) {
            int r = a.compare(b);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
    }
    auto x = prepared(a, mode), y = prepared(b, mode);
    int r = x.compare(y);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string foldCase(std::string_view s) { return toUtf8(fold(toUtf16(s))); }

SafeArray Split(std::string_view s, std::string_view delimiter, int32_t limit, CompareMode mode)
{
    if (limit < -1)
        raiseStandard(err::InvalidProcedureCall);
    std::vector<Variant> parts;
    if (s.empty() || limit == 0)
        return SafeArray::vector({});
    if (delimiter.empty() || limit == 1)
        return SafeArray::vector({Variant(std::string(s))});
    auto u = unitsOf(s);
    auto hay = mode == CompareMode::Text ? fold(u) : u;
    auto needle = prepared(delimiter, mode);
    size_t pos = 0;
    while (limit == -1 || static_cast<int32_t>(parts.size()) < limit - 1) {
        size_t hit = search(hay, needle, pos);
        if (hit == std::u16string::npos)
            break;
        parts.emplace_back(toUtf8(std::u16string_view(u).substr(pos, hit - pos)));
        pos = hit + needle.size();
    }
    parts.emplace_back(toUtf8(std::u16string_view(u).substr(pos)));
    return SafeArray::vector(std::move(parts));
}

std::string Join(const SafeArray& items, std::string_view delimiter)
{
    if (items.dims() != 1)
        raiseStandard(err::InvalidProcedureCall);
    std::string out;
    bool first = true;
    for (const auto& v : items.items()) {
        if (!first)
            out += delimiter;
        first = false;
        out += CStr(v);
    }
    return out;
}

std::string StrReverse(std::string_view s)
{
    auto u = unitsOf(s);
    std::reverse(u.begin(), u.end());
    return toUtf8(u);
}

}  // namespace platform
