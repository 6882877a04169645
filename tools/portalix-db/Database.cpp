// Helpers of the Database interface that do not depend on a provider.
#include "tools/portalix-db/Database.h"

#include <cctype>

namespace portalixdb {

namespace {

// Strips leading and trailing white space and upper-cases each byte, so a key written " pwd "
// compares as "PWD". The cast to unsigned char keeps bytes above 0x7F out of the negative range
// that isspace and toupper do not accept.
std::string trimmedUpper(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string maskedConnectionString(const std::string& connectionString)
{
    // Walk "key=value;" segments, honouring values quoted with ' or ".
    std::string out;
    size_t i = 0;
    const std::string& s = connectionString;
    while (i < s.size()) {
        size_t eq = s.find('=', i);
        size_t semi = s.find(';', i);
        // If no '=' comes before the next ';', the segment is not key=value and is copied
        // unchanged, with its ';'.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            size_t end = semi == std::string::npos ? s.size() : semi + 1;
            out.append(s, i, end - i);
            i = end;
            continue;
        }
        std::string key = trimmedUpper(std::string_view(s).substr(i, eq - i));
        size_t v = eq + 1;
        while (v < s.size() && (s[v] == ' ' || s[v] == '\t'))
            ++v;
        size_t end;
        // A quoted value runs to its closing quote, so a ';' inside the quotes does not end it.
        // For Password='a;b';User=x the value ends at the ';' after "b'", and the output starts
        // "Password=***;". An unclosed quote takes the rest of the string.
        if (v < s.size() && (s[v] == '\'' || s[v] == '"')) {
            size_t close = s.find(s[v], v + 1);
            end = close == std::string::npos ? s.size() : close + 1;
            size_t after = s.find(';', end);
            end = after == std::string::npos ? s.size() : after;
        } else {
            end = semi == std::string::npos ? s.size() : semi;
        }
        out.append(s, i, eq + 1 - i);
        // The whole value, including any blanks and quotes, becomes "***".
        if (key == "PASSWORD" || key == "PWD")
            out += "***";
        else
            out.append(s, eq + 1, end - eq - 1);
        // end sits on a ';' unless the text has run out, so the separator is written only where
        // the input had one.
        if (end < s.size()) {
            out.push_back(';');
            ++end;
        }
        i = end;
    }
    return out;
}

}  // namespace portalixdb
