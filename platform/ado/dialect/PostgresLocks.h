// PostgresLocks: the advisory locks that stand in on PostgreSQL for SQL Server locks held on
// a key or on an application's resource, as statements the provider runs before the statement.
//
// Each lock is pg_advisory_xact_lock on a 63-bit hash of what it names: held to the end of
// the transaction, and waited for by every other transaction that names the same thing.
// The hash is made here, so no value of the caller's text goes into the lock statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/dialect/Token.h"

namespace platform::ado::dialect {

// The key lock of a statement at the top level of `statement` whose one table (its name at
// `table`, its hints WITH (...) at `hint`) is read, changed or deleted WHERE columns equal
// literal values, joined by AND (other conditions may narrow it further): the lock on the
// table, those columns and their values, texts as the text collation compares them (letter
// case and trailing blanks do not count). None when the statement has any other shape: a
// second table or a join, an OR at the top of the WHERE, no such equality, a value given
// as a "?" (unknown until the statement runs), or, for a SELECT, anything FOR UPDATE
// cannot lock (DISTINCT, GROUP BY, HAVING, aggregates, UNION, INTO).
std::optional<std::string> postgresKeyLock(const Tokens& statement, size_t table, size_t hint);

// The exclusive lock sp_getapplock takes on `resource` (compared byte for byte, as SQL
// Server compares lock resources).
std::string postgresAppLock(std::string_view resource);

}  // namespace platform::ado::dialect
