// Utillities: the page toolkit's small shared procedures: two value tests and the
// capture of the current error into an ErrorRecord for handlers that add their own text
// before raising again with Err_RaiseRecord.
#pragma once
#include <cstdint>
#include <string_view>
#include "components/support/ErrorHandling.h"

namespace omrial {

inline bool IsMinusOne(int32_t value) { return value == -1; }
inline bool IsEmptyString(std::string_view text) { return text.empty(); }
// The error being handled on this thread, unchanged.
inline support::ErrorRecord GetErrorRecord() { return support::currentError(); }

}  // namespace omrial
