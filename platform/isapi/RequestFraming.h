// RequestFraming: what a request's header fields say of the message they head: whether a
// body follows them, or why the request cannot be taken at all.
//
// The server reads it once the headers are in and before anything reads from the body. A
// request whose end two readers could find in two places (two lengths, a length beside
// chunked coding, a coding one of them does not know) would let a second request ride in
// its body past whatever stands in front of the server, so it is refused and its
// connection closed. The server library has already refused a length that is no number.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::isapi {

struct RequestFraming {
    // 0: the request can be answered. 400: a header field is malformed (a name that is no
    // token, such as one with a blank before its colon; a CR, LF or NUL in a value, though
    // the server library ends a value at a NUL before anyone sees it), Host is missing
    // from an HTTP/1.1 request or given twice, or the body's length is given two ways.
    // 501: a transfer coding other than chunked alone.
    unsigned refusal = 0;
    // A body follows the headers: a length above 0, or chunked coding.
    bool body = false;

    // `fields` are the request's header fields as received, names and values.
    static RequestFraming read(std::string_view version, const std::vector<std::pair<std::string, std::string>>& fields);
};

}  // namespace platform::isapi
