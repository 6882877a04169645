// SqlText: a caller's text inside a quoted SQL literal of the bridge's statements.
// Quote marks are doubled, so a provider or field name can never end the literal and
// change what the statement does.
#pragma once

#include <string>
#include <string_view>

namespace javelle {

inline std::string SqlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

}  // namespace javelle
