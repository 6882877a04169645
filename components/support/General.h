// Lib_General: creating collaborators through the object context, and the value helpers
// that turn Variants into SQL literals and plain texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace support {

// Through the object context when there is one (the object joins the caller's
// transaction), else by ProgID; failures are raised through Err_Raise.
platform::ObjectPtr Gen_GetComponent(std::string_view progId);

double Gen_NullToZero(const platform::Variant& value);
std::string Gen_NullToString(const platform::Variant& value);
std::string Gen_NullToEmpty(const platform::Variant& value);
// The value at the index of the first key equal to `key` (case-sensitive), or Null.
platform::Variant Gen_LookupValue(std::string_view key, const platform::Variant& keys, const platform::Variant& values);
// The SQL Server literal of a Variant: null, N'text', 'date', 1/0, or the number.
std::string Gen_SqlValue(const platform::Variant& value);
std::string Gen_SqlQuote(std::string_view text);
std::string Gen_SqlLikeEscape(std::string_view text);
std::string Gen_SqlLikePattern(std::string_view text);
// M/D/YYYY without leading zeros; "" when the value is no date.
std::string Gen_FormatUSDate(const platform::Variant& date);

}  // namespace support
