// Product's searches before a product is shown or ordered: by category, by part number
// (count, pick one, list the first n with a more-rows flag), by supplier part number, and
// the manufacturer of a product. Each reader runs one statement on a read-committed
// connection of its own; catalog strings reach SQL only as the numbers they list.
#include <limits>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PagedList.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// The caller's text matched literally anywhere in the description, part number or
// supplier part number.
std::string containsAnyPartText(const std::string& text)
{
    // The text is escaped for LIKE and wrapped in % on both sides, so "AB1" matches "XAB12". The
    // same pattern is tested against three columns, and a match in any one of them is enough.
    std::string pattern = "N'%" + support::Gen_SqlLikeEscape(text) + "%'";
    return "(PRODUCTDESCRIPTION LIKE " + pattern + " OR PARTNUMBER LIKE " + pattern +
           " OR BUYFROMPARTNUMBER LIKE " + pattern + ")";
}

std::string catalogFilter(const std::string& catalogs, const char* column)
{
    // "-1" means every catalog and adds no condition. Any other string becomes an IN list through
    // NumberList, with its own leading AND after the other conditions.
    return catalogs == "-1" ? std::string() : std::string(" AND ") + column + " IN " + NumberList(catalogs);
}

// The first row's `column` as a long, `none` without a row.
int32_t firstLong(const std::string& sql, const char* column, int32_t none)
{
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
    auto rs = cn->Execute(sql);
    // The caller chooses the value for no row, because -1 and 0 mean different things to different
    // callers.
    int32_t value = rs->AtEOF() ? none : platform::CLng(field(*rs, column));
    rs->Close();
    cn.close();
    return value;
}

}  // namespace

platform::ObjectPtr Product::GetProductsByProductCategory(int32_t iCategoryID)
{
    try {
        std::string sql = "SELECT P.PRODUCTID, P.PARTNUMBER, P.PRODUCTDESCRIPTION FROM PRODUCT P "
                          "INNER JOIN PRODUCTSBYCATEGORY C ON P.PRODUCTID = C.PRODUCTID ";
        // A category id of 0 drops the WHERE clause and lists products of all categories. The
        // inner join still leaves out products that are in no category, and it repeats a product
        // linked to several categories once per link.
        if (iCategoryID != 0)
            sql += "WHERE C.CATEGORYID = " + std::to_string(iCategoryID) + " ";
        sql += "ORDER BY P.PRODUCTDESCRIPTION";
        // The result is a disconnected recordset built by Sql_GetDisconnectedRecordset, so it is
        // handed back without a connection held here.
        return support::Sql_GetDisconnectedRecordset(sql, ProductCatalogConnectionString(), true);
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductsByProductCategory");
        throw;
    }
}

std::string Product::getManufacturerID(int32_t iProductID)
{
    // No handler of its own: GetProduct has reported its failure already.
    if (!m_colManufacturerProduct || iProductID != m_lManufacturerProductID) {
        // GetProduct's record is cached in the two members together with its id. Repeated calls
        // for the same product fetch it once, and a call for another id replaces the cache.
        m_colManufacturerProduct = GetProduct(iProductID);
        m_lManufacturerProductID = iProductID;
    }
    auto record = std::dynamic_pointer_cast<platform::Collection>(m_colManufacturerProduct);
    const Variant manufacturer = record->Item(Variant("MANUFACTURERID"));
    // A Null manufacturer becomes an empty string.
    return manufacturer.isNull() ? std::string() : platform::CStr(manufacturer);
}

int32_t Product::getProductIDFromPartNum(const std::string& iPartNum, const std::string& iCatalogString)
{
    try {
        // With TOP 1 and no ORDER BY, the database decides which of several matching products
        // comes back. Disabled products never match, and -1 signals that none did.
        std::string sql = "SELECT DISTINCT TOP 1 PRODUCTSBYCATEGORY.PRODUCTID "
                          " FROM PRODUCTSBYCATEGORY "
                          " INNER JOIN PRODUCT ON PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID "
                          " INNER JOIN PRODUCTCATEGORY ON PRODUCTSBYCATEGORY.CATEGORYID = PRODUCTCATEGORY.CATEGORYID "
                          " INNER JOIN CATALOGNODE ON PRODUCTCATEGORY.CATEGORYID = CATALOGNODE.CATEGORYID "
                          " WHERE " +
                          containsAnyPartText(iPartNum) + "  AND (PRODUCT.DISABLED = 0)" +
                          catalogFilter(iCatalogString, "CATALOGNODE.CATALOGID");
        int32_t id = firstLong(sql, "PRODUCTID", -1);
        support::MTS_SetComplete();
        return id;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getProductIDFromPartNum");
        throw;
    }
}

