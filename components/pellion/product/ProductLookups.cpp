// Product's look-ups: small read-only questions about products, each on a read-committed
// connection of its own. Numbers, flags and id lists the caller passes reach SQL only as
// numbers; texts only as N'...' literals.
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
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// The ids of an array (or one value) as decimal numbers joined by `separator`.
std::string idList(const Variant& ids, const char* separator)
{
    // Anything that is not an array raises TypeMismatch, so a single id must come wrapped in an
    // array. Every element goes through number(). For example, {3,17} with "," gives "3,17", and
    // an empty array gives an empty string.
    if (!ids.isArray())
        platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
    const platform::SafeArray& array = ids.asArray();
    std::string joined;
    for (int32_t i = array.lbound(); i <= array.ubound(); ++i)
        joined += (joined.empty() ? "" : separator) + number(array.at(i));
    return joined;
}

// Two-element array used as the dictionary value when a second column is asked for.
Variant pair(const Variant& a, const Variant& b) { return Variant(platform::SafeArray::vector({a, b})); }

// Runs `sql` on a read-committed connection and hands each row to `row`.
template <class F>
void eachRow(const std::string& sql, F&& row)
{
    // Each call opens its own connection with the true flag. It steps forward with MoveNext until
    // AtEOF and passes the recordset on its current row to the callback. The recordset and
    // connection are closed only after the last row.
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
    auto rs = cn->Execute(sql);
    for (; !rs->AtEOF(); rs->MoveNext())
        row(*rs);
    rs->Close();
    cn.close();
}

std::shared_ptr<platform::Dictionary> productDictionary(const std::string& sql, const char* valueColumn,
                                                        const char* secondColumn = nullptr)
{
    // Keys are PRODUCTID converted to a Long. The value is the one column, or a pair of both
    // columns when secondColumn is given.
    auto result = platform::Dictionary::create();
    eachRow(sql, [&](Recordset& rs) {
        Variant key(platform::CLng(field(rs, "PRODUCTID")));
        result->Add(key, secondColumn ? pair(field(rs, valueColumn), field(rs, secondColumn)) : field(rs, valueColumn));
    });
    return result;
}

// Counts distinct enabled products reached through their category and a catalog node whose
// description, part number or buy-from part number equals the text exactly. Callers append further
// AND clauses after the DISABLED filter.
std::string countStatement(const std::string& text)
{
    return "SELECT COUNT(DISTINCT dbo.PRODUCTSBYCATEGORY.PRODUCTID) As CNT "
           " FROM dbo.PRODUCTSBYCATEGORY "
           " INNER JOIN dbo.PRODUCT ON dbo.PRODUCTSBYCATEGORY.PRODUCTID = dbo.PRODUCT.PRODUCTID "
           " INNER JOIN dbo.PRODUCTCATEGORY ON dbo.PRODUCTSBYCATEGORY.CATEGORYID = dbo.PRODUCTCATEGORY.CATEGORYID "
           " INNER JOIN dbo.CATALOGNODE ON dbo.PRODUCTCATEGORY.CATEGORYID = dbo.CATALOGNODE.CATEGORYID "
           " WHERE (PRODUCTDESCRIPTION =" +
           quoted(text) + " OR PARTNUMBER =" + quoted(text) + " OR BUYFROMPARTNUMBER =" + quoted(text) +
           ")  AND (DISABLED = 0)";
}

// COUNT yields a single row, so n is its CNT; if no row came back, n stays 0.
int32_t count(const std::string& sql)
{
    int32_t n = 0;
    eachRow(sql, [&](Recordset& rs) { n = platform::CLng(field(rs, "CNT")); });
    return n;
}

}  // namespace

