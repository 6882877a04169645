// HttpRequest: one request as the server received it, read by the program's exchange.
//
// The server makes it when the request line arrives, with the target as received; the
// method, version and decoded path follow once the headers are in. It lives until the
// request has ended, so the exchange may read it until then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Connection;

namespace platform::isapi {

class HttpRequest {
public:
    HttpRequest(MHD_Connection* connection, std::string target);

    // The request line's target, path and query, not decoded.
    const std::string& target() const { return m_target; }
    const std::string& method() const { return m_method; }
    const std::string& version() const { return m_version; }
    // The path as the server decoded it.
    const std::string& path() const { return m_path; }

    // The first header of that name (any case).
    std::optional<std::string> header(std::string_view name) const;
    // Every header field in the order received, names and values as the server read them.
    std::vector<std::pair<std::string, std::string>> headers() const;
    // The query's arguments, decoded, in their order; an argument without "=" has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> arguments() const;
    // The client's IPv4 or IPv6 address as text.
    std::string clientAddress() const;
    // The port the server listens on.
    uint16_t serverPort() const;

    // Set by the server once the headers are in.
    void setRequestLine(std::string method, std::string version, std::string path);

private:
    MHD_Connection* m_connection;
    std::string m_target;
    std::string m_method;
    std::string m_version;
    std::string m_path;
};

}  // namespace platform::isapi
