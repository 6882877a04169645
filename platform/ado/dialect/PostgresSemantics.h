// PostgresSemantics: what translated statements rely on in a PostgreSQL database, as the
// SQL that makes it (run once per database, by the provider when it connects).
//
// Text columns are bpchar domains under a nondeterministic ICU collation at secondary
// strength: comparisons, ORDER BY, GROUP BY, DISTINCT and unique indexes ignore letter
// case (all letters) and trailing blanks, accents count, as SQL Server's default
// collation; bpchar ignores trailing blanks, the collation letter case. NVARCHAR(n) is a
// domain whose check bounds the width, so an overlong value fails as on SQL Server.
// Operators between text and numbers and between dates and numbers convert the other side
// as SQL Server does. BIT is a smallint domain whose tables store 1 for every value other
// than 0 (a trigger that CREATE TABLE adds).
#pragma once

#include <string>

namespace platform::ado::dialect {

// The collation of text columns.
inline constexpr const char* PostgresTextCollation = "portalix_ci";
// The domain of text columns without a width (NTEXT, TEXT, NVARCHAR(MAX)).
inline constexpr const char* PostgresTextDomain = "portalix_ntext";
// The name of the check constraint of width domains: its failure is a value too long.
inline constexpr const char* PostgresWidthConstraint = "portalix_width";

// The domain of a text column of `kind` ("nvarchar" or "nchar") and width:
// "portalix_nvarchar_20".
std::string postgresWidthDomain(const std::string& kind, long width);

// The SQL that makes the collation, the domains and the operators, idempotent and safe to
// run from several connections at once (it takes an advisory lock in its own transaction).
const std::string& postgresSemanticsSql();

// Bumped when postgresSemanticsSql() changes; the database records the one it has.
inline constexpr int PostgresSemanticsVersion = 5;

}  // namespace platform::ado::dialect
