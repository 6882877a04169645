// HttpServer: the multi-threaded HTTP/1.1 server (libmicrohttpd) under the programs that
// serve pages. It keeps the limits of HttpServerOptions, refuses at once a request too
// large for the memory it gives a connection or whose header fields it cannot take
// (RequestFraming: 400 or 501, and the connection is closed), and hands every other
// request to an exchange the program makes. It listens from construction until
// destruction.
//
// A connection has `connectionMemory` bytes for a request's line, its query arguments
// (a record of some 64 bytes each), its headers and the answer's header lines. A request
// line that does not fit is answered "414 URI Too Long", headers that do not fit "431
// Request Header Fields Too Large", at once, and the connection is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/isapi/HttpExchange.h"
#include "platform/isapi/HttpServerOptions.h"

namespace platform::isapi {

class HttpServer {
public:
    static constexpr size_t connectionMemory = 32 * 1024;

    // Makes the exchange of a request whose line has arrived; the request outlives it.
    using Handler = std::function<std::unique_ptr<HttpExchange>(const HttpRequest&)>;

    // Starts listening. Raises a platform::Error when an option is out of range or the
    // address cannot be listened on.
    HttpServer(const HttpServerOptions& options, Handler handler);
    // Stops listening and closes every connection; each open request is ended first.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::isapi
