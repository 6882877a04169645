// TermsAndConditions: readers, writers and the existence test of the purchasing-term
// tables, then the members in slot order for late binding.
#include "components/corvane/partner/TermsAndConditions.h"

#include "components/corvane/CommonConnection.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using support::ConnectionPtr;
using support::RecordsetPtr;

namespace {

// One row per term kind: the table and its code column, which go into statement text as they
// stand, and the error number and text for a code that already exists or is missing. The error
// numbers do not follow the order of the kinds (PackagingTerm is 5 but
// ERR_PACKAGINGTERMALREADYEXIST is 3), so each row carries its own.
struct TermTable {
    // Empty for a kind outside the table; requireColumns reads that as a table with no columns.
    const char* table;
    // The key column: the WHERE column of every single-term statement and the sort column of
    // getAllTermsAndConditions.
    const char* code;
    // Raised by InsertTermsAndConditions when codeExists finds the code.
    int32_t alreadyExists;
    const char* alreadyExistsText;
    // Raised by UpdateTermsAndConditions and DeleteTermsAndConditions when codeExists does not
    // find the code.
    int32_t notExists;
    const char* notExistsText;
};

// By ETermsAndConditions, from 1.
const TermTable kTermTables[] = {
    {"PAYMENTTERM", "PAYMENTTERMCODE", ERR_PAYMENTTERMALREADYEXIST, "Payment term already exists",
     ERR_PAYMENTTERMNOTEXISTS, "The Payment term does not exist"},
    {"PAYMENTMETHOD", "PAYMENTMETHODCODE", ERR_PAYMENTMETHODALREADYEXIST, "Payment method already exists",
     ERR_PAYMENTMETHODNOTEXISTS, "The Payment method does not exist"},
    {"DELIVERYTERM", "DELIVERYTERMCODE", ERR_DELIVERYTERMALREADYEXIST, "Delivery term already exists",
     ERR_DELIVERYTERMNOTEXISTS, "The Delivery term does not exist"},
    {"DELIVERYMETHOD", "DELIVERYMETHODCODE", ERR_DELIVERYMETHODALREADYEXIST, "Delivery method already exists",
     ERR_DELIVERYMETHODNOTEXISTS, "The Delivery method does not exist"},
    {"PACKAGINGTERM", "PACKAGINGTERMCODE", ERR_PACKAGINGTERMALREADYEXIST, "Packaging term already exists",
     ERR_PACKAGINGTERMNOTEXISTS, "The Packaging term does not exist"},
    {"WARRANTYTERM", "WARRANTYTERMCODE", ERR_WARRANTYTERMALREADYEXIST, "Warranty term already exists",
     ERR_WARRANTYTERMNOTEXISTS, "The Warranty term does not exist"},
    {"PENALTYTERM", "PENALTYTERMCODE", ERR_PENALTYTERMALREADYEXIST, "Penalty term already exists",
     ERR_PENALTYTERMNOTEXISTS, "The Penalty term does not exist"},
};

// The table of a kind; a kind outside 1 to 7 has none (empty names).
TermTable tableOf(int32_t type)
{
    // The kinds start at 1 and the array at 0, so DeliveryTerm (3) reads kTermTables[2]; the
    // array's order has to stay that of ETermsAndConditions.
    if (type >= PaymentTerm && type <= PenaltyTerm)
        return kTermTables[type - 1];
    // Empty names and zero error numbers, so no row of the array is read out of range.
    return {"", "", 0, "", 0, ""};
}

// Each close has its own try so a failing recordset close still lets the connection be closed. The
// function is noexcept because the catch blocks call it before Err_Raise, and an exception from it
// would replace the error being reported.
void closeTermsQuietly(RecordsetPtr& rs, ConnectionPtr& connection) noexcept
{
    try {
        if (rs)
            support::Sql_CloseRecordset(rs);
    } catch (...) {
        // The pointer is dropped when the close fails, so the recordset object is still released.
        rs.reset();
    }
    try {
        if (connection)
            support::Sql_CloseConnection(connection);
    } catch (...) {
        connection.reset();  // the failure being reported wins over a failing close
    }
}

// Forward-only, read-only text command; setMaxRecords is called only for a nonzero maxRecords, so
// 0 sets no limit.
RecordsetPtr openReadOnly(const std::string& sql, const ConnectionPtr& connection, int32_t maxRecords = 0)
{
    auto rs = ado::Recordset::create();
    if (maxRecords)
        rs->setMaxRecords(maxRecords);
    rs->Open(Variant(sql), Variant(connection), ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
    return rs;
}

// Column names from callers go into the statement's text: each must be a column of the
// term's table. A kind without a table has no columns.
void requireColumns(const TermTable& t, const std::vector<std::string>& names, const ConnectionPtr& connection)
{
    // No names means nothing is spliced into the statement, so no recordset is opened.
    if (names.empty())
        return;
    RecordsetPtr columns;
    // "WHERE 0=1" gives no rows, but the recordset still carries the table's field list, which
    // find searches below.
    if (*t.table)
        columns = openReadOnly(std::string("SELECT * FROM ") + t.table + " WHERE 0=1", connection);
    for (const auto& name : names) {
        // find answers a negative index for a name the table lacks. For a kind without a table,
        // columns stays null, so the first name fails. The recordset is closed before the throw
        // because the throw skips the Close at the end.
        if (!columns || columns->GetFields()->find(name) < 0) {
            if (columns)
                columns->Close();
            throw Error(err::InvalidProcedureCall, "",
                        "'" + name + "' is not a column of the " + (*t.table ? t.table : std::string("unknown")) +
                            " table");
        }
    }
    // columns is set here: names is not empty, and an empty table name throws on the first name.
    columns->Close();
}

// The dictionary's keys as text, in entry order, for requireColumns.
std::vector<std::string> keysOf(const Dictionary& fields)
{
    std::vector<std::string> names;
    for (const auto& entry : fields.entries())
        names.push_back(CStr(entry.key));
    return names;
}

// A null dictionary raises ObjectRequired before any connection is opened.
const Dictionary& requireFields(const TermsAndConditions::DictionaryPtr& fields)
{
    if (!fields)
        raiseStandard(err::ObjectRequired, "");
    return *fields;
}

}  // namespace

// Read again on every call; the object keeps no connection between calls.
std::string TermsAndConditions::ConnectionString()
{
    return corvane::ConnectionString("Corvane.TermsAndCondition.ConnectionString");
}

// The first column becomes the key and the second the value of each entry. The recordset and
// connection are closed before the dictionary is returned, so it holds plain values. On any
// failure both are closed and the error is raised again under this method's source; the bare throw
// rethrows should Err_Raise return.
TermsAndConditions::DictionaryPtr TermsAndConditions::getAllTermsAndConditions(int32_t i_nTCType)
{
    ConnectionPtr connection;
    RecordsetPtr rs;
    try {
        const TermTable t = tableOf(i_nTCType);
        // The table and code names come from kTermTables, never from the caller.
        const std::string sql = std::string("SELECT ") + t.code + ", DESCRIPTION FROM " + t.table + " ORDER BY " + t.code;
        connection = support::Sql_GetOpenConnection(ConnectionString());
        rs = openReadOnly(sql, connection);
        auto terms = Dictionary::create();
        const auto& fields = *rs->GetFields();
        for (; !rs->AtEOF(); rs->MoveNext())
            terms->Add(fields.Item(int32_t(0))->Value(), fields.Item(int32_t(1))->Value());
        closeTermsQuietly(rs, connection);
        return terms;
    } catch (...) {
        closeTermsQuietly(rs, connection);
        support::Err_Raise("Corvane.TermsAndConditions.getAllTermsAndConditions");
        throw;
    }
}

TermsAndConditions::DictionaryPtr TermsAndConditions::getTermsAndConditions(int32_t i_nTCType,
                                                                            const std::string& i_sTCCode,
                                                                            int32_t i_nFieldsOfRecord,
                                                                            const Variant& i_vFieldNames)
{
    ConnectionPtr connection;
    RecordsetPtr rs;
    try {
        const TermTable t = tableOf(i_nTCType);
        connection = support::Sql_GetOpenConnection(ConnectionString());
        std::string sql;
        // All, or Specific without an array of names, reads every column. Specific with an array
        // checks the names and joins them with commas, then adds the code column. For example,
        // {"DESCRIPTION"} with PaymentTerm gives "SELECT  DESCRIPTION ,PAYMENTTERMCODE  FROM
        // PAYMENTTERM".
        if (i_nFieldsOfRecord == All || (i_nFieldsOfRecord == Specific && !i_vFieldNames.isArray())) {
            sql = std::string("SELECT * FROM ") + t.table;
        } else if (i_nFieldsOfRecord == Specific) {
            std::vector<std::string> names;
            for (const auto& name : i_vFieldNames.asArray().items())
                names.push_back(CStr(name));
            // Checked before any name is spliced into the statement text.
            requireColumns(t, names, connection);
            std::string list;
            for (const auto& name : names)
                list += (list.empty() ? "" : ",") + name;
            sql = "SELECT  " + list + " ," + t.code + "  FROM " + t.table;
        }
        // The text SQLEncodeStrForWHERE returns is appended unchanged after " = ", so it has to be
        // the whole literal. The component is released right after that one call.
        ObjectPtr utilities = support::Gen_GetComponent("Omrial.Utilities");
        sql += std::string(" WHERE ") + t.code + " = " + CStr(utilities->call("SQLEncodeStrForWHERE", i_sTCCode));
        utilities.reset();
        // At most one record is fetched, and only that record's fields are copied.
        rs = openReadOnly(sql, connection, 1);
        auto record = Dictionary::create();
        // A code that matches nothing gives an empty dictionary, not an error.
        if (!rs->AtEOF()) {
            const auto& fields = *rs->GetFields();
            // The keys are the field names the recordset reports, so a Specific read also holds
            // the code column.
            for (int32_t i = 0; i < fields.Count(); ++i)
                record->Add(Variant(fields.Item(i)->Name()), fields.Item(i)->Value());
        }
        closeTermsQuietly(rs, connection);
        return record;
    } catch (...) {
        closeTermsQuietly(rs, connection);
        support::Err_Raise("Corvane.TermsAndConditions.getTermsAndConditions");
        throw;
    }
}

// The existence check runs first and opens its own connection, so an existing code is refused
// before the field dictionary is even checked. After that the dictionary is checked for null, the
// connection is opened, and the column names are checked. Only then is the row built, with the
// code first and then the caller's entries.
void TermsAndConditions::InsertTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode,
                                                  const DictionaryPtr& i_oDicTCFields)
{
    ConnectionPtr connection;
    // An empty recordset pointer, so that closeTermsQuietly serves writers that open none.
    RecordsetPtr none;
    try {
        const TermTable t = tableOf(i_nTCType);
        if (codeExists(i_nTCType, i_sTCCode))
            throw Error(t.alreadyExists, "", t.alreadyExistsText);
        const Dictionary& given = requireFields(i_oDicTCFields);
        connection = support::Sql_GetOpenConnection(ConnectionString());
        requireColumns(t, keysOf(given), connection);
        auto row = Dictionary::create();
        row->Add(Variant(t.code), Variant(i_sTCCode));
        for (const auto& entry : given.entries())
            row->Add(entry.key, entry.item);
        support::Sql_InsertTableUnicode(t.table, *row, connection);
        closeTermsQuietly(none, connection);
    } catch (...) {
        closeTermsQuietly(none, connection);
        support::Err_Raise("Corvane.TermsAndConditions.InsertTermsAndConditions");
        throw;
    }
}