// A NULL description comes back as an empty string, and a missing product raises
// eProductIdNotFound.
std::string Product::GetProductDescription(int32_t i_lProductID)
{
    try {
        bool found = false;
        std::string description;
        eachRow("SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE PRODUCTID = '" + std::to_string(i_lProductID) + "'",
                [&](Recordset& rs) {
                    found = true;
                    description = support::Gen_NullToString(field(rs, "PRODUCTDESCRIPTION"));
                });
        if (!found) {
            // Refused here, unwrapped and unlogged.
            support::MTS_SetAbort();
            throw platform::Error(perr::eProductIdNotFound, "Pellion.Product.GetProductDescription", "Productid Not found");
        }
        support::MTS_SetComplete();
        return description;
    } catch (const platform::Error& e) {
        // Only the not-found error raised just above matches both number and source and is
        // rethrown as it stands. Any other platform error is wrapped through Err_Raise.
        if (e.number() == perr::eProductIdNotFound && e.source() == "Pellion.Product.GetProductDescription")
            throw;
        support::MTS_SetAbort();
        support::Err_Raise(e, "Pellion.Product.GetProductDescription");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductDescription");
        throw;
    }
}

// A stock flag of 2 means no STOCKITEM filter, and any other value filters on it. Each later
// clause opens with WHERE or AND depending on whether a clause came before. For example, stock 2,
// supplier 5 and no commodity give ... FROM PRODUCT WHERE BUSINESSPARTNERID = 5.
std::shared_ptr<platform::Dictionary> Product::GetProductsByCriteria(int32_t i_nStockItem, const Variant& i_lSupplierID,
                                                                     const Variant& i_lCommodityCode)
{
    try {
        bool allStock = i_nStockItem == 2;
        std::string sql = "SELECT PRODUCTID,PRODUCTDESCRIPTION,PARTNUMBER FROM PRODUCT";
        if (!allStock)
            sql += " WHERE STOCKITEM = " + std::to_string(i_nStockItem);
        bool supplier = !i_lSupplierID.isMissing();
        if (supplier)
            sql += std::string(allStock ? " WHERE" : " AND") + " BUSINESSPARTNERID = " + number(i_lSupplierID);
        // The commodity clause opens with WHERE only when there is neither a stock filter nor a
        // supplier clause before it.
        if (!i_lCommodityCode.isMissing())
            sql += std::string(!supplier && allStock ? " WHERE" : " AND") + " COMMODITYCODE = " +
                   quoted(platform::CStr(i_lCommodityCode));
        // Each product maps to the pair (description, part number).
        auto result = productDictionary(sql, "PRODUCTDESCRIPTION", "PARTNUMBER");
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductsByCriteria");
        throw;
    }
}

