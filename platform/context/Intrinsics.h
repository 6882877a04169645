// Intrinsics: the ASP objects of the request a thread is serving. A host (or a test)
// opens a RequestScope for the request; object contexts created on that thread answer
// Item("Request"), Item("Response"), Item("Server"), Item("Session") and
// Item("Application") from it.
#pragma once

#include <map>
#include <string>

#include "platform/automation/Variant.h"

namespace platform::context {

struct Intrinsics {
    Variant request, response, server, session, application;
};

class RequestScope {
public:
    explicit RequestScope(Intrinsics intrinsics);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    Intrinsics m_previous;
    bool m_hadPrevious;
};

// The current request's objects; nullptr outside a request scope.
const Intrinsics* currentIntrinsics();

}  // namespace platform::context
