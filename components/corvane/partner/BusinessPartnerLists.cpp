// BusinessPartner: the pick lists, searches by part of a name or by range, the country
// and carrier look-ups, and the paged readers over Omrial's DRecordset.
#include "components/corvane/partner/BusinessPartner.h"

#include "components/corvane/partner/PartnerSql.h"
#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Fields.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using namespace support;

namespace {

// The number of a not-found country: the component-error base.
constexpr int32_t CountryNotFound = static_cast<int32_t>(0x80040000);

}  // namespace

// Serves read-only lists of partners, customers, suppliers, carriers, countries and cost centers,
// and builds paged readers over the DRecordset component for addresses and partners. Most lookups
// pass fixed or helper-built SQL to read() and return its recordset; on failure they vote abort,
// let Err_Raise add their own source name, and rethrow. The two country lookups open their own
// read-committed connection, close it and the recordset before raising a not-found error, and
// return a single string. The paged methods check the caller's sort text against the columns of
// their base query before handing SQL and key column to pagedReader. The remaining full-table
// methods only raise an error that names their paged replacement.
#define CORVANE_BP_LIST(Name, method, sqlText)                           \
    BusinessPartner::RecordsetPtr BusinessPartner::Name()                \
    {                                                                    \
        try {                                                            \
            return read(sqlText);                                        \
        } catch (...) {                                                  \
            MTS_SetAbort();                                              \
            Err_Raise(method);                                           \
            throw;                                                       \
        }                                                                \
    }

// Each expansion defines a parameterless method that returns read() of its SQL, with the quoted
// method name as the error source; the supplier list keeps only partners with a supplier code,
// ordered by id, and carriers come ordered by name.
CORVANE_BP_LIST(GetAllCustomers, "Corvane.BusinessPartner.GetAllCustomers",
                "SELECT BUSINESSPARTNERID, CUSTOMERNAME FROM CUSTOMER")
CORVANE_BP_LIST(GetAllSuppliersFromBP, "Corvane.BusinessPartner.getAllSuppliersFromBP",
                "SELECT BUSINESSPARTNER.BUSINESSPARTNERID, BUSINESSPARTNER.NAME, BUSINESSPARTNER.BISSUPPLIERCODE FROM "
                "BUSINESSPARTNER where not BISSUPPLIERCODE IS NULL ORDER BY BUSINESSPARTNER.BUSINESSPARTNERID")
CORVANE_BP_LIST(GetAllTransportCarriers, "Corvane.BusinessPartner.GetAllTransportCarriers",
                "SELECT CARRIERCODE, CARRIERNAME, URL FROM TRANSPORTCARRIER ORDER BY CARRIERNAME")

#undef CORVANE_BP_LIST