// The code goes only into the key dictionary that selects the row. The caller's entries become the
// columns that are written.
void TermsAndConditions::UpdateTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode,
                                                  const DictionaryPtr& i_oDicTCFields)
{
    ConnectionPtr connection;
    RecordsetPtr none;
    try {
        const TermTable t = tableOf(i_nTCType);
        // A code that is not present raises the kind's "does not exist" number before any
        // connection is opened.
        if (!codeExists(i_nTCType, i_sTCCode))
            throw Error(t.notExists, "", t.notExistsText);
        const Dictionary& given = requireFields(i_oDicTCFields);
        connection = support::Sql_GetOpenConnection(ConnectionString());
        requireColumns(t, keysOf(given), connection);
        auto columns = Dictionary::create();
        for (const auto& entry : given.entries())
            columns->Add(entry.key, entry.item);
        auto keys = Dictionary::create();
        keys->Add(Variant(t.code), Variant(i_sTCCode));
        support::Sql_UpdateTableUnicode(t.table, *columns, *keys, connection);
        closeTermsQuietly(none, connection);
    } catch (...) {
        closeTermsQuietly(none, connection);
        support::Err_Raise("Corvane.TermsAndConditions.UpdateTermsAndConditions");
        throw;
    }
}

// No column check is needed: the code, as the key value, is the only caller input.
void TermsAndConditions::DeleteTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode)
{
    ConnectionPtr connection;
    RecordsetPtr none;
    try {
        const TermTable t = tableOf(i_nTCType);
        if (!codeExists(i_nTCType, i_sTCCode))
            throw Error(t.notExists, "", t.notExistsText);
        connection = support::Sql_GetOpenConnection(ConnectionString());
        auto keys = Dictionary::create();
        keys->Add(Variant(t.code), Variant(i_sTCCode));
        support::Sql_DeleteTableUnicode(t.table, *keys, connection);
        closeTermsQuietly(none, connection);
    } catch (...) {
        closeTermsQuietly(none, connection);
        support::Err_Raise("Corvane.TermsAndConditions.DeleteTermsAndConditions");
        throw;
    }
}

