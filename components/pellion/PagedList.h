// What the paged readers of Pellion share: one page of a statement through Omrial's
// DRecordset, with or without the request's page object, and the check that the column
// names a caller hands in (field, sort and key lists) are columns of the table read.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

// Without a page: a DRecordset of its own on `connectionString`, positioned by
// `persistedState`. With a page: the page's recordset on its "PellionConnection" (the
// state then comes from the request), with page jumps when the page wants them. The page
// size must fit 16 bits (error 6 otherwise); empty sort fields leave the default order.
platform::ObjectPtr OpenPagedList(const platform::Variant& page, const std::string& persistedState,
                                  const platform::Variant& pageSize, const std::string& sortFields,
                                  const std::string& sql, const std::string& keyFields,
                                  const std::string& connectionString);

// Whether `name` (optionally in brackets or after "<table>.") is one of `columns`.
bool IsColumnOf(std::string_view name, std::string_view table, std::initializer_list<const char*> columns);
// Raises error 5 from `source` unless every comma-separated item of `list` is a column
// (sort lists may add ASC or DESC to each); `allowStar` admits "*".
void CheckColumnList(const std::string& list, std::string_view table, std::initializer_list<const char*> columns,
                     bool sortList, bool allowStar, const std::string& source, const std::string& what);

// "<column> IN (n,n,...)" from an array (or a single value) of ids, each read as a number.
std::string IdListCondition(const std::string& column, const platform::Variant& ids);
// A caller's "(1,2,3)" list rebuilt from its numbers, so nothing else reaches SQL; any
// other text raises a type mismatch.
std::string NumberList(const std::string& text);
// Appends the condition as " AND (...)" when the statement holds "WHERE", else " WHERE (...)".
std::string AppendCondition(const std::string& sql, const std::string& condition);

}  // namespace pellion
