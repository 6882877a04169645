// The Lib_SQL readers: connections, recordsets, dictionaries and existence tests.
#include "components/support/Sql.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/SqlStatements.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace support {

using namespace platform;
using namespace platform::ado;

namespace {

// The information of a reader's failure: the connection's errors and the statement.
std::string queryInformation(const ConnectionPtr& connection, std::string_view sql)
{
    // The text is the connection's error list followed by the statement, as errors + " executing:
    // 'SELECT 1'", and travels to Err_Raise as the extra information.
    return Err_GetConnectionErrors(connection) + " executing: '" + std::string(sql) + "'";
}

// Cleanup inside an error handler: the failure being reported wins over a failing close.
void closeAfterFailure(ConnectionPtr& connection) noexcept
{
    try {
        Sql_CloseConnection(connection);
    } catch (...) {
        // Sql_CloseConnection has already moved the pointer out, so this reset only makes the
        // unset state explicit after a Close that threw.
        connection.reset();
    }
}

void closeAfterFailure(RecordsetPtr& recordset) noexcept
{
    try {
        // The check matters: Sql_CloseRecordsetAndConnection raises 91 on an unset recordset,
        // which is the state when the failure came before Recordset::create.
        if (recordset)
            Sql_CloseRecordsetAndConnection(recordset);
    } catch (...) {
        recordset.reset();
    }
}

// Raises error 91 for a null object, so a missing recordset or connection fails before it is
// dereferenced.
void requireObject(const void* object)
{
    if (!object)
        raiseStandard(err::ObjectVariableNotSet);
}

}  // namespace

ConnectionPtr Sql_GetOpenConnection(std::string_view connectionString)
{
    try {
        auto connection = Connection::create();
        connection->setConnectionString(connectionString);
        connection->Open();
        return connection;
    } catch (...) {
        // If Err_Raise returns, the bare throw passes the caught failure on, so the function ends
        // with an opened connection or with an exception.
        Err_Raise("Lib_SQL.Sql_GetOpenConnection");
        throw;
    }
}

void Sql_CloseConnection(ConnectionPtr& connection)
{
    // Moving first unsets the caller's pointer before Close runs, so even a Close that throws
    // leaves it unset; an already closed connection is only released.
    ConnectionPtr c = std::move(connection);
    connection.reset();
    if (c && c->State() == adStateOpen)
        c->Close();
}

void Sql_CloseRecordset(RecordsetPtr& recordset)
{
    // Same pattern as Sql_CloseConnection: the caller's pointer is unset before Close can fail.
    RecordsetPtr rs = std::move(recordset);
    recordset.reset();
    if (rs && rs->State() == adStateOpen)
        rs->Close();
}

void Sql_CloseRecordsetAndConnection(RecordsetPtr& recordset)
{
    // Checked before the move, so an unset recordset raises 91 and changes nothing.
    requireObject(recordset.get());
    RecordsetPtr rs = std::move(recordset);
    recordset.reset();
    if (rs->State() == adStateOpen)
        rs->Close();
    // The connection is read back from the recordset, so this also closes the one ADO opened for a
    // recordset given a connection string, as in Sql_GetRecordsAsDictionary.
    if (auto connection = rs->ActiveConnection(); connection && connection->State() == adStateOpen)
        connection->Close();
    rs->setActiveConnection(ConnectionPtr());
}

RecordsetPtr Sql_GetDisconnectedRecordset(std::string_view sql, std::string_view connectionString, bool readCommitted)
{
    // Declared outside the try so the handler can read its errors and close it; it is still null
    // when Connection::create itself fails.
    ConnectionPtr connection;
    try {
        connection = Connection::create();
        connection->Open(connectionString);
        // The isolation statement goes on the same connection before the query, so it governs that
        // read.
        if (readCommitted)
            connection->Execute(Sql_ReadCommittedStatement);
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->setCursorType(adOpenKeyset);
        rs->setLockType(adLockReadOnly);
        rs->setActiveConnection(connection);
        rs->Open(Variant(sql));
        // Detaching before the close keeps the client-side rows usable; closing an ADO connection
        // closes the recordsets still attached to it.
        rs->setActiveConnection(ConnectionPtr());
        Sql_CloseConnection(connection);
        return rs;
    } catch (...) {
        // The information is taken before the close, while the connection still holds its errors.
        std::string info = queryInformation(connection, sql);
        closeAfterFailure(connection);
        Err_Raise("Lib_SQL.Sql_GetDisconnectedRecordset", Variant(info));
        throw;
    }
}

RecordsetPtr Sql_GetReadonlyRecordset(std::string_view sql, const ConnectionPtr& connection)
{
    try {
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        // The recordset stays attached to the caller's open connection; the caller closes it, for
        // instance with Sql_CloseRecordsetAndConnection.
        rs->Open(Variant(sql), Variant(connection), adOpenKeyset, adLockReadOnly, adCmdText);
        return rs;
    } catch (...) {
        Err_Raise("Lib_SQL.Sql_GetReadonlyRecordset", Variant(queryInformation(connection, sql)));
        throw;
    }
}