// The code comes before the kind here, the reverse of the other methods; the dispatch entry
// follows this order.
bool TermsAndConditions::IsTermorConditionPresent(const std::string& i_sTCCode, int32_t i_nTCType)
{
    try {
        return codeExists(i_nTCType, i_sTCCode);
    } catch (...) {
        support::Err_Raise("Corvane.TermsandConditions.IsTermorConditionPresent ");
        throw;
    }
}

// The single code column and code are wrapped into one-element arrays for CheckIfExistsinTable.
bool TermsAndConditions::codeExists(int32_t type, const std::string& code)
{
    const TermTable t = tableOf(type);
    return CheckIfExistsinTable(Variant(t.table), Variant(SafeArray::vector({Variant(t.code)})),
                                Variant(SafeArray::vector({Variant(code)})));
}

// Names and values must both be arrays with the same upper bound. Each name is spliced in; each
// value is quoted with Gen_SqlQuote. For example, PAYMENTTERM with {PAYMENTTERMCODE} and {"N30"}
// gives "SELECT * FROM PAYMENTTERM WHERE  ( PAYMENTTERMCODE = N'N30')".
bool TermsAndConditions::CheckIfExistsinTable(const Variant& table, const Variant& names, const Variant& values)
{
    try {
        if (table.isNull() || Trim(CStr(table)).empty() || names.isNull() || values.isNull() || !names.isArray() ||
            !values.isArray() || names.asArray().ubound() != values.asArray().ubound())
            throw Error(-1, "", "Invalid Arguments");
        const SafeArray& n = names.asArray();
        const SafeArray& v = values.asArray();
        std::string condition;
        for (int32_t i = n.lbound(); i <= n.ubound(); ++i)
            condition += std::string(i == n.lbound() ? "WHERE  ( " : "AND  ( ") + CStr(n.at(i)) + " = N'" +
                         support::Gen_SqlQuote(CStr(v.at(i))) + "')";
        return support::Sql_RecordExists("SELECT * FROM " + CStr(table) + " " + condition, ConnectionString(), true);
    } catch (...) {
        // The current error's description is appended to the source text.
        support::Err_Raise("Corvane.TermsAndCondition.CheckIfExistsinTable" + support::currentError().Description);
        throw;
    }
}

