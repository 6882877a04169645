// FilterHost: a multi-threaded HTTP/1.1 server (libmicrohttpd) that runs a filter library
// in front of a folder of static pages.
//
// Every request passes the filter's notifications in the server's order: the request
// headers (PREPROC_HEADERS), the logon account (AUTHENTICATION), a refusal
// (ACCESS_DENIED) when the account may not log on or not read the page, and the end of the
// request (END_OF_REQUEST). The accounts and permissions come from AccessRules; they are
// checked against the requested path and against the path of the file that is served,
// so a link inside the folder cannot lead past a rule. The server listens from
// construction until destruction; the filter stays loaded after.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/isapi/AccessRules.h"

namespace platform::isapi {

class FilterLibrary;

struct FilterHostOptions {
    std::string address = "127.0.0.1";  // IPv4 or IPv6 address to listen on
    uint16_t port = 0;                  // 0: any free port, see FilterHost::port()
    std::filesystem::path root;         // folder of the pages
    std::optional<std::filesystem::path> filter;  // none: the server runs without a filter
    AccessRules access;
    unsigned threads = 0;  // worker threads; 0: one per processor

    // Limits that keep one client from taking the server from the others. A connection
    // past the limit for one address is closed at once; past the limit in all, it waits
    // in the listening socket's queue until a place is free.
    unsigned maxConnections = 1000;          // open connections in all
    unsigned maxConnectionsPerClient = 64;   // open connections from one address
    // The time a client has to send a request's headers, counted from the connection's
    // start or from the previous answer on it; a connection past it is closed.
    std::chrono::seconds headerTimeout{10};
    // How long a connection may go without sending or taking anything.
    std::chrono::seconds idleTimeout{30};
};

class FilterHost {
public:
    // Loads the filter (calling its GetFilterVersion) and starts listening. Raises a
    // platform::Error when the filter cannot be loaded or the port cannot be opened.
    explicit FilterHost(FilterHostOptions options);
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    uint16_t port() const;
    const FilterLibrary* filter() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::isapi
