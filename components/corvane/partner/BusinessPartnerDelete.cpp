// BusinessPartner: deleting partners, addresses and customer rows with the referential
// checker's consent, and the answers this class gives the checker (IReferentialIntegrity).
#include "components/corvane/partner/BusinessPartner.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using namespace support;

namespace {

struct DeleteTarget {
    const char* table;
    const char* keyColumn;
    const char* statement;
};

// Returns the partner target for 0 and the address target for 1, and treats every other value as
// the customer row. deleteRow passes the DeleteKind cast to int, so the kinds' values must line up
// with these cases. Customer rows are keyed by BUSINESSPARTNERID, not by a column of their own.
DeleteTarget targetOf(int kind)
{
    switch (kind) {
    case 0: return {"BUSINESSPARTNER", "BUSINESSPARTNERID", "DELETE FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID="};
    case 1: return {"ADDRESS", "ADDRESSID", "DELETE FROM ADDRESS WHERE ADDRESSID="};
    default: return {"CUSTOMER", "BUSINESSPARTNERID", "DELETE FROM CUSTOMER WHERE BUSINESSPARTNERID="};
    }
}

// Used in catch blocks so that a failing close cannot replace the exception that is about to be
// rethrown. If the close throws, the pointer is simply dropped.
void closeQuietly(BusinessPartner::ConnectionPtr& connection) noexcept
{
    try {
        Sql_CloseConnection(connection);
    } catch (...) {
        connection.reset();
    }
}

}  // namespace

// Reached when the DELETE matched no row. The partner case uses the class's own error code.
// Address and customer use InvalidProcedureCall and put the id in the text; id 7 on an address
// gives "Address 7 not present".
void BusinessPartner::raiseNotPresent(DeleteKind kind, int32_t id)
{
    switch (kind) {
    case DeleteKind::Partner:
        throw Error(BPErrBusinessPartnerNotFound, "Corvane.BusinessPartner.Delete", "BusinessPartner not present");
    case DeleteKind::Address:
        throw Error(err::InvalidProcedureCall, "Corvane.BusinessPartner.AddressDelete",
                    "Address " + std::to_string(id) + " not present");
    case DeleteKind::Customer:
        throw Error(err::InvalidProcedureCall, "Corvane.BusinessPartner.CustomerDelete",
                    "Customer " + std::to_string(id) + " not present");
    }
}

// Refusal by the checker or the link clean-up is no error: False and an abort vote.
// Failures throw to the caller, whose handler decides how they are reported.
bool BusinessPartner::deleteRow(DeleteKind kind, int32_t id)
{
    // Table name for the checker and the link clean-up, key column for the checker's names array,
    // and the statement prefix that the id is appended to.
    DeleteTarget target = targetOf(static_cast<int>(kind));
    // The checker takes key columns and values as parallel arrays, here one element each, e.g.
    // names {"ADDRESSID"} and values {7}.
    Variant names(SafeArray::vector({Variant(target.keyColumn)}));
    Variant values(SafeArray::vector({Variant(id)}));
    ConnectionPtr connection;
    try {
        ObjectPtr checker = Gen_GetComponent("Traxis.ReferentialChecker");
        Variant checkArgs[] = {Variant("Corvane"), Variant(target.table), names, values};
        // Consent is asked before anything changes, so a False answer skips the notification, the
        // link clean-up and the delete.
        if (!CBool(checker->invoke("CheckDelete", checkArgs))) {
            MTS_SetAbort();
            return false;
        }
        Variant notifyArgs[] = {Variant(target.table), names, values};
        checker->invoke("NotifyDelete", notifyArgs);
        checker.reset();
        // The link rows are removed first, on a connection of their own. The row itself is deleted
        // afterwards on a second connection.
        if (!beforeDeleteLinks(target.table, id)) {
            MTS_SetAbort();
            return false;
        }
        connection = OpenConnection();
        int32_t affected = 0;
        connection->Execute(target.statement + std::to_string(id), &affected, 1 /* adCmdText */);
        // Throws inside the try, so the catch below closes the connection and rethrows to the
        // public wrapper.
        if (affected == 0)
            raiseNotPresent(kind, id);
        Sql_CloseConnection(connection);
        // The commit vote comes only after the close succeeded; a close failure goes to the catch
        // instead.
        MTS_SetComplete();
        return true;
    } catch (...) {
        closeQuietly(connection);
        throw;
    }
}

