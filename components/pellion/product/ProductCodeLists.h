// The paged lists of code tables (commodities, manufacturers): every column of the table,
// optionally only the rows of the caller's codes, keyed by the table's code column.
#pragma once

#include <string>

#include "components/support/ColumnNames.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

// "<column> IN (N'a',N'b',...)" from an array (or one value) of codes, quotes doubled.
std::string CodeListCondition(const std::string& column, const platform::Variant& codes);

// One page of "SELECT * FROM <table>", narrowed to `codes` unless they are missing. The
// sort fields may name only `columns`; anything else raises error 5 from `source`.
platform::ObjectPtr OpenCodeList(const char* table, const char* key, const support::ColumnNames& columns,
                                 const platform::Variant& page, const std::string& state, int32_t pageSize,
                                 const platform::Variant& codes, const std::string& sortFields,
                                 const std::string& source);

}  // namespace pellion
