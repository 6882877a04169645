// HttpText: the text rules of HTTP that both the server and its filters need: percent
// decoding and encoding of URLs, normalising a URL path, and reading one cookie.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::isapi {

// One pass of percent decoding; a '%' not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);
// Decodes until nothing changes, so that double encoding ("%253c") cannot hide a
// character from a check.
std::string percentDecodeFully(std::string_view text);

// Collapses "//", drops "." segments and resolves ".." segments of a decoded absolute
// path. nullopt when the path does not start with "/" or ".." climbs above the root.
// A trailing "/" is kept.
std::optional<std::string> normalisePath(std::string_view path);

// The path of a request target as the server maps it to a file: the part before any '?',
// percent-decoded once and normalised. nullopt when it is no path the server can map (not
// absolute, climbing above the root, or holding a NUL byte). A check of the path must read
// it this way too: a text decoded once more names another file than the one served.
std::optional<std::string> requestPath(std::string_view target);

// Percent-encodes a decoded URL path for a Location header: every byte outside the
// unreserved and sub-delimiter characters, ':', '@' and '/' is encoded, '%' too.
std::string encodePath(std::string_view decodedPath);
// Encodes a query text as it came in: well-formed "%XX" sequences stay, every byte that
// may not stand in a URL query (blanks, controls, quotes, '<', '>', '#', bytes above
// 0x7F, a stray '%') is encoded.
std::string encodeQuery(std::string_view query);

// The value of the first cookie named exactly `name` (case-sensitive) in a Cookie header
// ("a=1; b=2"), with blanks around the name and value trimmed; nullopt when the header has
// no such cookie.
std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name);

std::string asciiLower(std::string_view text);

}  // namespace platform::isapi
