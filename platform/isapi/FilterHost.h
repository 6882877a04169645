// FilterHost: the HTTP server (HttpServer, with its limits) running a filter library in
// front of a folder of static pages.
//
// Every request passes the filter's notifications in the server's order: the request
// headers (PREPROC_HEADERS), the logon account (AUTHENTICATION), a refusal
// (ACCESS_DENIED) when the account may not log on or not read the page, and the end of the
// request (END_OF_REQUEST). The accounts and permissions come from AccessRules; they are
// checked against the requested path and against the path of the file that is served,
// so a link inside the folder cannot lead past a rule. The server listens from
// construction until destruction; the filter stays loaded after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/isapi/AccessRules.h"
#include "platform/isapi/HttpServerOptions.h"

namespace platform::isapi {

class FilterLibrary;

struct FilterHostOptions : HttpServerOptions {
    std::filesystem::path root;                   // folder of the pages
    std::optional<std::filesystem::path> filter;  // none: the server runs without a filter
    AccessRules access;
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