int32_t Product::countProductIDsFromPartNum(const std::string& iPartNum, const std::string& iCatalogString)
{
    try {
        // COUNT(DISTINCT) counts a product once even when it sits in several categories or catalog
        // nodes. A product reached through no catalog node is not counted.
        std::string sql =
            "SELECT COUNT(DISTINCT dbo.PRODUCTSBYCATEGORY.PRODUCTID) As CNT "
            " FROM dbo.PRODUCTSBYCATEGORY "
            " INNER JOIN dbo.PRODUCT ON dbo.PRODUCTSBYCATEGORY.PRODUCTID = dbo.PRODUCT.PRODUCTID "
            " INNER JOIN dbo.PRODUCTCATEGORY ON dbo.PRODUCTSBYCATEGORY.CATEGORYID = dbo.PRODUCTCATEGORY.CATEGORYID "
            " INNER JOIN dbo.CATALOGNODE ON dbo.PRODUCTCATEGORY.CATEGORYID = dbo.CATALOGNODE.CATEGORYID "
            " WHERE " +
            containsAnyPartText(iPartNum) + "  AND (DISABLED = 0)" +
            catalogFilter(iCatalogString, "dbo.CATALOGNODE.CATALOGID");
        // COUNT always returns a row, so the default of 0 is only a fallback.
        int32_t n = firstLong(sql, "CNT", 0);
        support::MTS_SetComplete();
        return n;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.countProductIDsFromPartNum");
        throw;
    }
}

int32_t Product::countStockProductIDsFromPartNum(const std::string& iPartNum)
{
    try {
        std::string pattern = "N'%" + support::Gen_SqlLikeEscape(iPartNum) + "%'";
        // Searches the PRODUCT table alone. Stock items need no category or catalog node to be
        // counted, and no catalog filter applies.
        std::string sql = "SELECT COUNT(DISTINCT PRODUCTID) As CNT FROM PRODUCT WHERE (PRODUCTDESCRIPTION LIKE " +
                          pattern + " OR  PARTNUMBER LIKE " + pattern + " OR  BUYFROMPARTNUMBER LIKE " + pattern +
                          ") AND DISABLED = 0 AND STOCKITEM = 1";
        int32_t n = firstLong(sql, "CNT", 0);
        support::MTS_SetComplete();
        return n;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.countStockProductIDsFromPartNum");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetCatalogProductsByPartNumber(const std::string& i_sPartNumber,
                                                                              int32_t i_lMaxNumberOfRows,
                                                                              Variant& o_bMoreRowsAvailable,
                                                                              const std::string& i_sCatalogString)
{
    try {
        // The limit plus one becomes the TOP value, so the largest int32 would overflow; it is
        // raised as a standard Overflow before any arithmetic.
        if (i_lMaxNumberOfRows == std::numeric_limits<int32_t>::max())
            platform::raiseStandard(platform::err::Overflow, "Pellion");
        if (i_lMaxNumberOfRows < 0)
            throw platform::Error(platform::err::InvalidProcedureCall, "Pellion",
                                  "The largest number of rows cannot be negative: " + std::to_string(i_lMaxNumberOfRows));
        // One row more than wanted tells whether there are more, without counting them all.
        int32_t n = i_lMaxNumberOfRows + 1;
        // The caller's text is the pattern itself: quoted, not escaped.
        std::string sql = "SELECT DISTINCT TOP " + std::to_string(n) +
                          " PRODUCTSBYCATEGORY.PRODUCTID, PRODUCT.PARTNUMBER, PRODUCT.PRODUCTDESCRIPTION "
                          "FROM PRODUCTSBYCATEGORY "
                          "INNER JOIN PRODUCT ON PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID "
                          "INNER JOIN PRODUCTCATEGORY ON PRODUCTSBYCATEGORY.CATEGORYID = PRODUCTCATEGORY.CATEGORYID "
                          "INNER JOIN CATALOGNODE ON PRODUCTCATEGORY.CATEGORYID = CATALOGNODE.CATEGORYID "
                          "WHERE PARTNUMBER LIKE N'" +
                          support::Gen_SqlQuote(i_sPartNumber) + "' AND PRODUCT.DISABLED = 0" +
                          catalogFilter(i_sCatalogString, "CATALOGNODE.CATALOGID");
        auto result = platform::Dictionary::create();
        int32_t i = 0;
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute(sql);
        for (; !rs->AtEOF(); rs->MoveNext()) {
            ++i;
            // The extra row past the limit is counted but not stored.
            if (i <= i_lMaxNumberOfRows)
                result->Add(Variant(platform::CLng(field(*rs, "PRODUCTID"))),
                            Variant(platform::SafeArray::vector({field(*rs, "PARTNUMBER"), field(*rs, "PRODUCTDESCRIPTION")})));
        }
        rs->Close();
        cn.close();
        // Example: with a limit of 10 and 11 matching rows, the dictionary holds the first 10 and
        // the flag is true. With exactly 10 rows it holds all 10 and the flag is false. A limit of
        // 0 gives an empty dictionary whose flag only tells whether anything matched.
        o_bMoreRowsAvailable = Variant(i > i_lMaxNumberOfRows);
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetCatalogProductsByPartNumber");
        throw;
    }
}

int32_t Product::GetProductIDFromSupplierPartNum(const std::string& iSupplierPartNumber)
{
    try {
        // An exact match on the supplier part number, not a LIKE. Disabled products are not
        // excluded, and -1 comes back when nothing matches.
        int32_t id = firstLong("SELECT TOP 1 PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER=N'" +
                                   support::Gen_SqlQuote(iSupplierPartNumber) + "'",
                               "PRODUCTID", -1);
        support::MTS_SetComplete();
        return id;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductIDFromSupplierPartNum");
        throw;
    }
}

}  // namespace pellion
