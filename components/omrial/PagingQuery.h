// PagingQuery: the SQL behind a key-paged recordset. The caller's SELECT is rewritten as
// text into a count query and a TOP query that starts after (or before) the sort and key
// values of the edge row of the page last shown.
//
// Sort fields arrive from the request. Only fields that name a column of the statement's
// own result, or one of the recordset's declared sort and key fields, are admitted, and
// the expression compared in WHERE is taken from the statement, never from the request.
// Edge values always enter the SQL as N'...' literals.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "components/omrial/NavigationState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"

namespace platform::ado {
class Connection;
class Recordset;
}  // namespace platform::ado

namespace omrial {

struct QueryParts {
    std::string selectPart, wherePart, groupPart, orderPart, computePart;
};

struct SortElement {
    std::string ColumnName;
    std::string Expression;  // empty: the same as ColumnName
    bool Ascending = true;
};
using SortList = std::vector<SortElement>;

QueryParts SplitQueryParts(std::string text);

SortList BuildSortList(const NavigationState& state, const std::string& keys);

// Replaces each element that came from the state's sort fields by the statement's own
// column (expression and name), or by a declared sort field; anything else raises the
// field-not-found error. `declaredSortFields` are the recordset's default sort fields.
void AdmitSortFields(SortList& sortList, size_t fromState, const std::vector<std::string>& statementParts,
                     const std::string& declaredSortFields, const std::string& keys);
// The sort list of a later UNION operand: each element that names a column of the first
// operand compares the operand's own column at the same position.
SortList OperandSortList(const SortList& first, const std::string& firstPart, const std::string& operand);

// How many elements of BuildSortList's result came from the state's sort fields.
size_t SortFieldCount(const NavigationState& state, const std::string& keys);

// The sort list as ORDER BY text: "A ASC,B DESC".
std::string SortListText(const SortList& sortList);

int32_t CountRecords(const std::shared_ptr<platform::ado::Connection>& connection,
                     const std::shared_ptr<platform::ado::Recordset>& recordset, std::string statement);

// The page query of one part. `jump`: build the nested jump form; `jumpUsed` tells
// whether it was.
std::string BuildPageQuery(std::string statement, const NavigationState& state, const SortList& sortList,
                           int32_t top, int32_t pageSize, bool jump, bool& jumpUsed);

// The page query of several UNION operands: each operand ordered and limited inside a
// derived table, the union ordered by the output column names. `sortLists` holds one
// sort list per operand, each with that operand's own expressions.
std::string BuildUnionPageQuery(const std::vector<std::string>& parts, const NavigationState& state,
                                const std::vector<SortList>& sortLists, int32_t top, int32_t pageSize, bool jump,
                                bool& jumpUsed);

std::string BuildKeyPredicate(const NavigationState& state, size_t i, size_t last, const SortList& sortList);

// Text of a column value for the state: Null stays Null; dates in the invariant
// "yyyymmdd hh:nn:ss" form, numbers with "." as decimal separator.
std::optional<std::string> EdgeValueText(const platform::Variant& value, int32_t adoType);

// The field-not-found error of the row fields.
[[noreturn]] void RaiseFieldNotFound(const std::string& key, const platform::Error* underlying = nullptr);

}  // namespace omrial
