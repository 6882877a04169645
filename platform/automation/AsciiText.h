// Small ASCII helpers for names and escapes that protocols and interfaces define in
// ASCII: member and header names compared without case, hexadecimal digits.
#pragma once

#include <strings.h>

#include <string_view>

namespace platform {

// Equal ignoring the case of ASCII letters (member names, ProgIDs, collection keys).
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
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

}  // namespace platform
