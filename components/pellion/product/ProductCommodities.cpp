// Commodities, tax codes and category names: the paged commodity list, the commodity
// delete with the referential checker's consent, and the tax-code readers.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PagedList.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/pellion/product/ProductCodeLists.h"
#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

// Each code goes through quoted() and is joined with commas. An array is walked from lbound to
// ubound inclusive, and any other Variant counts as one code. For example, codes {"A1","B2"} on
// column COMMODITYCODE give COMMODITYCODE IN (<A1 quoted>,<B2 quoted>).
std::string CodeListCondition(const std::string& column, const Variant& codes)
{
    std::string joined;
    // The comma is added only once joined already holds a code, so the first code never gets a
    // leading separator.
    auto add = [&](const Variant& code) { joined += (joined.empty() ? "" : ",") + quoted(platform::CStr(code)); };
    if (codes.isArray()) {
        const platform::SafeArray& array = codes.asArray();
        for (int32_t i = array.lbound(); i <= array.ubound(); ++i)
            add(array.at(i));
    } else {
        add(codes);
    }
    return column + " IN (" + joined + ")";
}

// Builds SELECT * FROM table and narrows it on the key column when codes are given. It checks the
// sort text against the allowed columns, then hands statement, sort text and key column to
// OpenPagedList.
platform::ObjectPtr OpenCodeList(const char* table, const char* key, const support::ColumnNames& columns,
                                 const Variant& page, const std::string& state, int32_t pageSize, const Variant& codes,
                                 const std::string& sortFields, const std::string& source)
{
    std::string sql = std::string("SELECT * FROM ") + table;
    // A missing codes argument lists the whole table; any value passed, even one code, narrows the
    // rows to those codes.
    if (!codes.isMissing())
        sql = AppendCondition(sql, CodeListCondition(key, codes));
    // The sort text becomes ORDER BY: only the table's own columns may be named.
    if (!sortFields.empty())
        support::CheckColumnList(sortFields, table, columns, true, false, source, "sort fields");
    // Only a page argument that holds a non-null object counts as a page to continue from, and
    // then no connection string is handed over. A missing, non-object or null page gets the
    // catalog connection string instead.
    bool withPage = page.isObject() && page.asObject();
    return OpenPagedList(page, state, Variant(pageSize), sortFields, sql, key,
                         withPage ? std::string() : ProductCatalogConnectionString());
}

// Asks the referential checker whether the COMMODITY row keyed by COMMODITYCODE may go. Only on
// its consent does it delete the row on a connection opened with the false flag, counting the
// affected rows.
bool Product::DeleteCommodity(const std::string& iCommodityCode)
{
    try {
        // Keys and values are parallel one-element arrays: the name at each index pairs with the
        // value at the same index.
        Variant keys(platform::SafeArray::vector({Variant("COMMODITYCODE")}));
        Variant values(platform::SafeArray::vector({Variant(iCommodityCode)}));
        platform::ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        Variant check[] = {Variant("Pellion"), Variant("COMMODITY"), keys, values};
        // A refusal is reported only through the false return and the aborted context; no error is
        // raised.
        if (!platform::CBool(checker->invoke("CheckDelete", check))) {
            // Still in use: no error, nothing touched, and the caller's work is doomed.
            support::MTS_SetAbort();
            return false;
        }
        // Execute fills removed with the number of rows the DELETE affected.
        int32_t removed = 0;
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        cn->Execute("DELETE FROM COMMODITY WHERE COMMODITYCODE = " + quoted(iCommodityCode), &removed);
        // The connection is closed before the count is judged, so the not-found error is raised
        // with no connection left open.
        cn.close();
        // Zero rows means no commodity has this code. The error goes to the catch below, which
        // aborts and wraps it like any other failure.
        if (removed == 0)
            throw platform::Error(perr::eCommodityNotFound, "Pellion.Commodity.Delete",
                                  "Commodity " + iCommodityCode + " not present");
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        // Every failure, the not-found error included, dooms the context and passes through
        // Err_Raise with the commodity code as extra text; the bare throw then rethrows the caught
        // exception.
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.DeleteCommodity", Variant("Commoditycode: " + iCommodityCode));
        throw;
    }
}