// Unlike AddressDelete and CustomerDelete, a failure here votes abort, goes through Err_Raise with
// this method's name and is rethrown to the caller.
bool BusinessPartner::Delete(int32_t iBPID)
{
    try {
        return deleteRow(DeleteKind::Partner, iBPID);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.Delete");
        throw;
    }
}

// Callers take False as "not deleted", so a failure answers False; it is logged, so the
// reason is not lost.
bool BusinessPartner::AddressDelete(int32_t iAddressID)
{
    try {
        return deleteRow(DeleteKind::Address, iAddressID);
    } catch (...) {
        MTS_SetAbort();
        Err_LogError("Corvane.BusinessPartner.AddressDelete");
        return false;
    }
}

// Behaves as AddressDelete. The link clean-up runs no statement for the CUSTOMER table.
bool BusinessPartner::CustomerDelete(int32_t iBPID)
{
    try {
        return deleteRow(DeleteKind::Customer, iBPID);
    } catch (...) {
        MTS_SetAbort();
        Err_LogError("Corvane.BusinessPartner.CustomerDelete");
        return false;
    }
}

// For a partner it removes all of that partner's address links; for an address it removes all
// links to that address. Any other table runs no statement, but a connection is still opened and
// closed. A failure votes abort, goes through Err_Raise and is rethrown.
bool BusinessPartner::beforeDeleteLinks(const std::string& table, int32_t id)
{
    ConnectionPtr connection;
    try {
        connection = OpenConnection();
        if (table == "BUSINESSPARTNER")
            connection->Execute("DELETE FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID=" + std::to_string(id));
        else if (table == "ADDRESS")
            connection->Execute("DELETE FROM BUSINESSPARTNERADDRESS WHERE ADDRESSID=" + std::to_string(id));
        Sql_CloseConnection(connection);
        return true;
    } catch (...) {
        closeQuietly(connection);
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.BeforeDelete()");
        throw;
    }
}

// Walks the keys from lbound to ubound and reads each value at the same index, so both arrays must
// share bounds. The answer comes from the first key that names a known column. Unknown keys are
// skipped, and if none is known the answer is true.
bool BusinessPartner::Exists(const std::string& iOrigin, const Variant& iKeys, const Variant& iValues)
{
    try {
        const SafeArray& keys = iKeys.asArray();
        const SafeArray& values = iValues.asArray();
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i) {
            // Keys are compared upper-cased, so "addressid" matches. A null value becomes empty
            // text.
            std::string key = UCase(CStr(keys.at(i)));
            const Variant& raw = values.at(i);
            std::string text = raw.isNull() ? std::string() : CStr(raw);
            std::string sql;
            if (key == "ADDRESSID" || key == "BUSINESSPARTNERID") {
                // No id, no row: a blank key exists nowhere.
                if (Trim(text).empty())
                    return false;
                // CLng converts the raw value, so an id given as text also works. An origin of
                // CUSTOMER checks the CUSTOMER table instead of BUSINESSPARTNER.
                std::string id = std::to_string(CLng(raw));
                if (key == "ADDRESSID")
                    sql = "SELECT ADDRESSID FROM ADDRESS WHERE ADDRESSID = " + id;
                else if (iOrigin == "CUSTOMER")
                    sql = "SELECT BUSINESSPARTNERID FROM CUSTOMER WHERE BUSINESSPARTNERID = " + id;
                else
                    sql = "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = " + id;
            } else if (key == "CARRIERCODE") {
                // Code values are escaped with Gen_SqlQuote inside an N'' literal.
                sql = "SELECT CARRIERCODE FROM TRANSPORTCARRIER WHERE CARRIERCODE = N'" + Gen_SqlQuote(text) + "'";
            } else if (key == "COUNTRYCODE") {
                sql = "SELECT COUNTRYCODE FROM COUNTRY WHERE COUNTRYCODE = N'" + Gen_SqlQuote(text) + "'";
            } else {
                continue;
            }
            return Sql_RecordExists(sql, connectionString(), true);
        }
        return true;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.IReferentialIntegrity_Exists()");
        throw;
    }
}

// Answers true for any table and keys after calling Release. The link rows are removed by
// beforeDeleteLinks within deleteRow.
bool BusinessPartner::BeforeDelete(const std::string&, const Variant&, const Variant&)
{
    Release();
    return true;
}

}  // namespace corvane
