// Manufacturers and the product look-ups around ordering: the highest product id, the
// paged manufacturer list and its insert, whether a product may be ordered from a user's
// catalogs, a product's GTIN, and chosen columns of one product by id or GTIN.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/pellion/product/ProductCodeLists.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Utilities.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// The thread's encoder for date literals, made on first use.
support::Utilities& encoder()
{
    // One instance per thread, so concurrent calls never share its state; it lives until its
    // thread ends and is reused by every later call on that thread.
    thread_local support::Utilities utilities;
    return utilities;
}

}  // namespace

// The single row ordered by PRODUCTID descending holds the largest id; for example, ids 3, 17 and
// 9 give 17. The connection is opened with the flag true, as every look-up in these files does,
// while the writers pass false.
int32_t Product::GetMaxProductId()
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT TOP 1 PRODUCTID FROM PRODUCT ORDER BY PRODUCTID DESC");
        // An empty table has no row to read: the read fails.
        int32_t id = platform::CLng(field(*rs, "PRODUCTID"));
        rs->Close();
        cn.close();
        return id;
    } catch (...) {
        // Err_Raise reports the failure under this source, and the bare throw then rethrows the
        // caught exception if Err_Raise returns.
        support::Err_Raise("Pellion.Product.GetMaxProductId");
        throw;
    }
}

void Product::GetAllManufacturers()
{
    // Always raises and reads no rows; the message points callers to the paged
    // GetManufacturerData.
    raiseRetired("Function GetAllManufacturers() is a 'full table scan' function and is not supported anymore.\r\n"
                 "Use new function GetManufacturerData() that supports paging (=based on DRecordset component).");
}

platform::ObjectPtr Product::GetManufacturerData(const Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                                 int32_t i_iPageSize, const Variant& i_alManufacturerIDs,
                                                 const std::string& i_sSortTableFieldNames)
{
    try {
        // The requested page, the state the caller kept between pages, the page size, an optional
        // list of ids and the sort fields all go to OpenCodeList. It reads MANUFACTURER keyed by
        // MANUFACTURERID and returns only the id and name columns.
        return OpenCodeList("MANUFACTURER", "MANUFACTURERID", {"MANUFACTURERID", "MANUFACTURERNAME"}, i_oPage,
                            i_sPersistedStateInfo, i_iPageSize, i_alManufacturerIDs, i_sSortTableFieldNames,
                            "Pellion.Product.GetManufacturerData");
    } catch (...) {
        support::Err_Raise("Pellion.Product.GetManufacturerData");
        throw;
    }
}

void Product::InsertManufacturer(const std::string& iManufacturerCode, const std::string& iManufacturerName)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        // Both values are placed in the statement through quoted(). No check for an existing code
        // is made here, so whether a duplicate is accepted is left to the database.
        cn->Execute("INSERT INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) VALUES(" + quoted(iManufacturerCode) +
                    ", " + quoted(iManufacturerName) + ")");
        cn.close();
        // The vote to complete comes only after the insert and the close. The catch votes
        // MTS_SetAbort before reporting, so a failed insert never votes to commit.
        support::MTS_SetComplete();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Manufacturer.InsertManufacturer");
        throw;
    }
}

