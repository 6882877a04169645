// Gatewick: the filter library's process-wide filter object.
#pragma once

#include "filter/AuthorizationFilter.h"

namespace gatewick {

// The one filter of the process, built when the library is loaded.
AuthorizationFilter& theFilter();

constexpr int32_t CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111);

}  // namespace gatewick
