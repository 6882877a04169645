#pragma once

#include <string>
#include <string_view>

namespace support {

// Every occurrence of find in text replaced by with; used by the quoting and escaping helpers.
inline std::string replaceAll(std::string_view text, std::string_view find, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(find, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(with);
        pos = hit + find.size();
    }
}

}  // namespace support
