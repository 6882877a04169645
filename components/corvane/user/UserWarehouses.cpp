// User's readers of the warehouse and work-centre code tables: all codes, the codes of
// one back-end instance, and the details of one code.
#include "components/corvane/user/User.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;

namespace {

using RecordsetPtr = std::shared_ptr<ado::Recordset>;

// Each close sits in its own try, so a failing recordset close still lets the connection close.
// Both errors are swallowed, so the exception already being handled is the one that gets reported.
void closeWarehousesQuietly(RecordsetPtr& rs, User::ConnectionPtr& cn)
{
    try {
        support::Sql_CloseRecordset(rs);
    } catch (...) {
    }
    try {
        support::Sql_CloseConnection(cn);
    } catch (...) {
    }
}

// Code to description, in the order the rows come.
User::DictionaryPtr codeList(User& user, const std::string& sql, const std::string& method)
{
    // Both handles are declared outside the try, so the catch can close whatever was opened before
    // the failure.
    User::ConnectionPtr cn;
    RecordsetPtr rs;
    try {
        auto list = Dictionary::create();
        cn = user.GetConnection();
        rs = cn->Execute(sql, nullptr, -1);
        // The first column becomes the key and the second the value, so every statement passed in
        // must select the code and then the description. An empty table yields an empty
        // dictionary.
        for (; !rs->AtEOF(); rs->MoveNext())
            list->Add(rs->GetFields()->Item(0)->Value(), rs->GetFields()->Item(1)->Value());
        // On success the recordset is closed before its connection, and the list is returned only
        // after both have closed.
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(cn);
        return list;
    } catch (...) {
        closeWarehousesQuietly(rs, cn);
        // Err_Raise gets the label for the failing read. If it returns, the original exception is
        // rethrown.
        support::Err_Raise(method);
        throw;
    }
}

// The named columns of the one row whose code column holds the code (trimmed); none
// raises `notFound` as it is, after an abort vote, neither wrapped nor logged.
User::DictionaryPtr details(User& user, const char* table, const Variant& code, std::initializer_list<const char*> columns,
                            const Error& notFound, const std::string& method)
{
    User::ConnectionPtr cn;
    RecordsetPtr rs;
    User::DictionaryPtr row;
    try {
        // The first of `columns` is also the column the code is matched against, so every caller
        // must list its code column first. Example: code " W01 " becomes where WAREHOUSECODE =
        // N'W01', after Gen_SqlQuote.
        std::string sql = std::string("select * from ") + table + " where " + *columns.begin() + " = N'" +
                          support::Gen_SqlQuote(Trim(CStr(code))) + "'";
        cn = user.GetConnection();
        rs = cn->Execute(sql, nullptr, -1);
        // Only the first row is read; any further row with the same code is ignored. An empty
        // result leaves `row` null, and that case is handled after the try.
        if (!rs->AtEOF()) {
            row = Dictionary::create();
            for (const char* column : columns) {
                // Columns are looked up by name, and each key is the name the field reports rather
                // than the text passed in.
                const auto& field = rs->GetFields()->Item(std::string_view(column));
                row->Add(Variant(field->Name()), field->Value());
            }
        }
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(cn);
    } catch (...) {
        closeWarehousesQuietly(rs, cn);
        support::Err_Raise(method);
        throw;
    }
    if (!row) {
        support::MTS_SetAbort();
        throw notFound;
    }
    return row;
}

}  // namespace

// Every warehouse, keyed by code.
User::DictionaryPtr User::GetAllWarehouses()
{
    return codeList(*this, "select WAREHOUSECODE, WAREHOUSEDESCRIPTION from WAREHOUSE", "Corvane.User.GetAllWarehouses");
}

User::DictionaryPtr User::GetWarehousesByBISID(Variant& iBISID)
{
    // CInt followed by to_string lets only a whole number into the statement. Example: 7 gives
    // "where BISID = 7", and the same number goes into the error label.
    std::string bisid = std::to_string(CInt(iBISID));
    return codeList(*this, "select WAREHOUSECODE, WAREHOUSEDESCRIPTION from WAREHOUSE where BISID = " + bisid,
                    "Corvane.User.GetWarehousesByBISID defaultBISID: " + bisid);
}

User::DictionaryPtr User::GetWarehouseDetails(Variant& iWarehouseCode)
{
    // A null code is labelled with an empty text instead of being passed to CStr; details still
    // converts the code itself for the statement.
    std::string asPassed = iWarehouseCode.isNull() ? std::string() : CStr(iWarehouseCode);
    // Reads the code, description and BISID; an unknown code raises eWarehouseNotFound.
    return details(*this, "WAREHOUSE", iWarehouseCode,
                   {"WAREHOUSECODE", "WAREHOUSEDESCRIPTION", "BISID"},
                   Error(eWarehouseNotFound, "Corvane.User.GetWarehouseDetails", "WarehouseCode Not Found"),
                   "Corvane.User.GetWarehouseDetails Warehouse: " + asPassed);
}

// Every work centre, keyed by code.
User::DictionaryPtr User::GetAllWorkcenters()
{
    return codeList(*this, "select WORKCENTERCODE, WORKCENTERDESCRIPTION from WORKCENTER", "Corvane.User.GetAllWorkcenters");
}

User::DictionaryPtr User::GetWorkcentersByBISID(Variant& iBISID)
{
    // Only a whole number enters the statement, as for warehouses.
    std::string bisid = std::to_string(CInt(iBISID));
    return codeList(*this, "select WORKCENTERCODE, WORKCENTERDESCRIPTION from WORKCENTER where BISID = " + bisid,
                    "Corvane.User.GetWorkcentersByBISID BISID: " + bisid);
}

User::DictionaryPtr User::GetWorkcenterDetails(Variant& iWorkcenterCode)
{
    std::string asPassed = iWorkcenterCode.isNull() ? std::string() : CStr(iWorkcenterCode);
    // Same as GetWarehouseDetails, with COSTCENTER read as well; an unknown code raises
    // eWorkcenterNotFound.
    return details(*this, "WORKCENTER", iWorkcenterCode,
                   {"WORKCENTERCODE", "WORKCENTERDESCRIPTION", "COSTCENTER", "BISID"},
                   Error(eWorkcenterNotFound, "Corvane.User.GetWorkcenterDetails", "WorkcenterCode Not Found"),
                   "Corvane.User.GetWorkcenterDetails Workcenter: " + asPassed);
}

}  // namespace corvane
