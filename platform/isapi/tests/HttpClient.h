// HttpClient: a small libcurl client for the tests that talk to a host on loopback.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::isapi::testing {

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;

    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// GET (or another method) of http://127.0.0.1:port + target, sent as it is; redirects
// are not followed. Fails the calling test through an exception on a transport error.
HttpResponse httpRequest(uint16_t port, const std::string& target, const std::vector<std::string>& headers = {},
                         const std::string& method = "GET");

}  // namespace platform::isapi::testing
