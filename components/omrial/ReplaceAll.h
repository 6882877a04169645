#pragma once

#include <string>
#include <string_view>

namespace omrial {

// text with every occurrence of from replaced by to, left to right; a replacement is not
// searched again.
inline std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace omrial
