// HiddenColumn: where a provider may add a column of its own (the row identity a
// recordset writes rows back by) to a query's results without changing its rows or their
// order.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::ado::dialect {

// The place in the provider's SQL `sql` just before the FROM of a plain SELECT, where
// ", column " can be inserted: after the caller's columns, so that positions in ORDER BY
// and GROUP BY still name them. None when the statement cannot carry a column of one row
// beside its own: not a SELECT (or one in parentheses), SELECT DISTINCT, a compound query
// (UNION, EXCEPT, INTERSECT), GROUP BY, HAVING or an aggregate call outside a nested SELECT
// (COUNT(*), 1 + MAX(ID): a row of the result stands for several; a window function,
// COUNT(*) OVER (...), gives one row for each and keeps the place), SELECT INTO, no FROM,
// or a text the lexer cannot read.
std::optional<size_t> hiddenColumnPlace(std::string_view sql);

}  // namespace platform::ado::dialect
