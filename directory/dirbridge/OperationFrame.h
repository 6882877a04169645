// OperationFrame: the one shape of every directory operation. The body runs guarded; an
// LDAPException is recorded with its code and text ("<code>::<text>", then the server and
// port for a server's result code) at the handler's position, any other exception as the
// failure code unless a step recorded something better; either way the context reports
// it. What the body acquired is released by its own RAII guards. The caller then ends
// with ErrorContext::Finish, or returns a fixed result where its description says so.
#pragma once

#include <string>
#include <utility>

#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapException.h"

namespace dirbridge {

// Returns true when the body ended normally.
template <class Body>
bool RunOperation(ErrorContext& context, int32_t handlerPosition, Body&& body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const LDAPException& e) {
        context.SetError(handlerPosition, ExceptionMessage(e), e.code);
        context.Report();
    } catch (...) {
        context.OnOtherException();
        context.Report();
    }
    return false;
}

}  // namespace dirbridge
