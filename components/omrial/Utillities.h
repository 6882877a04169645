// Utillities: the page toolkit's small shared procedures: two value tests, the capture
// of the current error into an ErrorRecord for handlers that add their own text before
// raising again with Err_RaiseRecord, and the checked conversions of a Variant into the
// toolkit's table and grid.
#pragma once
#include <cstdint>
#include <string_view>
#include "components/support/ErrorHandling.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace omrial {

inline bool IsMinusOne(int32_t value) { return value == -1; }
inline bool IsEmptyString(std::string_view text) { return text.empty(); }
// The error being handled on this thread, unchanged.
inline support::ErrorRecord GetErrorRecord() { return support::currentError(); }

// The table (or grid) the value holds; none for Empty, Nothing, a value that holds no
// object, or an object of another class.
platform::ObjectPtr CastToTable(const platform::Variant& value);
platform::ObjectPtr CastToDGrid(const platform::Variant& value);

}  // namespace omrial
