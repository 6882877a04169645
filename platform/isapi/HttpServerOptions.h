// HttpServerOptions: where an HTTP server listens and the limits that keep one client from
// taking it from the others, with the command-line options every program that runs one
// reads them from, so that the programs share their defaults and their wording.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::isapi {

struct HttpServerOptions {
    std::string address = "127.0.0.1";  // IPv4 or IPv6 address to listen on
    uint16_t port = 0;                  // 0: any free port, see HttpServer::port()
    unsigned threads = 0;               // worker threads; 0: one per processor

    // A connection past the limit for one address is closed at once; past the limit in
    // all, it waits in the listening socket's queue until a place is free.
    unsigned maxConnections = 1000;         // open connections in all
    unsigned maxConnectionsPerClient = 64;  // open connections from one address
    // The time a client has to send a request's headers, counted from the connection's
    // start or from the previous answer on it; a connection past it is closed.
    std::chrono::seconds headerTimeout{10};
    // A request that brings a body is answered once its headers are in, without reading
    // the body, and its connection is closed after the answer; at the latest this long
    // after the headers, however slowly the client sends the body or takes the answer.
    std::chrono::seconds bodyTimeout{30};
    // How long a connection may go without sending or taking anything.
    std::chrono::seconds idleTimeout{30};
};

// The usage lines of the limit options, with their defaults.
extern const char* const httpServerLimitsUsage;

// Reads the limit option `option` (--max-connections, --max-per-client, --header-timeout,
// --body-timeout, --idle-timeout) into `options`, taking its value from `value`; false when `option` is
// none of them. Raises std::invalid_argument naming the option when the value is no
// number in its range.
bool readHttpServerLimit(std::string_view option, const std::function<std::string()>& value,
                         HttpServerOptions& options);

// A command-line number from `min` to `max` (digits only); std::invalid_argument naming
// the option otherwise.
unsigned long commandLineNumber(std::string_view option, const std::string& text, unsigned long max,
                                unsigned long min = 0);

}  // namespace platform::isapi
