// Small ASCII helpers for names and escapes that protocols and interfaces define in
// ASCII: member and header names compared without case, hexadecimal digits, the blanks
// around a value.
#pragma once

#include <strings.h>

#include <string>
#include <string_view>

namespace platform {

// Equal ignoring the case of ASCII letters (member names, ProgIDs, collection keys).
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The text with its ASCII letters in lower case; other bytes as they are.
inline std::string asciiLower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The value of a hexadecimal digit, or -1.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The white space of isspace() in the C locale: blank, tab, line feed, vertical tab, form
// feed, carriage return.
inline constexpr std::string_view asciiWhiteSpace = " \t\n\v\f\r";

// The text without the `blanks` at its ends: by default spaces and tabs, as around a
// header value, a list element or a key.
inline std::string_view trimBlanks(std::string_view text, std::string_view blanks = " \t")
{
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform
