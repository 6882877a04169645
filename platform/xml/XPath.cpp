#include "platform/xml/XPath.h"

namespace platform::xml {

std::string xpathLiteral(std::string_view value)
{
    if (value.find('\'') == std::string_view::npos)
        return "'" + std::string(value) + "'";
    if (value.find('"') == std::string_view::npos)
        return "\"" + std::string(value) + "\"";
    // Both quote characters: apostrophes go into pieces of their own.
    std::string out = "concat(";
    size_t start = 0;
    bool firstPiece = true;
    while (start <= value.size()) {
        size_t q = value.find('\'', start);
        std::string_view piece = value.substr(start, q == std::string_view::npos ? std::string_view::npos : q - start);
        if (!piece.empty()) {
            out += firstPiece ? "" : ",";
            out += "'" + std::string(piece) + "'";
            firstPiece = false;
        }
        if (q == std::string_view::npos)
            break;
        out += firstPiece ? "" : ",";
        out += "\"'\"";
        firstPiece = false;
        start = q + 1;
    }
    // concat() needs two arguments at least.
    out += ",'')";
    return out;
}

}  // namespace platform::xml