bool Product::ValidateProductAgainstUserCatalogs(const std::string& i_sProductID, const Variant& i_aCatalogIDs)
{
    try {
        const platform::SafeArray& catalogs = i_aCatalogIDs.asArray();
        // Only the first element is tested. An array whose first slot is Empty returns false
        // before any connection is opened or any SQL is built.
        if (catalogs.at(0).isEmpty())
            return false;  // no catalog: nothing to read, no vote
        // The ids reach SQL only as the numbers they are.
        std::string sql = "SELECT DISTINCT P.PRODUCTID FROM PRODUCT P, PRODUCTSBYCATEGORY PBC, CATALOGNODE CN "
                          "WHERE P.PRODUCTID = " +
                          std::to_string(platform::CLng(Variant(i_sProductID))) +
                          " AND (P.PRODUCTEFFECTIVITYDATE <= " + encoder().SQLEncodeDate(Variant(platform::Today())) +
                          " OR P.PRODUCTEFFECTIVITYDATE IS NULL) AND P.DISABLED = 0 AND PBC.PRODUCTID = P.PRODUCTID "
                          "AND CN.CATEGORYID = PBC.CATEGORYID AND (";
        // Builds one OR term per element, from lbound to ubound, and the first term gets no
        // leading OR. For example, catalogs {4, 7} give "(CN.CATALOGID = 4 OR CN.CATALOGID = 7)".
        // An element that CLng cannot convert fails here and goes to the catch.
        for (int32_t i = catalogs.lbound(); i <= catalogs.ubound(); ++i)
            sql += std::string(i == catalogs.lbound() ? "" : " OR ") + "CN.CATALOGID = " +
                   std::to_string(platform::CLng(catalogs.at(i)));
        sql += ")";
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = support::Sql_GetReadonlyRecordset(sql, cn.get());
        // The product is orderable when at least one row passes every condition: it is not
        // disabled, it is effective by today or has no effectivity date, and one of its categories
        // sits under a node of a listed catalog.
        bool orderable = !rs->AtEOF();
        support::Sql_CloseRecordset(rs);
        cn.close();
        support::MTS_SetComplete();
        return orderable;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.ValidateProductAgainstUserCatalogs");
        throw;
    }
}

std::string Product::GetGTIN(int32_t i_lProductID)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT GTIN FROM PRODUCT WHERE PRODUCTID =" + std::to_string(i_lProductID));
        // A missing product is raised with eProductIdNotFound. The recordset and connection are
        // closed first, because the throw skips the normal closing steps further down.
        if (rs->AtEOF()) {
            // Raised to the caller as it is: not wrapped, not logged.
            support::MTS_SetAbort();
            rs->Close();
            cn.close();
            throw platform::Error(perr::eProductIdNotFound, "Pellion.Product.GetGTIN", "ProductId not Found");
        }
        // The column is read through Gen_NullToString rather than converted directly, so a Null
        // GTIN is handled by that helper.
        std::string gtin = support::Gen_NullToString(field(*rs, "GTIN"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return gtin;
    } catch (const platform::Error& e) {
        // Only the error raised above, matched by both number and source, passes through
        // unchanged. Any other platform::Error is handed with its details to Err_Raise under this
        // method's source.
        if (e.number() == perr::eProductIdNotFound && e.source() == "Pellion.Product.GetGTIN")
            throw;
        support::MTS_SetAbort();
        support::Err_Raise(e, "Pellion.Product.getGTIN");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getGTIN");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetProductFields(const Variant& i_aProductFieldNames,
                                                                int32_t i_lProductID, const std::string& i_sGTIN)
{
    try {
        // -1 is the "no id" marker. With an empty GTIN as well there is nothing to look up, so the
        // call fails before a connection is opened.
        if (i_lProductID == -1 && i_sGTIN.empty())
            throw platform::Error(static_cast<int32_t>(0x80040000), "GetProductFields",
                                  "Both optional arguments cannot be empty - you should pass i_lProductId or i_sGTIN");
        // An id wins over a GTIN given with it.
        std::string sql = i_lProductID != -1 ? "SELECT * FROM PRODUCT WHERE PRODUCTID = " + std::to_string(i_lProductID)
                                             : "SELECT * FROM PRODUCT WHERE GTIN = " + quoted(i_sGTIN);
        // The dictionary exists before the query runs, so a product that matches no row returns it
        // empty instead of raising.
        auto result = platform::Dictionary::create();
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute(sql);
        if (!rs->AtEOF()) {
            const platform::SafeArray& names = i_aProductFieldNames.asArray();
            // Each requested name becomes a key, in the order given, holding that column of the
            // first matching row. A Null value is stored as the empty string; for example, a GTIN
            // of Null gives "GTIN" → "".
            for (int32_t i = names.lbound(); i <= names.ubound(); ++i) {
                std::string name = platform::CStr(names.at(i));
                const Variant& value = rs->GetFields()->Item(std::string_view(name))->Value();
                result->Add(Variant(name), value.isNull() ? Variant(std::string()) : value);
            }
        }
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getProductFields");
        throw;
    }
}

}  // namespace pellion
