// DialectError: how the dialect layer refuses a statement.
//
// Every refusal is the automation error 0x80040E14 (errors in command) with a description
// that names the construct, the way the database itself reports a statement it refuses.
#pragma once

#include <string>

namespace platform::ado::dialect {

[[noreturn]] void raiseDialectError(const std::string& description);

// "The statement uses <construct>, which cannot be translated."
[[noreturn]] void raiseUntranslatable(const std::string& construct);

}  // namespace platform::ado::dialect
