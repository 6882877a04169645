// What the paged readers of Pellion share: one page of a statement through Omrial's
// DRecordset, with or without the request's page object, and the conditions built from
// a caller's ids. Column names from callers are checked with support's CheckColumnList.
#pragma once

#include <string>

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

// "<column> IN (n,n,...)" from an array (or a single value) of ids, each read as a number.
std::string IdListCondition(const std::string& column, const platform::Variant& ids);
// A caller's "(1,2,3)" list rebuilt from its numbers, so nothing else reaches SQL; any
// other text raises a type mismatch.
std::string NumberList(const std::string& text);
// Appends the condition as " AND (...)" when the statement holds "WHERE", else " WHERE (...)".
std::string AppendCondition(const std::string& sql, const std::string& condition);

}  // namespace pellion
