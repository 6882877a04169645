// HttpText: URL and cookie text handling shared by the host and the filters.
#include "platform/isapi/HttpText.h"

#include "platform/automation/AsciiText.h"

#include <cctype>
#include <vector>

namespace platform::isapi {

namespace {


// `i + 2 < size` keeps both digits inside the text, so "%4" at the end is no escape and stays
// literal. hexDigitValue gives a negative value for a byte that is no hex digit.
bool isWellFormedEscape(std::string_view text, size_t i)
{
    return i + 2 < text.size() && text[i] == '%' && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0;
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(unsigned char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// Upper-case hex, high nibble first: a blank (0x20) becomes "%20", byte 0xE9 "%E9".
void appendEscaped(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

}  // namespace

// Decoded bytes are not scanned again, because `i` skips both digits: "%2541" gives "%41", not
// "A".
std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (isWellFormedEscape(text, i)) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each pass shortens the text by two bytes per escape it decodes: "%2541" becomes "%41", then "A",
// and the next pass changes nothing.
std::string percentDecodeFully(std::string_view text)
{
    // Every pass that changes something makes the text shorter, so this ends.
    std::string current(text);
    for (;;) {
        std::string next = percentDecode(current);
        if (next == current)
            return current;
        current = std::move(next);
    }
}

// Worked example: "/a//./b/../c/" pushes a, skips the empty and "." segments, pushes b, pops it
// for "..", pushes c, and ends on an empty last segment. That sets trailingSlash and gives
// "/a/c/".
std::optional<std::string> normalisePath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string_view> segments;
    bool trailingSlash = false;
    size_t pos = 1;
    // The test is `<=` so that a path ending in '/' still reaches one final empty segment, which
    // records the trailing slash.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(pos, end - pos);
        bool last = end == path.size();
        if (segment == "..") {
            // A ".." at the root is refused rather than clamped, so "/../x" gives nullopt instead
            // of "/x".
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            // A final ".." keeps the slash: "/a/b/.." gives "/a/".
            trailingSlash = last;
        } else if (segment.empty() || segment == ".") {
            trailingSlash = last;
        } else {
            segments.push_back(segment);
            trailingSlash = false;
        }
        pos = end + 1;
    }
    std::string out;
    for (auto s : segments) {
        out += '/';
        out += s;
    }
    // Nothing left, as for "/" or "/a/..", still yields the root "/".
    if (out.empty() || trailingSlash)
        out += '/';
    return out;
}

std::optional<std::string> requestPath(std::string_view target)
{
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path. There is
    // one decode before normalising, so "%2e%2e" counts as "..".
    std::string decoded = percentDecode(target.substr(0, target.find('?')));
    // An embedded NUL (from "%00") is refused here, before any file name is built from the path.
    if (decoded.find('\0') != std::string::npos)
        return std::nullopt;
    return normalisePath(decoded);
}

std::string encodePath(std::string_view decodedPath)
{
    std::string out;
    out.reserve(decodedPath.size());
    for (char ch : decodedPath) {
        auto c = static_cast<unsigned char>(ch);
        // '%' is not in the kept set, so it is always encoded: "100%" becomes "100%25".
        if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/')
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string encodeQuery(std::string_view query)
{
    std::string out;
    out.reserve(query.size());
    for (size_t i = 0; i < query.size(); ++i) {
        auto c = static_cast<unsigned char>(query[i]);
        // A well-formed escape passes unchanged, while a stray one is encoded: "%zz" becomes
        // "%25zz".
        if (c == '%' && isWellFormedEscape(query, i))
            out += query[i];
        else if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?')
            out += query[i];
        else
            appendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name)
{
    size_t pos = 0;
    // `<=` lets the last pair be read even when the header ends without ';'. Example: "a=1; b = 2"
    // with name "b" trims " b " and " 2" and returns "2". A pair without '=' is skipped.
    while (pos <= cookieHeader.size()) {
        size_t end = cookieHeader.find(';', pos);
        if (end == std::string_view::npos)
            end = cookieHeader.size();
        std::string_view pair = cookieHeader.substr(pos, end - pos);
        size_t eq = pair.find('=');
        if (eq != std::string_view::npos && trimBlanks(pair.substr(0, eq)) == name)
            return std::string(trimBlanks(pair.substr(eq + 1)));
        pos = end + 1;
    }
    return std::nullopt;
}

// Only 'A' to 'Z' change, without regard to locale; bytes above 0x7F stay as they are.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace platform::isapi
