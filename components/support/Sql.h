// Lib_SQL: the database procedures of the catalog and common components.
//
// The readers open connections, read query results into disconnected recordsets and
// dictionaries, and test whether a row exists; each closes what it opened on every path.
// A procedure that is given the caller's connection closes it only where it says so: the
// table writers, Sql_ExistsInTable / Sql_KeyExistsInTable (when the key is present) and
// SQL_GetWritableRecordset (on failure) close it and leave the caller's pointer unset.
//
// The table writers build one statement from dictionaries of column names and values,
// run it on the caller's connection, close that connection and vote on the calling
// object's transaction, so a refused write dooms the caller's work. Table and column
// names must be plain identifiers (letters, digits, underscore, one optional owner dot);
// anything else is refused with error -1 before a statement is built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace support {

using ConnectionPtr = std::shared_ptr<platform::ado::Connection>;
using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;
using DictionaryPtr = std::shared_ptr<platform::Dictionary>;

// Sent before the query when a reader is asked for read-committed isolation.
inline constexpr const char* Sql_ReadCommittedStatement = "set TRANSACTION ISOLATION LEVEL READ COMMITTED";

ConnectionPtr Sql_GetOpenConnection(std::string_view connectionString);
// Close when open; the pointer is left unset in every case. A failing close reaches the caller.
void Sql_CloseConnection(ConnectionPtr& connection);
void Sql_CloseRecordset(RecordsetPtr& recordset);
// Closes the recordset and the connection it is attached to; an unset recordset raises 91.
void Sql_CloseRecordsetAndConnection(RecordsetPtr& recordset);

// Client-side, read-only, read on a connection of its own that is closed before return.
RecordsetPtr Sql_GetDisconnectedRecordset(std::string_view sql, std::string_view connectionString,
                                          bool readCommitted = false);
// Client-side, read-only, still attached to the caller's connection.
RecordsetPtr Sql_GetReadonlyRecordset(std::string_view sql, const ConnectionPtr& connection);
// Client-side with the given lock type, detached; the caller's connection stays open
// unless the read fails, which closes it.
RecordsetPtr SQL_GetWritableRecordset(std::string_view sql, ConnectionPtr& connection, int32_t lockType);

// The current row by field name (first of a repeated name wins); empty at EOF or BOF.
DictionaryPtr Sql_GetRecordAsDictionary(const RecordsetPtr& recordset);
// First column to second column; a repeated key keeps its first value and logs a note.
DictionaryPtr Sql_GetRecordsAsDictionary(std::string_view connectionString, std::string_view sql);
// Whether the query returns a row.
bool Sql_RecordExists(std::string_view sql, std::string_view connectionString, bool readCommitted = false);

// Whether a row of `table` has `column` equal to the dictionary's value for `key`. Without
// that key: False, no query, no vote, the connection untouched. Otherwise the connection
// is closed and the procedure votes.
bool Sql_ExistsInTable(std::string_view table, platform::Dictionary& dictionary, const platform::Variant& key,
                       std::string_view column, ConnectionPtr& connection);
bool Sql_KeyExistsInTable(std::string_view table, platform::Dictionary& dictionary, const platform::Variant& key,
                          ConnectionPtr& connection);

// The table writers: each returns a new Traxis.ResultObject, closes the connection and
// votes; a failure votes abort and is raised through Err_Raise.
platform::ObjectPtr Sql_InsertTable(std::string_view table, platform::Dictionary& fields, ConnectionPtr& connection);
platform::ObjectPtr Sql_InsertTableUnicode(std::string_view table, platform::Dictionary& fields,
                                           ConnectionPtr& connection);
platform::ObjectPtr Sql_UpdateTable(std::string_view table, platform::Dictionary& fields, platform::Dictionary& keys,
                                    ConnectionPtr& connection);
platform::ObjectPtr Sql_UpdateTableUnicode(std::string_view table, platform::Dictionary& fields,
                                           platform::Dictionary& keys, ConnectionPtr& connection);
platform::ObjectPtr Sql_DeleteTableUnicode(std::string_view table, platform::Dictionary& keys,
                                           ConnectionPtr& connection);

}  // namespace support
