// Column names that callers hand in (field, sort and key lists of the readers): each must
// be a column the reader knows, since the list becomes part of the statement as it is.
// The one check every component uses for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// Known column names, upper case.
using ColumnNames = std::vector<std::string>;

// The columns of `statement` (a SELECT without WHERE) as the database names them.
ColumnNames Sql_GetColumnNames(const std::string& statement, const std::string& connectionString);

// Whether `name` (optionally in brackets or after "<table>.") is one of `columns`.
bool IsColumnOf(std::string_view name, std::string_view table, const ColumnNames& columns);

// Raises error 5 from `source` unless every comma-separated item of `list` is a column.
// A sort list may add ASC or DESC to each item; `allowStar` admits "*".
void CheckColumnList(const std::string& list, std::string_view table, const ColumnNames& columns, bool sortList,
                     bool allowStar, const std::string& source, const std::string& what);

}  // namespace support