BusinessPartner::RecordsetPtr BusinessPartner::GetCountries(const Variant&)
{
    try {
        // Returns every COUNTRY row as code and name; no ORDER BY is set, so the order is the
        // database's.
        return read("SELECT COUNTRYCODE, COUNTRYNAME FROM COUNTRY");
    } catch (...) {
        // Votes abort, passes this method's name to Err_Raise and rethrows the caught exception;
        // most methods in this file end with the same three steps.
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetCountries");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetBusinessPartnerDetails(int16_t iBPID)
{
    try {
        // The id is an int16_t written as decimal text, so only digits and a minus sign reach the
        // SQL; e.g. 42 gives "...where BUSINESSPARTNERID =42".
        return read("SELECT BUSINESSPARTNER.NAME, BUSINESSPARTNER.BISCUSTOMERCODE, BUSINESSPARTNER.BISSUPPLIERCODE FROM "
                    "BUSINESSPARTNER where BUSINESSPARTNERID =" +
                    std::to_string(iBPID));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnerDetails");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetRemainingBusinessPartners(const Variant& iIDs)
{
    try {
        std::string sql = "SELECT BP.BUSINESSPARTNERID, BP.NAME FROM BUSINESSPARTNER BP";
        // A missing argument lists every partner; otherwise the ids from idList become the list
        // inside NOT IN (...), leaving out exactly those partners.
        if (!iIDs.isMissing())
            sql += " WHERE BP.BUSINESSPARTNERID NOT IN (" + idList(iIDs) + ")";
        return read(sql);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetRemainingBusinessPartners");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetCustomersByPartOfName(const std::string& iNamePart)
{
    try {
        // The matching SQL comes from partnersql::customersByPartOfName; this method only runs it
        // and handles failure, as do the supplier and partner variants below.
        return read(partnersql::customersByPartOfName(iNamePart));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetCustomersByPartOfName");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetSuppliersByPartOfName(const std::string& iNamePart)
{
    try {
        return read(partnersql::suppliersByPartOfName(iNamePart));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetSuppliersByPartOfName");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetBusinessPartnersByPartOfName(const std::string& iNamePart)
{
    try {
        return read(partnersql::partnersByPartOfName(iNamePart));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnersByPartOfName");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetSuppliersByCodeRange(const std::string& iFromCode,
                                                                       const std::string& iToCode)
{
    try {
        return read(partnersql::suppliersByCodeRange(iFromCode, iToCode));
    } catch (...) {
        MTS_SetAbort();
        // The bounds go into the error source, so a failure shows the range asked for, e.g.
        // "Corvane.BusinessPartner.GetSuppliersByCodeRange(A, M)".
        Err_Raise("Corvane.BusinessPartner.GetSuppliersByCodeRange(" + iFromCode + ", " + iToCode + ")");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetSuppliersByNameRange(const std::string& iFromName,
                                                                       const std::string& iToName)
{
    try {
        return read(partnersql::suppliersByNameRange(iFromName, iToName));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetSuppliersByNameRange(" + iFromName + ", " + iToName + ")");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetTransportCarrier(const Variant& iCarrierCode)
{
    try {
        // A missing code falls back to this object's own m_bp.carrier; any other Variant is
        // converted with CStr, and either is quoted by partnersql::quoted before it reaches the
        // WHERE clause.
        std::string code = iCarrierCode.isMissing() ? m_bp.carrier : CStr(iCarrierCode);
        return read("SELECT CARRIERCODE, CARRIERNAME, URL FROM TRANSPORTCARRIER WHERE CARRIERCODE = " +
                    partnersql::quoted(code));
    } catch (...) {
        MTS_SetAbort();
        // Logged with the error's own source and raised again unchanged.
        ErrorRecord current = currentError();
        // No Err_Raise runs here; the log component gets the current error's source and
        // description with this method's name appended, at level 0, and the log object is released
        // before the rethrow.
        ObjectPtr log = Gen_GetComponent("Traxis.Log");
        log->call("LogEntry", current.Source, current.Description + " / Corvane.BusinessPartner.GetTransportCarrier()", 0);
        log.reset();
        throw;
    }
}

std::string BusinessPartner::GetISOCountryCode(const std::string& iCountryCode)
{
    try {
        // Each call opens its own read-committed connection; the recordset and connection are both
        // closed before any not-found error is thrown.
        ConnectionPtr connection = OpenReadCommittedConnection();
        auto rs = Sql_GetReadonlyRecordset(
            "SELECT ISOCODE FROM COUNTRY WHERE COUNTRYCODE=" + partnersql::quoted(Trim(iCountryCode)), connection);
        std::string answer, description;
        if (rs->AtEOF()) {
            description = "Country Code " + iCountryCode + " was not found";
        } else {
            const Variant& iso = rs->GetFields()->Item(std::string_view("ISOCODE"))->Value();
            // A NULL ISOCODE yields an empty string rather than an error, so callers cannot tell a
            // found row with NULL from one holding an empty code.
            answer = iso.isNull() ? std::string() : CStr(iso);
        }
        Sql_CloseRecordset(rs);
        Sql_CloseConnection(connection);
        if (!description.empty())
            throw Error(CountryNotFound, "Corvane.BusinessPartner.GetISOCountryCode", description);
        return answer;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetISOCountryCode");
        throw;
    }
}

std::string BusinessPartner::GetCountryName(const Variant& iCountryCode)
{
    try {
        // Unlike GetISOCountryCode, the code arrives as a Variant and is converted with CStr
        // first; the message uses this converted, untrimmed text.
        std::string code = CStr(iCountryCode);
        ConnectionPtr connection = OpenReadCommittedConnection();
        auto rs = Sql_GetReadonlyRecordset(
            "SELECT COUNTRYNAME FROM COUNTRY WHERE COUNTRYCODE=" + partnersql::quoted(Trim(code)), connection);
        std::string answer, description;
        if (rs->AtEOF()) {
            description = "Country Code " + code + " was not found";
        } else {
            const Variant& name = rs->GetFields()->Item(std::string_view("COUNTRYNAME"))->Value();
            answer = name.isNull() ? std::string() : CStr(name);
        }
        Sql_CloseRecordset(rs);
        Sql_CloseConnection(connection);
        if (!description.empty())
            throw Error(CountryNotFound, "Corvane.BusinessPartner.GetCountryName", description);
        return answer;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetCountryName");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetCostCenters()
{
    try {
        // Only rows flagged COSTCENTER = 1 count; this is the one list in the file that passes
        // false as read's second argument.
        return read("SELECT WORKCENTERCODE, BISID, WORKCENTERDESCRIPTION from WORKCENTER where COSTCENTER = 1", false);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetCostCenters");
        throw;
    }
}

// ---- paged readers -------------------------------------------------------------------

namespace {

// The sort text becomes ORDER BY: it may name only columns that `base` reads.
void checkSortFields(const std::string& sortFields, const char* table, const std::string& base,
                     const std::string& connectionString)
{
    // Blank or whitespace-only sort text skips the check; otherwise CheckColumnList tests it
    // against the column names that `base` yields on this connection, reporting failures under the
    // "sort fields" label.
    if (!Trim(sortFields).empty())
        support::CheckColumnList(sortFields, table, support::Sql_GetColumnNames(base, connectionString), true, false,
                                 "Corvane.BusinessPartner", "sort fields");
}

}  // namespace

// Creates or fetches a DRecordset and opens it on `sql` keyed by `keyField`. Without a page a new
// recordset is created, connected and restored from the persisted state; with a page, the page
// opens its named connection and hands out its own recordset, which must be an object. Either way
// page size and sort fields are set before OpenRS, and a page that reports a jump also switches
// record counting on and jumps to the given page.
BusinessPartner::ObjectPtr BusinessPartner::pagedReader(const ObjectPtr& page, const std::string& state,
                                                        int16_t pageSize, const std::string& sortFields,
                                                        const std::string& sql, const char* keyField)
{
    ObjectPtr recordset;
    if (!page) {
        recordset = CreateObject("Omrial.DRecordset");
        recordset->call("SetConnection", connectionString());
        // The recordset takes its default order when it is given its state, so the
        // caller's sort fields come first; without a page they would otherwise be lost.
        recordset->call("SetDefaultSortFields", sortFields);
        recordset->call("SetState", state);
    } else {
        // On this path the page opens the connection named CorvbaseConnection itself; this
        // object's connection string is not used.
        page->call("OpenDatabaseConnection", "CorvbaseConnection");
        Variant made = page->call("DRecordset");
        // Anything but an object from DRecordset, Nothing included, leads to the standard
        // object-variable-not-set error instead of a call through a null pointer.
        recordset = made.isObject() ? made.asObject() : nullptr;
        if (!recordset)
            raiseStandard(err::ObjectVariableNotSet, "Corvane.BusinessPartner");
    }
    recordset->call("SetPageSize", pageSize);
    // Set on both paths, so a newly created recordset receives the sort fields twice: before
    // SetState and again here.
    recordset->call("SetDefaultSortFields", sortFields);
    if (page) {
        // GetPageJump fills the two by-reference slots with the page number and whether to jump;
        // they start as 0 and false, so a page that writes neither causes no jump.
        Variant jump[] = {Variant(int16_t(0)), Variant(false)};
        page->invoke("GetPageJump", jump);
        if (CBool(jump[1])) {
            recordset->call("SetRecCountON");
            recordset->call("SetPageJump", true, CInt(jump[0]));
        }
    }
    // OpenRS runs last, so the page size, sort and jump settings above all apply to this open.
    recordset->call("OpenRS", sql, keyField);
    return recordset;
}

BusinessPartner::ObjectPtr BusinessPartner::GetAddressData(const ObjectPtr& i_oPage,
                                                           const std::string& i_sPersistedStateInfo,
                                                           int16_t i_iPageSize, const Variant& i_alAddressIDs,
                                                           const std::string& i_sSortTableFieldNames)
{
    try {
        std::string sql = "SELECT * FROM ADDRESS";
        // The sort check runs on the unfiltered SELECT * FROM ADDRESS, before the id filter is
        // added, so any ADDRESS column may be named.
        checkSortFields(i_sSortTableFieldNames, "ADDRESS", sql, connectionString());
        if (!i_alAddressIDs.isMissing())
            sql = AddSqlCondition(sql, "ADDRESSID IN (" + idList(i_alAddressIDs) + ")");
        return pagedReader(i_oPage, i_sPersistedStateInfo, i_iPageSize, i_sSortTableFieldNames, sql, "ADDRESSID");
    } catch (...) {
        // These paged methods raise without MTS_SetAbort, unlike the lists above, so a failure
        // here does not by itself doom the transaction.
        Err_Raise("Corvane.BusinessPartner.GetAddressData");
        throw;
    }
}

namespace {

// A missing Variant becomes an empty string, which pagedPartners receives in place of an id list.
std::string idsOrNone(const Variant& ids) { return ids.isMissing() ? std::string() : BusinessPartner::idList(ids); }

}  // namespace

BusinessPartner::ObjectPtr BusinessPartner::GetBusinessPartnerData(
    const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo, int16_t i_iPageSize,
    bool i_bSkipOneTimeBusinessPartners, bool i_bSkipInternalBusinessPartners, const Variant& i_alBPIDs,
    const std::string& i_sSortTableFieldNames)
{
    try {
        checkSortFields(i_sSortTableFieldNames, "BUSINESSPARTNER", "SELECT * FROM BUSINESSPARTNER", connectionString());
        // pagedPartners adds the id filter and the two skip flags to the base SELECT; the same
        // base text drives the sort check above.
        std::string sql = partnersql::pagedPartners("SELECT * FROM BUSINESSPARTNER", idsOrNone(i_alBPIDs),
                                                    i_bSkipOneTimeBusinessPartners, i_bSkipInternalBusinessPartners);
        return pagedReader(i_oPage, i_sPersistedStateInfo, i_iPageSize, i_sSortTableFieldNames, sql,
                           "BUSINESSPARTNERID");
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnerData");
        throw;
    }
}

BusinessPartner::ObjectPtr BusinessPartner::GetCustomerData(const ObjectPtr& i_oPage,
                                                            const std::string& i_sPersistedStateInfo,
                                                            int16_t i_iPageSize, bool i_bSkipOneTimeBusinessPartners,
                                                            bool i_bSkipInternalBusinessPartners,
                                                            const Variant& i_alBPIDs,
                                                            const std::string& i_sSortTableFieldNames)
{
    try {
        checkSortFields(i_sSortTableFieldNames, "BUSINESSPARTNER", "SELECT * FROM BUSINESSPARTNER", connectionString());
        // The trailing true is the only difference from GetBusinessPartnerData's call; what it
        // selects is decided inside pagedPartners.
        std::string sql = partnersql::pagedPartners("SELECT * FROM BUSINESSPARTNER", idsOrNone(i_alBPIDs),
                                                    i_bSkipOneTimeBusinessPartners, i_bSkipInternalBusinessPartners, true);
        return pagedReader(i_oPage, i_sPersistedStateInfo, i_iPageSize, i_sSortTableFieldNames, sql,
                           "BUSINESSPARTNERID");
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetCustomerData");
        throw;
    }
}

BusinessPartner::ObjectPtr BusinessPartner::GetBusinessPartnersLimited(
    const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo, int16_t i_iPageSize,
    bool i_bSkipOneTimeBusinessPartners, bool i_bSkipInternalBusinessPartners, const Variant& i_alBPIDs,
    const std::string& i_sSortTableFieldNames)
{
    try {
        // Only id and name are read, so the sort text may name only those two columns; sorting by
        // CURRENCYCODE, say, fails the check.
        const std::string base = "SELECT BUSINESSPARTNERID, NAME FROM BUSINESSPARTNER";
        checkSortFields(i_sSortTableFieldNames, "BUSINESSPARTNER", base, connectionString());
        std::string sql = partnersql::pagedPartners(base, idsOrNone(i_alBPIDs), i_bSkipOneTimeBusinessPartners,
                                                    i_bSkipInternalBusinessPartners);
        return pagedReader(i_oPage, i_sPersistedStateInfo, i_iPageSize, i_sSortTableFieldNames, sql,
                           "BUSINESSPARTNERID");
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnersLimited");
        throw;
    }
}

// ---- the full-table lists that refuse ------------------------------------------------

namespace {

// Throws an Error numbered -1 with an empty description and catches it at once, so Err_Raise runs
// with a current error and `message` as its argument; the rethrow then ends the call, as
// [[noreturn]] requires.
[[noreturn]] void refuse(const std::string& message)
{
    try {
        throw Error(-1, "Corvane.BusinessPartner", "");
    } catch (...) {
        Err_Raise(message);
        throw;
    }
}

std::string fullTableScan(const char* function, const char* replacement)
{
    // Joins the old function name and its paged replacement into the refusal text, with a CRLF
    // between the two sentences.
    return std::string("Function ") + function +
           "() is a 'full table scan' function and is not supported anymore.\r\nUse new function " + replacement +
           "() that supports paging (=based on DRecordset component).";
}

}  // namespace

// Each of these full-table methods only raises; none of them touches the database.
void BusinessPartner::GetAllAddresses() { refuse(fullTableScan("GetAllAddresses", "GetAddressData")); }

void BusinessPartner::GetAllCustomersFromBP() { refuse(fullTableScan("GetAllCustomersFromBP", "GetCustomerData")); }

void BusinessPartner::GetAllBusinessPartners()
{
    refuse(fullTableScan("GetAllBusinessPartners", "GetBusinessPartnersLimited"));
}

void BusinessPartner::GetBusinessPartners() { refuse(fullTableScan("GetBusinessPartners", "GetBusinessPartnersLimited")); }

void BusinessPartner::GetBusinessPartnerNames()
{
    // Written out in full rather than through fullTableScan, since it describes two earlier
    // signatures before pointing to GetBusinessPartnersLimited.
    refuse("'Public Function GetBusinessPartnerNames() As Scripting.Dictionary was a 'full table scan' function in "
           "Corvane 2.4 and is not supported anymore. \r\nNew Public Function GetBusinessPartnerNames(ByVal i_oPage As "
           "Omrial.Page, ByVal i_sPersistedStateInfo As String, ByVal i_iPageSize As Integer, ByVal "
           "i_bSkipOneTimeBusinessPartners As Boolean, ByVal i_bSkipInternalBusinessPartners As Boolean, Optional "
           "ByVal i_alBPIDs As Variant) As Omrial.DRecordset is introduced in QX-S 2.5, but is identified as a double "
           "function. \r\nUse new function GetBusinessPartnersLimited() that supports paging (=based on DRecordset "
           "component). This last function replaces the two functions above.\r\n");
}

}  // namespace corvane
