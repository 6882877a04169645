// Helpers shared by the automation tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/automation/Error.h"

// The error number the call raises, or 0 when it raises nothing.
inline int32_t raisedNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}
