// Small helpers the Pellion tests share: arrays of values, dictionary entries as text,
// and the error a call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace pelliontest {

inline platform::Variant array(std::vector<platform::Variant> items, int32_t lower = 0)
{
    return platform::Variant(platform::SafeArray::vector(std::move(items), lower));
}

// "key=item;..." in the dictionary's order.
inline std::string entries(const platform::Variant& dictionary)
{
    std::string text;
    for (const auto& e : dictionary.as<platform::Dictionary>()->entries())
        text += (text.empty() ? "" : ";") + platform::CStr(e.key) + "=" + platform::CStr(e.item);
    return text;
}

// The error the call raises; a failure of the test when it raises none.
template <class F>
platform::Error raised(F&& call)
{
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

inline platform::Error errorOf(const std::function<void()>& body) { return raised(body); }

}  // namespace pelliontest
