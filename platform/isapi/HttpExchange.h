// HttpExchange: what a program does with one request. The server makes one when the
// request line has arrived, asks it for the answer once the headers are in (a request
// body is never read: a connection whose request brings one is closed after the answer),
// and ends it when the request has ended, answered or not.
#pragma once

#include <optional>

#include "platform/isapi/HttpAnswer.h"
#include "platform/isapi/HttpRequest.h"

namespace platform::isapi {

class HttpExchange {
public:
    virtual ~HttpExchange() = default;

    // The answer; nullopt closes the connection without one. An exception answers 500.
    virtual std::optional<HttpAnswer> respond(const HttpRequest& request) = 0;
    // The request has ended: its answer is out, or its connection was closed.
    virtual void end() noexcept {}
};

}  // namespace platform::isapi