// Always raises through raiseRetired and never reads the table; GetCommodityData is the paged
// replacement.
void Product::GetAllCommodities()
{
    raiseRetired("Function GetAllCommodities() is a 'full table scan' function and is not supported anymore.\r\n"
                 "Use new function GetCommodityData() that supports paging (=based on DRecordset component).");
}

// The seven COMMODITY columns are the only names the sort text may use. The source string makes a
// rejected sort field report this method.
platform::ObjectPtr Product::GetCommodityData(const Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                              int32_t i_iPageSize, const Variant& i_asCommodityCodes,
                                              const std::string& i_sSortTableFieldNames)
{
    try {
        return OpenCodeList("COMMODITY", "COMMODITYCODE",
                            {"COMMODITYCODE", "DESCRIPTION", "USERID", "PROPERTYGROUPID", "TAXCODE", "CHARGETYPECODE",
                             "BISITEMCODE"},
                            i_oPage, i_sPersistedStateInfo, i_iPageSize, i_asCommodityCodes, i_sSortTableFieldNames,
                            "Pellion.Product.GetCommodityData");
    } catch (...) {
        support::Err_Raise("Pellion.Product.GetCommodityData");
        throw;
    }
}

// Reads the first matching row on a connection opened with the true flag. An unknown category id
// returns an empty string rather than raising.
std::string Product::GetCategoryName(int32_t iCategoryID)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT CATEGORYNAME FROM PRODUCTCATEGORY WHERE CATEGORYID=" + std::to_string(iCategoryID));
        // With no row the name stays empty; with several rows only the first is read.
        std::string name = rs->AtEOF() ? std::string()
                                       : platform::CStr(rs->GetFields()->Item(std::string_view("CATEGORYNAME"))->Value());
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return name;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetCategoryName");
        throw;
    }
}

// Joins COMMODITY to TAXCODES on TAXCODE and returns the commodity's tax code, tax description and
// ledger account as one dictionary built from the read-only recordset.
std::shared_ptr<platform::Dictionary> Product::GetTaxcodeInformation(const std::string& istrCommodityCode)
{
    // Declared outside the try so the catch can pass the connection's error list to Err_Raise. It
    // stays empty when opening the connection fails.
    std::shared_ptr<Connection> connection;
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        connection = cn.get();
        std::shared_ptr<Recordset> rs = support::Sql_GetReadonlyRecordset(
            "SELECT COMMODITY.TAXCODE, TAXCODES.DESCRIPTION, TAXCODES.LEDGERACCOUNT FROM COMMODITY, TAXCODES WHERE "
            "COMMODITY.TAXCODE = TAXCODES.TAXCODE AND COMMODITY.COMMODITYCODE=" +
                quoted(istrCommodityCode),
            cn.get());
        auto information = support::Sql_GetRecordAsDictionary(rs);
        support::Sql_CloseRecordset(rs);
        cn.close();
        support::MTS_SetComplete();
        return information;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Product.GetTaxcodeInformation", Variant(support::Err_GetConnectionErrors(connection)));
        throw;
    }
}

// Sql_GetRecordsAsDictionary is given the connection string and opens its own connection. The
// whole TAXCODES table is read, code and description only.
std::shared_ptr<platform::Dictionary> Product::GetAllTaxCodes()
{
    try {
        auto codes = support::Sql_GetRecordsAsDictionary(ProductCatalogConnectionString(),
                                                         "SELECT TAXCODE, DESCRIPTION FROM TAXCODES");
        support::MTS_SetComplete();
        return codes;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Product.GetAllTaxCodes");
        throw;
    }
}

}  // namespace pellion
