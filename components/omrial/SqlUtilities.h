// SqlUtilities: the small text helpers under the paging queries: a tokenizer that splits
// a statement into words while keeping quoted literals whole, and the date text used for
// edge values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/automation/Variant.h"

namespace omrial {

// Tokens of a statement. Tabs in `text` become blanks (the caller's copy too). Quoted
// literals stay one token, joined to a preceding N, =N, <N or >N; "(", ")" and "*" are
// tokens of their own; commas are not separators.
std::vector<std::string> TokenizeSql(std::string& text);

// "yyyymmdd hh:nn:ss": the date form that reads the same under every language setting.
std::string FormatSqlDateTime(platform::Date value);

std::string PadWithZeros(int32_t n, int32_t width);

}  // namespace omrial
