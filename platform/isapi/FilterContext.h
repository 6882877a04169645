// FilterContext: one request as a filter sees it, with the server's support functions.
//
// The server makes one context per request and hands the same one to every notification
// of that request, on the thread that runs the notification. Text values are the bytes
// the server has; the filter applies whatever size limits it wants itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/isapi/Filter.h"

namespace platform::isapi {

class FilterContext {
public:
    virtual ~FilterContext() = default;

    // Server variables: "URL" (decoded path), "QUERY_STRING", "REQUEST_METHOD",
    // "SERVER_PROTOCOL", "SERVER_NAME", "SERVER_PORT", "REMOTE_ADDR", "HTTPS",
    // "LOGON_USER" once the request is logged on, and "HTTP_<NAME>" for a request header
    // (upper case, '-' written as '_', as "HTTP_COOKIE"). nullopt when there is none.
    virtual std::optional<std::string> getServerVariable(std::string_view name) const = 0;

    // Adds header lines ("Name: value\r\n" each) to the response the server will send.
    virtual void addResponseHeaders(std::string_view headers) = 0;

    // Sends the response status ("302 Redirect") and header lines now; the request ends
    // with that response when the filter then answers SF_STATUS_REQ_FINISHED.
    virtual void sendResponseHeader(std::string_view status, std::string_view headers) = 0;

    virtual bool isSecurePort() const = 0;

    // The error code the server reports when the filter answers SF_STATUS_REQ_ERROR.
    void setLastError(uint32_t code) { m_lastError = code; }
    uint32_t lastError() const { return m_lastError; }

    // The filter's own pointer for this request; the server never touches it.
    void* filterContext = nullptr;

private:
    uint32_t m_lastError = ERROR_SUCCESS;
};

}  // namespace platform::isapi