// ---- late binding -------------------------------------------------------------------------

const DispatchTable& TermsAndConditions::dispatchTable() const
{
    using E = DispatchTable::Entry<TermsAndConditions>;
    using T = TermsAndConditions;
    const auto M = InvokeKind::Method;
    // Converts a late-bound argument to the field dictionary. A value that is not an object raises
    // ObjectRequired; an object of another type raises TypeMismatch.
    auto fields = [](const Variant& v) {
        if (!v.isObject())
            raiseStandard(err::ObjectRequired, "Corvane");
        auto dictionary = v.as<Dictionary>();
        if (!dictionary)
            raiseStandard(err::TypeMismatch, "Corvane");
        return dictionary;
    };
    // Built once, on the first call, and shared by every instance. Each entry gives the name, the
    // invoke kind, the argument count and the call.
    static const DispatchTable table = DispatchTable::of<T>({
        E{"getAllTermsAndConditions", M, 1,
          [](T& t, Args& a) { return Variant(t.getAllTermsAndConditions(CLng(a.required(0)))); }},
        E{"getTermsAndConditions", M, 4,
          [](T& t, Args& a) {
              // A missing fourth argument is passed on as missing, so a Specific read without
              // names reads every column.
              return Variant(t.getTermsAndConditions(CLng(a.required(0)), CStr(a.required(1)), CLng(a.required(2)),
                                                     a.isMissing(3) ? Variant::missing() : a[3]));
          }},
        E{"InsertTermsAndConditions", M, 3,
          [fields](T& t, Args& a) {
              // The writers return nothing, so the late-bound call answers an empty Variant.
              t.InsertTermsAndConditions(CLng(a.required(0)), CStr(a.required(1)), fields(a.required(2)));
              return Variant();
          }},
        E{"UpdateTermsAndConditions", M, 3,
          [fields](T& t, Args& a) {
              t.UpdateTermsAndConditions(CLng(a.required(0)), CStr(a.required(1)), fields(a.required(2)));
              return Variant();
          }},
        E{"DeleteTermsAndConditions", M, 2,
          [](T& t, Args& a) {
              t.DeleteTermsAndConditions(CLng(a.required(0)), CStr(a.required(1)));
              return Variant();
          }},
        E{"IsTermorConditionPresent", M, 2,
          [](T& t, Args& a) { return Variant(t.IsTermorConditionPresent(CStr(a.required(0)), CLng(a.required(1)))); }},
    });
    return table;
}

}  // namespace corvane
