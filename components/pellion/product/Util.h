// Util: date checks for the imports, which receive dates as texts written the US way.
// Each thread keeps one Omrial.DataFunctions object, made on first use. The procedures
// never vote; a text that is no date answers False, only a failure of the parser raises.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"

namespace pellion {

// Whether the text is a date in locale 1033 (month before day).
bool IsValidUSDate(const std::string& text);
bool IsValidDate(const std::string& text, int32_t localeId);
// This thread's DataFunctions object.
platform::ObjectPtr GetDataFunctions();

}  // namespace pellion