// Products whose main buyer is this user come first. Products listing the user in PRODUCTBUYER are
// then added; where both apply, the first entry stays.
std::shared_ptr<platform::Dictionary> Product::GetProductsByBuyer(const std::string& i_sBuyerId)
{
    try {
        auto result = productDictionary("SELECT PRODUCTID, PARTNUMBER FROM PRODUCT WHERE USERID =" + quoted(i_sBuyerId),
                                        "PARTNUMBER");
        eachRow("SELECT DISTINCT P.PRODUCTID, P.PARTNUMBER FROM PRODUCT P, PRODUCTBUYER PB WHERE PB.USERID =" +
                    quoted(i_sBuyerId) + " and PB.PRODUCTID = P.PRODUCTID",
                [&](Recordset& rs) {
                    Variant key(platform::CLng(field(rs, "PRODUCTID")));
                    // The Exists check keeps one part number per product and keeps Add from
                    // meeting a key already present.
                    if (!result->Exists(key))
                        result->Add(key, field(rs, "PARTNUMBER"));
                });
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductByBuyer");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetProductsByPartNumber(const std::string& i_sPartNumber)
{
    try {
        auto result = productDictionary(
            "SELECT PRODUCTID, PRODUCTDESCRIPTION FROM PRODUCT WHERE PARTNUMBER = " + quoted(i_sPartNumber),
            "PRODUCTDESCRIPTION");
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductsByPartNumber");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetProductsBySupplier(const std::string& iSupplierID)
{
    try {
        // The supplier text goes through number(), so it reaches SQL only as a number. Each
        // product maps to (part number, buy-from part number).
        auto result = productDictionary("SELECT PRODUCTID, PARTNUMBER, BUYFROMPARTNUMBER FROM PRODUCT WHERE "
                                        "BUSINESSPARTNERID = " +
                                            number(Variant(iSupplierID)),
                                        "PARTNUMBER", "BUYFROMPARTNUMBER");
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductsBySupplier");
        throw;
    }
}

// Products with a NULL MULTIPLEBUYER, or with a value other than 0, 1 or -1, are left out. A value
// of 0 gives the product's own USERID. A value of 1 or -1 gives the first PRODUCTBUYER user, and
// the product is left out if no such row exists.
std::shared_ptr<platform::Dictionary> Product::GetBuyersForProducts(const Variant& i_aProductList)
{
    try {
        struct Row {
            int32_t id;
            Variant buyer, multiple;
        };
        // The rows are gathered first so the outer connection is closed before each inner eachRow
        // opens another.
        std::vector<Row> rows;
        eachRow("SELECT PRODUCTID,USERID,MULTIPLEBUYER FROM PRODUCT WHERE PRODUCTID IN (" + idList(i_aProductList, ",") + ")",
                [&](Recordset& rs) {
                    rows.push_back({platform::CLng(field(rs, "PRODUCTID")), field(rs, "USERID"), field(rs, "MULTIPLEBUYER")});
                });
        auto result = platform::Dictionary::create();
        for (const Row& row : rows) {
            if (row.multiple.isNull())
                continue;
            int32_t multiple = platform::CLng(row.multiple);
            Variant key(row.id);
            if (multiple == 0) {
                // A NULL buyer comes back as an empty string.
                result->Add(key, Variant(support::Gen_NullToString(row.buyer)));
            } else if (multiple == 1 || multiple == -1) {  // a bit reads back as 1 or True
                // One text per product: the first of its buyers.
                eachRow("SELECT PRODUCTID,USERID FROM PRODUCTBUYER WHERE PRODUCTID = " + std::to_string(row.id),
                        [&](Recordset& rs) {
                            // Only the first PRODUCTBUYER row becomes the answer; the others are
                            // passed over.
                            if (!result->Exists(key))
                                result->Add(key, Variant(support::Gen_NullToString(field(rs, "USERID"))));
                        });
            }
        }
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getBuyersForProducts");
        throw;
    }
}

// A missing list returns every product's part number. A list that is given must be an array, since
// idList refuses anything else.
std::shared_ptr<platform::Dictionary> Product::GetPartNumbersForProducts(const Variant& i_aProductIDs)
{
    try {
        std::string sql = "SELECT PRODUCTID,PARTNUMBER FROM PRODUCT";
        if (!i_aProductIDs.isMissing())
            sql += " WHERE PRODUCTID IN (" + idList(i_aProductIDs, ", ") + ")";
        auto result = productDictionary(sql, "PARTNUMBER");
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetPartNumbersForProducts");
        throw;
    }
}

// A flag that is missing or -1 drops its filter. The result is -1 when no product has the part
// number. For example, part X with stock flag 1 and disabled flag -1 adds only AND STOCKITEM = 1.
int32_t Product::GetProductIdFromPartNumSource(const std::string& i_sPartNumber, const Variant& i_lStockItemFlag,
                                               const Variant& i_lDisabledFlag)
{
    try {
        std::string sql = "SELECT TOP 1 PRODUCTID FROM PRODUCT WHERE PARTNUMBER = " + quoted(i_sPartNumber);
        if (!i_lStockItemFlag.isMissing() && platform::CLng(i_lStockItemFlag) != -1)
            sql += " AND STOCKITEM = " + number(i_lStockItemFlag);
        if (!i_lDisabledFlag.isMissing() && platform::CLng(i_lDisabledFlag) != -1)
            sql += " AND DISABLED = " + number(i_lDisabledFlag);
        int32_t id = -1;
        eachRow(sql, [&](Recordset& rs) {
            // The id == -1 check keeps the first row's id.
            if (id == -1)
                id = platform::CLng(field(rs, "PRODUCTID"));
        });
        support::MTS_SetComplete();
        return id;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductIdFromPartNumSource");
        throw;
    }
}

// Returns a disconnected recordset holding every ALTERNATIVEPRODUCTS column plus the alternative
// product's image file names and description.
platform::ObjectPtr Product::GetAlternativeProducts(int32_t i_lProductID, const Variant& i_lStockItemFlag)
{
    try {
        std::string sql =
            "SELECT ALTERNATIVEPRODUCTS.*, PRODUCT.IMAGEFILENAME, PRODUCT.TECHNICALIMAGE, PRODUCT.PRODUCTDESCRIPTION "
            "FROM ALTERNATIVEPRODUCTS INNER JOIN PRODUCT ON ALTERNATIVEPRODUCTS.ALTERNATIVEPRODUCT = PRODUCT.PRODUCTID "
            "WHERE ALTERNATIVEPRODUCTS.ORIGINALPRODUCT = " +
            std::to_string(i_lProductID);
        if (!i_lStockItemFlag.isMissing() && platform::CLng(i_lStockItemFlag) != -1)
            sql += " AND PRODUCT.STOCKITEM = " + number(i_lStockItemFlag);
        auto rs = support::Sql_GetDisconnectedRecordset(sql, ProductCatalogConnectionString(), true);
        support::MTS_SetComplete();
        return rs;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetAlternativeProducts");
        throw;
    }
}

// An unknown commodity raises eCommodityNotFound, which the catch lets through unwrapped. A NULL
// code comes back as an empty string.
std::string Product::GetBisItemCode(const std::string& i_lCommodity)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        auto rs = cn->Execute("SELECT BISITEMCODE FROM COMMODITY WHERE COMMODITYCODE = " + quoted(i_lCommodity));
        if (rs->AtEOF()) {
            support::MTS_SetAbort();
            throw platform::Error(perr::eCommodityNotFound, "Pellion.Product.GetBisItemCode", "CommodityCode is Not found");
        }
        std::string code = support::Gen_NullToString(field(*rs, "BISITEMCODE"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return code;
    } catch (const platform::Error& e) {
        // Only the not-found error raised above is rethrown as it stands; any other platform error
        // is wrapped.
        if (e.number() == perr::eCommodityNotFound && e.source() == "Pellion.Product.GetBisItemCode")
            throw;
        support::MTS_SetAbort();
        support::Err_Raise(e, "Pellion.Product.GetBisItemCode");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetBisItemCode");
        throw;
    }
}

// A catalog string of "-1" leaves the catalog unfiltered. Any other string is turned into the IN
// list by NumberList.
int32_t Product::countProductIDsFromGivenPartNumOnly(const std::string& iPartNum, const std::string& iCatalogString)
{
    try {
        std::string sql = countStatement(iPartNum);
        if (iCatalogString != "-1")
            sql += " AND dbo.CATALOGNODE.CATALOGID IN " + NumberList(iCatalogString);
        int32_t n = count(sql);
        support::MTS_SetComplete();
        return n;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.countProductIDsFromGivenPartNumOnly");
        throw;
    }
}

// The catalog and node filters are independent, and each is dropped by its own "-1".
int32_t Product::CountProductIDsForGivenCatalogNodes(const std::string& iPartNum, const std::string& iCatalogString,
                                                     const std::string& iCatNodeString)
{
    try {
        std::string sql = countStatement(iPartNum);
        if (iCatalogString != "-1")
            sql += " AND dbo.CATALOGNODE.CATALOGID IN " + NumberList(iCatalogString);
        if (iCatNodeString != "-1")
            sql += " AND dbo.CATALOGNODE.NODEID IN " + NumberList(iCatNodeString);
        int32_t n = count(sql);
        support::MTS_SetComplete();
        return n;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.countProductIDsForGivenCatalogNodes");
        throw;
    }
}

}  // namespace pellion
