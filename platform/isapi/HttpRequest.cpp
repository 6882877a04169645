// HttpRequest: the request's values, read from the server library's connection.
#include "platform/isapi/HttpRequest.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

namespace platform::isapi {

HttpRequest::HttpRequest(MHD_Connection* connection, std::string target)
    : m_connection(connection), m_target(std::move(target))
{
}

void HttpRequest::setRequestLine(std::string method, std::string version, std::string path)
{
    m_method = std::move(method);
    m_version = std::move(version);
    m_path = std::move(path);
}

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    std::string key(name);
    if (const char* value = MHD_lookup_connection_value(m_connection, MHD_HEADER_KIND, key.c_str()))
        return std::string(value);
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HttpRequest::headers() const
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    Fields fields;
    auto each = [](void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                   size_t valueSize) -> MHD_Result {
        static_cast<Fields*>(cls)->emplace_back(std::string(key, keySize),
                                                value ? std::string(value, valueSize) : std::string());
        return MHD_YES;
    };
    MHD_get_connection_values_n(m_connection, MHD_HEADER_KIND, each, &fields);
    return fields;
}

std::vector<std::pair<std::string, std::optional<std::string>>> HttpRequest::arguments() const
{
    using Arguments = std::vector<std::pair<std::string, std::optional<std::string>>>;
    Arguments arguments;
    auto each = [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        static_cast<Arguments*>(cls)->emplace_back(key ? key : "",
                                                   value ? std::optional<std::string>(value) : std::nullopt);
        return MHD_YES;
    };
    MHD_get_connection_values(m_connection, MHD_GET_ARGUMENT_KIND, each, &arguments);
    return arguments;
}

std::string HttpRequest::clientAddress() const
{
    auto info = MHD_get_connection_info(m_connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* addr = info->client_addr;
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
    return text;
}

uint16_t HttpRequest::serverPort() const
{
    const MHD_ConnectionInfo* connection = MHD_get_connection_info(m_connection, MHD_CONNECTION_INFO_DAEMON);
    if (!connection || !connection->daemon)
        return 0;
    const MHD_DaemonInfo* daemon = MHD_get_daemon_info(connection->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return daemon ? daemon->port : 0;
}

}  // namespace platform::isapi
