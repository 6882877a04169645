// PostgresLocks: the advisory locks that stand in on PostgreSQL for SQL Server locks held on
// a key or on an application's resource.
//
// Each lock is pg_advisory_xact_lock on a 63-bit hash of what it names: held to the end of
// the transaction, and waited for by every other transaction that names the same thing.
// The hash is made in C++, so no value of the caller's text goes into a lock statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/dialect/KeyLock.h"
#include "platform/ado/dialect/Token.h"

namespace platform::ado::dialect {

// The key lock of a statement at the top level of `statement` whose one table (its name at
// `table`, its hints WITH (...) at `hint`) is read, changed or deleted WHERE columns equal
// values, joined by AND (other conditions may narrow it further): the table, those columns
// and where each value comes from (a literal, a shape's place, a "?"); conditions in
// parentheses joined by AND only count as without them. None when the statement has any
// other shape: a second table or a join, an OR at the top of the WHERE, no such equality,
// or, for a SELECT, anything FOR UPDATE cannot lock (DISTINCT, GROUP BY, HAVING,
// aggregates, window functions, UNION, INTO).
std::optional<KeyLock> postgresKeyLock(const Tokens& statement, size_t table, size_t hint);

// The exclusive lock sp_getapplock takes on `resource` (compared byte for byte, as SQL
// Server compares lock resources).
std::string postgresAppLock(std::string_view resource);

}  // namespace platform::ado::dialect
