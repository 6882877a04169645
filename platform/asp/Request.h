// Request: the ASP request object. A host fills it from the HTTP request it serves (or a
// test builds it); components read its collections and its body.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/asp/RequestCollection.h"

namespace platform::asp {

class Request : public Object {
public:
    Request();
    std::string className() const override { return "IRequest"; }
    const DispatchTable& dispatchTable() const override;

    // Filling by the host. setBody also fills Form when the content type is
    // application/x-www-form-urlencoded.
    void setMethod(std::string method);
    void setQueryString(std::string_view rawQuery);
    void setBody(std::string contentType, std::string body);
    void setServerVariable(std::string name, std::string value);
    void setCookie(std::string name, std::string value);

    RequestCollection& Form() { return *m_form; }
    RequestCollection& QueryString() { return *m_query; }
    RequestCollection& ServerVariables() { return *m_serverVariables; }
    RequestCollection& Cookies() { return *m_cookies; }
    int32_t TotalBytes() const { return static_cast<int32_t>(m_body->size()); }
    // Reads up to `count` further bytes of the body; each call goes on where the last
    // stopped. The result is a byte array (a SafeArray of Byte values).
    SafeArray BinaryRead(int32_t count);
    // The body's bytes not yet read, for C++ callers.
    std::string_view unreadBody() const { return std::string_view(*m_body).substr(m_read); }
    // The whole body, shared: a reader may keep views into it after the request takes
    // another body. Nothing is copied.
    std::shared_ptr<const std::string> sharedBody() const { return m_body; }

private:
    std::shared_ptr<RequestCollection> m_form, m_query, m_serverVariables, m_cookies;
    std::shared_ptr<const std::string> m_body = std::make_shared<const std::string>();
    size_t m_read = 0;
};

}  // namespace platform::asp
