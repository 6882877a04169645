#include "platform/win/LogText.h"

namespace platform::win {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool continuation(std::string_view text, size_t i)
{
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// The bytes of the character at `text[i]`: one for ASCII and for a byte that starts no
// character, otherwise the lead with as many of the continuation bytes it announces as
// follow it, so that a limit never splits a character.
size_t characterLength(std::string_view text, size_t i)
{
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < length && continuation(text, i + n))
        ++n;
    return n;
}

// How the character is written; empty when it is kept as it is.
std::string escaped(std::string_view character)
{
    auto c = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
        }
        if (c < 0x20 || c == 0x7F)
            return std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
        return {};
    }
    auto second = static_cast<unsigned char>(character[1]);
    if (character.size() == 2 && c == 0xC2 && second <= 0x9F)  // U+0080..U+009F
        return std::string("\\u00") + kHex[second >> 4] + kHex[second & 0xF];
    return {};
}

}  // namespace

std::string LogText(std::string_view text, size_t limit)
{
    std::string out;
    out.reserve(text.size() < limit ? text.size() : limit);
    for (size_t i = 0; i < text.size();) {
        size_t n = characterLength(text, i);
        std::string_view character = text.substr(i, n);
        std::string written = escaped(character);
        std::string_view piece = written.empty() ? character : std::string_view(written);
        if (piece.size() > limit - out.size())
            break;
        out += piece;
        i += n;
    }
    return out;
}

}  // namespace platform::win
