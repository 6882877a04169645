// Dialect: SQL Server statement text in, the provider's own SQL out.
//
// The components write SQL Server SQL as text (TOP, N'...' literals, bracketed names, table
// hints, ODBC date escapes, sp_columns, transaction statements). translate() turns such a
// text into SQL that the provider runs with SQL Server's meaning; registerSqlServerSemantics()
// gives a SQLite handle the comparison rules that the translated text relies on. What cannot
// be translated raises Error 0x80040E14 whose description names the construct.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform::ado::dialect {

struct KeyLock;

enum class Target { SQLite, PostgreSQL };

// The number of every translation error: the OLE DB "errors in command" code.
constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14);
// The source of the errors the dialect layer raises.
inline constexpr const char* ErrorSource = "Portalix SQL dialect";

// What a statement asks of the provider. Transaction statements are not run as SQL: the
// provider keeps the connection's transaction state and begins, commits or rolls back itself.
enum class Action {
    Execute,              // run `sql` (several statements when `single` is false)
    BeginTransaction,     // BEGIN TRAN[SACTION]
    CommitTransaction,    // COMMIT [TRAN[SACTION] | WORK]
    RollbackTransaction,  // ROLLBACK [TRAN[SACTION] | WORK]
    SetIsolationLevel,    // set TRANSACTION ISOLATION LEVEL ...; `detail` holds the level
    NoEffect,             // accepted and does nothing here (sp_tableoption); `detail` names it
};

struct Translation {
    Action action = Action::Execute;
    std::string sql;        // the provider's SQL for Execute; the plain equivalent otherwise
    std::string detail;     // the isolation level ("READ COMMITTED") or the statement accepted
    bool returnsRows = false;  // a SELECT or sp_columns: the provider opens a result set
    // PostgreSQL: the lock statements that table hints holding a lock to the end of the
    // transaction ask for (LOCK TABLE for TABLOCKX, HOLDLOCK) and sp_getapplock's advisory
    // lock; the provider runs them first when a transaction is open. Outside one such a
    // lock ends with the statement and is dropped.
    std::string lockTables;
    // PostgreSQL: the key an UPDLOCK, HOLDLOCK look-up fixes, whose lock the provider takes
    // with the values of each run, just before it, when a transaction is open.
    std::shared_ptr<const KeyLock> keyLock;
    // How many statements the caller's text holds (separated by ";" outside literals,
    // names and comments), and whether `sql` is one statement of the provider's SQL that
    // holds for any values of its literals (a batch, or a definition that brings its
    // domains, indexes or triggers, is not).
    int statements = 1;
    bool single = true;
};

// Translates one statement (a trailing ";" is allowed). Translations are cached by text and
// target, so the same text costs one look-up after the first call.
std::shared_ptr<const Translation> translateStatement(std::string_view sqlServerText,
                                                      Target target = Target::SQLite);

// translateStatement() for a text a caller hands to the ADO objects: one that holds more
// than one statement raises Error 0x80040E14 before anything runs, since a second statement
// hidden in a text is how outside input turns into SQL of its own.
std::shared_ptr<const Translation> translateCallerStatement(std::string_view sqlServerText,
                                                            Target target = Target::SQLite);

// Whether the text is a statement that begins, commits or rolls back a transaction, or
// sets a savepoint in one (BEGIN/COMMIT/ROLLBACK/SAVE TRAN[SACTION] in any form), read from
// its first words only.
bool isTransactionStatement(std::string_view sqlServerText);

// The translated SQL alone, runnable for every action: for transaction statements the plain
// SQLite equivalent ("BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"), for the isolation level the matching
// read_uncommitted pragma, and for statements without effect a savepoint released at once.
// A provider that keeps its own transaction state uses translateStatement() instead.
std::string translate(std::string_view sqlServerText, Target target = Target::SQLite);
// The same for a translation already made.
std::string runnableSql(const Translation& translation);

// Registers on a SQLite handle what translated statements rely on: the collations
// SQLSERVER_CI (case-insensitive for all letters, trailing blanks ignored) and SQLSERVER_DATE
// (date texts of every accepted form compared as dates), like() with SQL Server's patterns,
// GETDATE(), LEN(), UPPER()/LOWER() for all letters, and the value normalisers the translated
// tables' triggers call. Also turns off SQLite's double-quoted string literals. Call it once
// for every handle, before the first statement.
void registerSqlServerSemantics(sqlite3* db);

// Drops every cached translation (tests and benchmarks measure cold translation with it).
void clearTranslationCache();

}  // namespace platform::ado::dialect
