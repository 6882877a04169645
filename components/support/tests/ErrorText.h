// What the support library's tests read out of the errors it raises.
#pragma once

#include <functional>
#include <string>

#include "platform/automation/Error.h"

namespace supporttest {

inline const std::string CRLF = "\r\n";

// The error the call raises; number 0 when it raises nothing.
inline platform::Error raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e;
    }
    return platform::Error(0, "", "");
}

}  // namespace supporttest