RecordsetPtr SQL_GetWritableRecordset(std::string_view sql, ConnectionPtr& connection, int32_t lockType)
{
    RecordsetPtr rs;
    try {
        rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        // lockType goes through as ADO's LockTypeEnum, so callers pass an adLock constant.
        rs->Open(Variant(sql), Variant(connection), adOpenKeyset, static_cast<LockTypeEnum>(lockType), adCmdText);
        // Detached after reading, so the caller may close its connection while the recordset keeps
        // its rows.
        rs->setActiveConnection(ConnectionPtr());
        return rs;
    } catch (...) {
        // The half-opened recordset is released before the caller's connection is closed and
        // unset.
        rs.reset();
        std::string info = queryInformation(connection, sql);
        closeAfterFailure(connection);
        Err_Raise("Lib_SQL.SQL_GetWritableRecordset", Variant(info));
        throw;
    }
}

DictionaryPtr Sql_GetRecordAsDictionary(const RecordsetPtr& recordset)
{
    try {
        requireObject(recordset.get());
        auto row = Dictionary::create();
        // With no current row (an empty result, or moved past either end) the empty dictionary
        // comes back instead of an error.
        if (!recordset->AtEOF() && !recordset->AtBOF()) {
            const auto& fields = recordset->GetFields();
            for (int32_t i = 0; i < fields->Count(); ++i) {
                const auto& field = fields->Item(i);
                Variant name(field->Name());
                // A repeated field name, as when a join selects two columns of the same name,
                // keeps the first field's value.
                if (!row->Exists(name))
                    row->Add(name, field->Value());
            }
        }
        return row;
    } catch (...) {
        // The recordset may itself be the unset object that failed, so its connection is looked up
        // only when it is set.
        ConnectionPtr connection = recordset ? recordset->ActiveConnection() : nullptr;
        Err_Raise("Lib_SQL.Sql_GetRecordAsDictionary", Variant(Err_GetConnectionErrors(connection)));
        throw;
    }
}

DictionaryPtr Sql_GetRecordsAsDictionary(std::string_view connectionString, std::string_view sql)
{
    RecordsetPtr rs;
    try {
        auto pairs = Dictionary::create();
        rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        // Passing the connection string makes ADO open a connection for this recordset;
        // forward-only suffices because each row is read once.
        rs->Open(Variant(sql), Variant(connectionString), adOpenForwardOnly, adLockReadOnly, adCmdText);
        const auto& fields = rs->GetFields();
        // The Fields collection is fetched once; its items give the current row's values after
        // each MoveNext.
        while (!rs->AtEOF()) {
            // The query must return at least two columns; any further columns are ignored.
            Variant key = fields->Item(int32_t(0))->Value();
            Variant value = fields->Item(int32_t(1))->Value();
            // Example: rows (1,'a') and (1,'b') give a dictionary with 1 mapped to 'a' and one
            // warning naming key 1.
            if (pairs->Exists(key))
                Err_LogWarning("Improper SQL statement '" + std::string(sql) +
                               "' to create a dictionary. The statement resulted in double key value: '" +
                               Gen_NullToString(key) + "'");
            else
                pairs->Add(key, value);
            rs->MoveNext();
        }
        Sql_CloseRecordsetAndConnection(rs);
        return pairs;
    } catch (...) {
        // rs is still unset when the failure came from create, which closeAfterFailure allows.
        closeAfterFailure(rs);
        Err_Raise("Lib_SQL.Sql_GetRecordsAsDictionary. SQL: '" + std::string(sql) + "'");
        throw;
    }
}

bool Sql_RecordExists(std::string_view sql, std::string_view connectionString, bool readCommitted)
{
    // No handler of its own: a failure reaches the caller as it is, and the connection
    // is then released (which closes it) rather than closed here.
    ConnectionPtr connection = Sql_GetOpenConnection(connectionString);
    if (readCommitted)
        connection->Execute(Sql_ReadCommittedStatement);
    auto rs = Recordset::create();
    rs->setCursorLocation(adUseClient);
    rs->Open(Variant(sql), Variant(connection), adOpenKeyset, adLockReadOnly, adCmdText);
    // Detached before the Close so the row test after it still reads the client-side rows.
    rs->setActiveConnection(ConnectionPtr());
    connection->Close();
    return !rs->AtEOF();
}

bool Sql_ExistsInTable(std::string_view table, Dictionary& dictionary, const Variant& key, std::string_view column,
                       ConnectionPtr& connection)
{
    // find gives a pointer into the dictionary, null when the key is absent.
    const Variant* value = dictionary.find(key);
    if (!value)
        return false;
    RecordsetPtr rs;
    try {
        std::string sql = sqlstatement::existsStatement(table, column, *value);
        // The statement is built first, so a bad table or column name is refused before the
        // connection is checked.
        requireObject(connection.get());
        rs = connection->Execute(sql);
        // BOF and EOF both true means no rows; any row makes found true.
        bool found = !(rs->AtBOF() && rs->AtEOF());
        rs.reset();
        Sql_CloseConnection(connection);
        // Success votes complete; the handler votes abort, so a failed test dooms the caller's
        // transaction.
        MTS_SetComplete();
        return found;
    } catch (...) {
        rs.reset();
        closeAfterFailure(connection);
        MTS_SetAbort();
        Err_Raise("Sql_ExistsInTable");
        throw;
    }
}

bool Sql_KeyExistsInTable(std::string_view table, Dictionary& dictionary, const Variant& key, ConnectionPtr& connection)
{
    // The key names the column; a key that is no text names none and is refused by the
    // identifier check inside Sql_ExistsInTable's handler.
    std::string column = key.isString() ? key.asString() : std::string();
    return Sql_ExistsInTable(table, dictionary, key, column, connection);
}

}  // namespace support
