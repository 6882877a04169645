// PostgresTranslator: rewrites one SQL Server statement, as tokens, into PostgreSQL SQL.
//
// Names are folded to lower case (bracketed ones too, quoted so reserved words stay names),
// TOP becomes LIMIT, N'' literals plain text, dbo. prefixes go, table hints go (those that
// hold a lock to the end of a transaction come back as LOCK TABLE statements, or as the key
// an UPDLOCK, HOLDLOCK look-up fixes, which the provider locks with the values of each run
// and whose rows the look-up reads FOR UPDATE), ORDER BY and indexes sort NULLs lowest as
// SQL Server does, LIKE takes SQL Server's patterns,
// GETDATE() is the local time, and CREATE TABLE maps the SQL Server types onto the text and
// bit domains of PostgresSemantics and adds the hidden row identity the ADO layer writes
// rows back by. Transaction statements, the isolation level and sp_tableoption come back as
// actions for the provider; sp_getapplock as an advisory lock.
#pragma once

#include <string_view>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Translator.h"

namespace platform::ado::dialect {

// The name of the hidden row identity column of translated tables.
inline constexpr const char* PostgresRowIdentity = "portalix_rowid";
// The domain translated BIT columns have (0 or 1).
inline constexpr const char* PostgresBitDomain = "portalix_bit";

Translation translatePostgres(std::string_view sqlServerText);
// The same for a text already split into tokens, its shape's places written by `places`.
Translation translatePostgres(Tokens tokens, PlaceWriter* places);

}  // namespace platform::ado::dialect
