// CatalogQuery: the catalog lists and product readers of the buyer pages. The statements are
// the pages' long-standing SQL Server texts; values enter them only through the encoders,
// and the two pieces callers name themselves (catalog ids, a search column) are checked
// before they reach a statement.
#include "components/omrial/CatalogQuery.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "components/omrial/DRecordset.h"
#include "components/omrial/Page.h"
#include "components/omrial/ReplaceAll.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Utilities.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace omrial {

using platform::trimBlanks;
using platform::Variant;
using namespace platform::ado;

namespace {

// Used as the source of every error raised here and as the prefix of each method label.
constexpr std::string_view kClass = "Omrial.CatalogQuery";

// Example: "GetUtilObj" gives "Omrial.CatalogQuery.GetUtilObj".
std::string method(std::string_view name) { return std::string(kClass) + "." + std::string(name); }

// Raises InvalidProcedureCall with the class as the source. Being noreturn, its callers need no
// value after the call.
[[noreturn]] void refuse(const std::string& what)
{
    throw platform::Error(platform::err::InvalidProcedureCall, std::string(kClass), what);
}

// Catalog ids come from the page: only whole numbers separated by commas may enter the
// statement, so the text cannot change what it does.
bool isIdList(std::string_view list)
{
    // Each comma-separated item is trimmed of blanks and must parse completely as an int32.
    // Example: "12, 7" passes. "12,,7" and "1," fail on an empty item, "1;2" fails because the
    // parse stops early, and a number beyond int32 fails on its error code.
    while (true) {
        size_t comma = list.find(',');
        std::string_view item = trimBlanks(list.substr(0, comma));
        int32_t id = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            return false;
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

// "-1" lists every catalog, an empty list none.
std::string catalogListFilter(const std::string& list)
{
    // Only the exact text "-1" means every catalog.
    if (list == "-1")
        return "";
    // A blank list gives a condition no row meets, so the list comes back empty.
    if (trimBlanks(list).empty())
        return " AND (0=1)";
    if (!isIdList(list))
        refuse("The catalog list is not a comma-separated list of catalog ids.");
    // Example: "3,5" gives " AND (C.CATALOGID IN (3,5))". The leading AND lets it follow other
    // conditions directly.
    return " AND (C.CATALOGID IN (" + list + "))";
}

// -1 adds nothing. WarehouseFavorite adds "=1" and any other type adds "=0" on the named column.
std::string favoriteTypeFilter(int32_t type, std::string_view column)
{
    if (type == -1)
        return "";
    return std::string(" AND ") + std::string(column) + (type == WarehouseFavorite ? "=1" : "=0");
}

// The rows a list gathers before it sorts them, for counting them: the user's favourites
// of the folder and type asked for, the products of listed catalogs (checked by
// catalogListFilter first).
std::string favoriteRowsSql(const std::string& userId, const std::string& folderCondition, int32_t favoriteType)
{
    // Like catalogRowsSql, this returns a select body without its SELECT keyword. orderForList
    // puts "SELECT TOP n" in front of it to count the rows.
    return "F.PRODUCTID FROM FAVORITES F WHERE F.USERID = N'" + support::Gen_SqlQuote(userId) + "' AND " +
           folderCondition + favoriteTypeFilter(favoriteType, "F.WAREHOUSEFAVORITE");
}

std::string catalogRowsSql(const std::string& list)
{
    // Only lists that already passed catalogListFilter reach this. GetQuickOrderProducts turns
    // "-1" into an empty text and never calls this for a blank list.
    return "PBC.PRODUCTID FROM CATALOGNODE CN INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.CATEGORYID = CN.CATEGORYID "
           "WHERE CN.CATALOGID IN (" +
           list + ")";
}

// The text columns of PRODUCT a supplier's products can be searched by.
constexpr std::array kSearchableColumns = {
    "TAXCODE", "MANUFACTURERID", "CONTRACTCODE", "UNITCODE", "COMMODITYCODE", "USERID",
    "PRODUCTDESCRIPTION", "PRODUCTREMARK", "IMAGEFILENAME", "URL", "PARTNUMBER", "BUYFROMPARTNUMBER",
    "BUYFROMCONTACTEMAIL", "CLASSIFICATION", "BUYFROMCONTACTINFO", "COMPANYNR", "GTIN", "PRICINGMETHOD",
    "UNSPSCCODE", "MFRPARTNUMBER", "TECHNICALIMAGE", "CLASSCODE", "VERSION", "SUPPLIERCATALOGID"};

// ASCII letters are upper-cased after trimming, and only an exact match with the list is accepted.
// The name returned comes from the list itself. Example: " partNumber " gives "PARTNUMBER", while
// "PARTNUMBER;" is refused.
std::string searchColumn(const std::string& field)
{
    std::string upper;
    for (char c : trimBlanks(field))
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (const char* column : kSearchableColumns)
        if (upper == column)
            return upper;
    refuse("The search field is not a searchable product column.");
}

// The stock-item condition: −1 (or True) filters nothing; any other value is written as
// the whole number it converts to.
std::string stockItemCondition(std::string_view piece, const Variant& flag)
{
    // A missing flag counts as -1. Example: 1 gives " AND PRODUCT.STOCKITEM = 1" when given that
    // piece.
    int32_t value = flag.isMissing() ? -1 : platform::CLng(flag);
    if (value == -1)
        return "";
    return std::string(piece) + std::to_string(value);
}

// Starts with SELECT DISTINCT. Callers append more columns, after a comma or a blank, and then a
// FROM clause.
const char* kProductListColumns =
    "SELECT DISTINCT P.PRODUCTID, P.PROPERTYGROUPID, P.MANUFACTURERID, P.PARTNUMBER, P.PRODUCTDESCRIPTION, "
    "P.PRODUCTREMARK, P.IMAGEFILENAME, P.TECHNICALIMAGE, P.URL, P.UNITCODE, P.CONFIGURABLE, P.COMMODITYCODE, "
    "P.CONTRACTCODE, P.NUMBER, P.BUSINESSPARTNERID, P.USERID, P.PRODUCTEFFECTIVITYDATE, P.PRODUCTEXPIRYDATE, "
    "P.CLASSCODE, P.SERVICEITEM";

// The lists read in index order start from the products, in the description index's
// order, and reach the catalogs that show each product through its categories. CROSS
// JOIN is an inner join whose left side SQLite always reads first; other databases plan
// it as any inner join.
const char* kProductsFirst = "FROM PRODUCT P ";
// Ends in " AND ", so the next condition must follow it directly.
const char* kCatalogsOfProduct =
    "(PBC.PRODUCTID = P.PRODUCTID) AND (CN.CATEGORYID = PBC.CATEGORYID) AND (C.CATALOGID = CN.CATALOGID) AND ";

// Closes a connection opened for a look-up however the look-up ends.
class ConnectionCloser {
public:
    explicit ConnectionCloser(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}
    // Only an open connection is closed, and a null one is ignored. orderForList relies on that to
    // leave a page's connection open. Errors are swallowed so the destructor never throws during
    // unwinding.
    ~ConnectionCloser()
    {
        try {
            if (m_connection && m_connection->State() == adStateOpen)
                m_connection->Close();
        } catch (...) {
        }
    }
    ConnectionCloser(const ConnectionCloser&) = delete;
    ConnectionCloser& operator=(const ConnectionCloser&) = delete;

private:
    std::shared_ptr<Connection> m_connection;
};

// Resets the price group however the call it brackets ends.
class PriceGroupScope {
public:
    // Sets the member on entry. The destructor clears it to empty rather than restoring the
    // earlier value.
    PriceGroupScope(std::string& member, const std::string& group) : m_member(member) { m_member = group; }
    ~PriceGroupScope() { m_member.clear(); }
    PriceGroupScope(const PriceGroupScope&) = delete;
    PriceGroupScope& operator=(const PriceGroupScope&) = delete;

private:
    std::string& m_member;
};

}  // namespace

CatalogQuery::CatalogQuery() = default;
CatalogQuery::~CatalogQuery() = default;

// ---- shared plumbing ---------------------------------------------------------------

support::Utilities& CatalogQuery::GetUtilObj()
{
    // The Utilities object is created on first use and kept in m_util, and every later call reuses
    // it.
    try {
        if (!m_util)
            m_util = std::make_shared<support::Utilities>();
        return *m_util;
    } catch (...) {
        support::Err_Raise(method("GetUtilObj"));
        throw;
    }
}

// Every text value enters a statement as an N'...' literal, escaped by Gen_SqlQuote.
std::string CatalogQuery::quoted(const std::string& text) { return "N'" + support::Gen_SqlQuote(text) + "'"; }

// Dates are written by the Utilities object's SQLEncodeDate, which creates that object if it is
// not there yet.
std::string CatalogQuery::dateLiteral(platform::Date date) { return GetUtilObj().SQLEncodeDate(Variant(date)); }

// Once a non-empty string is cached, the configuration component is no longer created. Until then,
// each call creates the component, loads its server store and then asks for the "Pellion" string.
std::string CatalogQuery::GetCatalogConnectionString()
{
    try {
        if (!m_connectionString.empty())
            return m_connectionString;
        platform::ObjectPtr configuration = support::Gen_GetComponent("Traxis.Configuration");
        configuration->call("LoadServerStore", false);
        // An empty answer is not kept: the next call asks again.
        m_connectionString = platform::CStr(configuration->call("GetConnectionString", "Pellion"));
        return m_connectionString;
    } catch (...) {
        support::Err_Raise(method("GetCatalogConnectionString"));
        throw;
    }
}

// Opens a new connection with a server cursor on every call. The caller owns it and must close it.
std::shared_ptr<Connection> CatalogQuery::GetCatalogConnection()
{
    try {
        auto connection = Connection::create();
        connection->setCursorLocation(adUseServer);
        connection->Open(GetCatalogConnectionString(), "", "", -1);
        return connection;
    } catch (...) {
        support::Err_Raise(method("GetCatalogConnection"));
        throw;
    }
}

// The recordset is keyset, read-only and server-side, on a connection of its own. CloseRecordset
// is the way to close the pair. The error label carries the SQL text.
CatalogQuery::RecordsetPtr CatalogQuery::GetCatalogRecordset(const std::string& sql)
{
    try {
        auto recordset = Recordset::create();
        recordset->setCursorLocation(adUseServer);
        // The recordset holds the only reference to its connection.
        recordset->Open(Variant(sql), Variant(GetCatalogConnection()), adOpenKeyset, adLockReadOnly, adCmdText);
        return recordset;
    } catch (...) {
        support::Err_Raise(method("GetCatalogRecordset ") + "(executing SQL query: " + sql + ")");
        throw;
    }
}

// Moving the pointer out leaves the caller's pointer null even if a close fails; a null pointer
// does nothing. The connection is read before the recordset closes and is closed after it, so no
// connection is left open.
void CatalogQuery::CloseRecordset(RecordsetPtr& recordset)
{
    try {
        if (!recordset)
            return;
        RecordsetPtr rs = std::move(recordset);
        auto connection = rs->ActiveConnection();
        if (rs->State() == adStateOpen)
            rs->Close();
        if (connection && connection->State() == adStateOpen)
            connection->Close();
    } catch (...) {
        support::Err_Raise(method("CloseRecordset"));
        throw;
    }
}

// Without a page, a new DRecordset gets the connection string and the persisted state. With a
// page, the object must be a Page or a type mismatch is raised; the page's "PellionConnection" is
// opened and the page's own DRecordset is used. The state text is applied only on the page-less
// path.
CatalogQuery::DRecordsetPtr CatalogQuery::GetDRecordset(const platform::ObjectPtr& page, const std::string& state,
                                                        int32_t pageSize, const std::string& keyFields,
                                                        const std::string& sql)
{
    try {
        DRecordsetPtr recordset;
        std::shared_ptr<Page> thePage;
        if (!page) {
            recordset = platform::makeObject<DRecordset>();
            recordset->SetConnection(GetCatalogConnectionString());
            recordset->SetState(state);
        } else {
            thePage = std::dynamic_pointer_cast<Page>(page);
            if (!thePage)
                platform::raiseStandard(platform::err::TypeMismatch, std::string(kClass));
            thePage->OpenDatabaseConnection("PellionConnection");
            recordset = std::dynamic_pointer_cast<DRecordset>(thePage->DRecordset());
        }
        recordset->SetPageSize(platform::CInt(Variant(pageSize)));
        if (thePage) {
            int16_t pages = 0;
            bool wanted = false;
            // GetPageJump fills both values through references. Only a wanted jump turns on the
            // record count and sets the jump.
            thePage->GetPageJump(pages, wanted);
            if (wanted) {
                recordset->SetRecCountON();
                recordset->SetPageJump(true, pages);
            }
        }
        // keyFields is handed to OpenRS with the statement. Each list below passes its own key
        // columns.
        recordset->OpenRS(sql, keyFields);
        return recordset;
    } catch (...) {
        support::Err_Raise(method("GetDRecordset"));
        throw;
    }
}

// ---- statements --------------------------------------------------------------------

std::string CatalogQuery::catalogProductsSql(int32_t categoryId, const std::string& userId, platform::Date date)
{
    // A left join to the user's favourites leaves PRESENT null for products that are not
    // favourites. Disabled products and those not yet effective are dropped; only the effectivity
    // date is compared here.
    return std::string(kProductListColumns) + "," + " FAVORITES.PRESENT, PBC.SEQUENCE " + "FROM PRODUCT P " +
           "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.PRODUCTID = P.PRODUCTID " + "LEFT OUTER JOIN FAVORITES " +
           "ON FAVORITES.USERID=" + quoted(userId) + " AND P.PRODUCTID = FAVORITES.PRODUCTID " +
           "WHERE (PBC.CATEGORYID = " + GetUtilObj().SQLEncodeLng(categoryId) + ")" + " AND (P.DISABLED = 0)" +
           " AND (PRODUCTEFFECTIVITYDATE <= " + dateLiteral(date) + " OR PRODUCTEFFECTIVITYDATE IS NULL) ";
}

// Both forms share the same conditions and return the same rows. The indexed form starts from
// PRODUCT with CROSS JOINs and puts the join conditions in WHERE. The sorted form starts from
// CATALOG with INNER JOINs.
std::string CatalogQuery::favoriteProductsSql(const std::string& userId, platform::Date date,
                                              const std::string& catalogList, int32_t favoriteType,
                                              const std::string& folderCondition, ListOrder order)
{
    // The list is checked first, so a bad list is refused before any other text is built.
    std::string catalogs = catalogListFilter(catalogList);
    std::string conditions = "(P.DISABLED = 0) AND (PRODUCTEFFECTIVITYDATE <= " + dateLiteral(date) +
                             " OR PRODUCTEFFECTIVITYDATE IS NULL) AND (F.USERID=" + quoted(userId) + ") AND " +
                             folderCondition + catalogs + favoriteTypeFilter(favoriteType, "F.WAREHOUSEFAVORITE");
    if (order == ListOrder::Indexed)
        return std::string(kProductListColumns) + ", F.PRESENT " + kProductsFirst +
               "CROSS JOIN FAVORITES F CROSS JOIN PRODUCTSBYCATEGORY PBC CROSS JOIN CATALOGNODE CN CROSS JOIN CATALOG C "
               "WHERE (F.PRODUCTID = P.PRODUCTID) AND " + kCatalogsOfProduct + conditions;
    return std::string(kProductListColumns) + "," + " F.PRESENT " + "FROM CATALOG C " +
           "INNER JOIN CATALOGNODE CN ON CN.CATALOGID = C.CATALOGID " +
           "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.CATEGORYID = CN.CATEGORYID " +
           "INNER JOIN FAVORITES F ON F.PRODUCTID = PBC.PRODUCTID " +
           "INNER JOIN PRODUCT P ON P.PRODUCTID = F.PRODUCTID " + "WHERE " + conditions;
}

// Example: a search of "AB*" gives PARTNUMBER LIKE N'AB%' OR BUYFROMPARTNUMBER LIKE N'AB%'. A
// missing or empty search adds nothing. The catalog filter comes last in both forms.
std::string CatalogQuery::quickOrderProductsSql(platform::Date date, const Variant& partNrSearch,
                                                const std::string& catalogList, ListOrder order)
{
    std::string catalogs = catalogListFilter(catalogList);
    std::string conditions =
        "(P.DISABLED = 0) AND (PRODUCTEFFECTIVITYDATE <= " + dateLiteral(date) + " OR PRODUCTEFFECTIVITYDATE IS NULL)";
    std::string search = partNrSearch.isMissing() ? std::string() : platform::CStr(partNrSearch);
    if (!search.empty()) {
        std::string pattern = quoted(replaceAll(search, "*", "%"));
        conditions += " AND (PARTNUMBER LIKE " + pattern + " OR BUYFROMPARTNUMBER LIKE " + pattern + ")";
    }
    if (order == ListOrder::Indexed)
        return std::string(kProductListColumns) + " " + kProductsFirst +
               "CROSS JOIN PRODUCTSBYCATEGORY PBC CROSS JOIN CATALOGNODE CN CROSS JOIN CATALOG C WHERE " +
               kCatalogsOfProduct + conditions + catalogs;
    return std::string(kProductListColumns) + " " + "FROM CATALOG C " +
           "INNER JOIN CATALOGNODE CN ON CN.CATALOGID = C.CATALOGID " +
           "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.CATEGORYID = CN.CATEGORYID " +
           "INNER JOIN PRODUCT P ON P.PRODUCTID = PBC.PRODUCTID " + "WHERE " + conditions + catalogs;
}

// Index order is chosen when 5·L² ≥ (pageSize+1)·P. Example: pageSize 20 and P 10000 give 210000.
// L 205 gives 210125, which is Indexed, while L 204 gives 208080, which is Sorted. A pageSize of 0
// or less counts as 1.
CatalogQuery::ListOrder CatalogQuery::cheaperOrder(int64_t listRows, int64_t products, int32_t pageSize)
{
    int64_t pageRows = std::max<int64_t>(pageSize, 1) + 1;
    return 5 * listRows * listRows >= pageRows * products ? ListOrder::Indexed : ListOrder::Sorted;
}

// PostgreSQL weighs a page's limit when it orders a join and reads the description index
// by itself where that pays. SQLite orders joins without it, so on SQLite the list's rows
// are counted, only as far as it takes to tell, with two index-only statements (the
// highest product id stands for the number of products), and the cheaper order is given.
// An empty `listRows` is a list that holds about every product.
CatalogQuery::ListOrder CatalogQuery::orderForList(const platform::ObjectPtr& page, const std::string& listRows,
                                                   int32_t pageSize)
{
    try {
        std::shared_ptr<Connection> connection;
        std::shared_ptr<Connection> own;
        // A page's own connection is used once the page has opened it. Without a page, a
        // connection is created but not opened, only so its Provider can be read.
        if (page) {
            auto thePage = std::dynamic_pointer_cast<Page>(page);
            if (!thePage)
                return ListOrder::Sorted;  // the list refuses it as it always did
            thePage->OpenDatabaseConnection("PellionConnection");
            connection = thePage->connection();
        } else {
            own = Connection::create();
            own->setConnectionString(GetCatalogConnectionString());
            connection = own;
        }
        // The provider name is compared case-insensitively. Any other provider returns Sorted
        // without counting.
        if (platform::StrComp(connection->Provider(), "SQLite", platform::CompareMode::Text) != 0)
            return ListOrder::Sorted;
        if (listRows.empty())
            return ListOrder::Indexed;
        // The unopened connection is replaced by an opened one, which the closer shuts. With a
        // page, `own` stays null, so the page's connection stays open.
        if (own)
            own = GetCatalogConnection();
        ConnectionCloser closer(own);
        // Reads the first column of the first row as an int64 through CDbl; no row or a NULL gives
        // 0. The recordset is closed before returning.
        auto count = [&](const std::string& sql) {
            auto rs = (own ? own : connection)->Execute(sql);
            Variant value = rs->AtEOF() ? Variant::null() : rs->value(0);
            rs->Close();
            return value.isNull() ? int64_t(0) : static_cast<int64_t>(platform::CDbl(value));
        };
        int64_t products = count("SELECT MAX(PRODUCTID) FROM PRODUCT");
        // The fewest rows for which index order pays.
        double pageRows = std::max(pageSize, 1) + 1;
        // The start is the square root of the threshold, and the two loops correct its rounding so
        // that `enough` ends as the smallest count cheaperOrder calls Indexed. Example: P 10000
        // and pageSize 20 start at 204; 204 is Sorted, so it ends at 205. With P 0, it stays at 0.
        int64_t enough = static_cast<int64_t>(std::sqrt(static_cast<double>(std::max<int64_t>(products, 0)) * pageRows / 5));
        while (enough > 0 && cheaperOrder(enough - 1, products, pageSize) == ListOrder::Indexed)
            --enough;
        while (cheaperOrder(enough, products, pageSize) == ListOrder::Sorted)
            ++enough;
        // TOP stops the count at `enough` rows. Example: a list with 205 or more rows counts as
        // 205 and is Indexed; 150 rows gives Sorted.
        int64_t rows = count("SELECT COUNT(*) FROM (SELECT TOP " + std::to_string(enough) + " " + listRows + ") AS R");
        return cheaperOrder(rows, products, pageSize);
    } catch (...) {
        support::Err_Raise(method("orderForList"));
        throw;
    }
}

// The search is added only when both the field and the value are non-empty. The column must pass
// searchColumn, and * in the value becomes %.
std::string CatalogQuery::supplierProductsSql(int32_t supplierId, const std::string& searchField,
                                              const std::string& searchValue)
{
    std::string sql = "SELECT * FROM PRODUCT WHERE BUSINESSPARTNERID = " + GetUtilObj().SQLEncodeLng(supplierId);
    if (!searchField.empty() && !searchValue.empty())
        sql += " AND " + searchColumn(searchField) + " LIKE " + quoted(replaceAll(searchValue, "*", "%"));
    return sql;
}

// Uses m_priceGroup as it stands; the Ex variant sets it for the length of one call.
std::string CatalogQuery::procurementPricesSql(int32_t productId)
{
    return "SELECT * FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = " + GetUtilObj().SQLEncodeLng(productId) + " AND " +
           " GROUPBY =" + quoted(m_priceGroup);
}

// Each column is written as "PRODUCT.X," and the trailing comma leads into UNIT.UNITDESCRIPTION.
// ATTACHEDID, ALTERNATIVEID and PROPVALUEID hold the product id when the product has a matching
// row, and are null otherwise. Only those ids are read from the three tables, so DISTINCT folds
// the rows their joins multiply.
std::string CatalogQuery::productDataSql(int32_t productId)
{
    static const char* const columns[] = {
        "PRODUCTID", "TAXCODE", "PROPERTYGROUPID", "MANUFACTURERID", "CONTRACTCODE", "NUMBER", "UNITCODE",
        "COMMODITYCODE", "BUSINESSPARTNERID", "USERID", "PRODUCTDESCRIPTION", "PRODUCTREMARK", "IMAGEFILENAME",
        "URL", "PRODUCTXML", "PARTNUMBER", "BUYFROMPARTNUMBER", "BUYFROMCONTACTEMAIL", "PRODUCTEFFECTIVITYDATE",
        "PRODUCTEXPIRYDATE", "DISABLED", "CONFIGURABLE", "CLASSIFICATION", "MINORDERQTY", "MULTIPLEOF",
        "BUYFROMCONTACTINFO", "NONPHYSICAL", "DATEUPDATED", "COMPANYNR", "STOCKITEM", "GTIN", "PRICINGMETHOD",
        "UNSPSCCODE", "MULTIPLEBUYER", "MFRPARTNUMBER", "LOTSIZE", "DELIVERYLEADTIME", "TECHNICALIMAGE",
        "CLASSCODE", "PRICEQUANTITY", "VERSION", "SERVICEITEM", "SUPPLIERCATALOGID"};
    std::string sql = "SELECT DISTINCT ";
    for (const char* column : columns)
        sql += std::string("PRODUCT.") + column + ",";
    return sql + "UNIT.UNITDESCRIPTION, MANUFACTURER.*, " + "ATTACHEDFILE.PRODUCTID AS ATTACHEDID, " +
           "ALTERNATIVEPRODUCTS.ORIGINALPRODUCT AS ALTERNATIVEID, " + "PRODUCTPROPVALUE.PRODUCTID AS PROPVALUEID " +
           "FROM PRODUCT " + "LEFT OUTER JOIN UNIT ON PRODUCT.UNITCODE = UNIT.UNITCODE " +
           "LEFT OUTER JOIN MANUFACTURER " + "ON PRODUCT.MANUFACTURERID = MANUFACTURER.MANUFACTURERID " +
           "LEFT OUTER JOIN PRODUCTPROPVALUE " + "ON PRODUCT.PRODUCTID = PRODUCTPROPVALUE.PRODUCTID " +
           "LEFT OUTER JOIN ALTERNATIVEPRODUCTS " + "ON PRODUCT.PRODUCTID = ALTERNATIVEPRODUCTS.ORIGINALPRODUCT " +
           "LEFT OUTER JOIN ATTACHEDFILE ON PRODUCT.PRODUCTID = ATTACHEDFILE.PRODUCTID " +
           "WHERE PRODUCT.PRODUCTID = " + GetUtilObj().SQLEncodeLng(productId);
}

// Lists every alternative of the product whatever its dates or DISABLED value. Only the stock-item
// filter can narrow the list.
std::string CatalogQuery::alternativeProductsSql(int32_t productId, const Variant& stockItemFlag)
{
    return std::string("SELECT ALTERNATIVEPRODUCTS.*, PRODUCT.IMAGEFILENAME, PRODUCT.TECHNICALIMAGE, ") +
           "PRODUCT.PRODUCTEFFECTIVITYDATE, PRODUCT.PRODUCTEXPIRYDATE, " + "PRODUCT.DISABLED, PRODUCT.PRODUCTDESCRIPTION " +
           "FROM ALTERNATIVEPRODUCTS " + "INNER JOIN PRODUCT " +
           "ON ALTERNATIVEPRODUCTS.ALTERNATIVEPRODUCT = PRODUCT.PRODUCTID " +
           "WHERE ALTERNATIVEPRODUCTS.ORIGINALPRODUCT = " + GetUtilObj().SQLEncodeLng(productId) +
           stockItemCondition(" AND PRODUCT.STOCKITEM = ", stockItemFlag);
}

// Counts only alternatives that are enabled, already effective and not yet expired on the date,
// plus the stock-item filter.
std::string CatalogQuery::alternativesPresentSql(int32_t productId, platform::Date date, const Variant& stockItemFlag)
{
    std::string day = dateLiteral(date);
    return std::string("SELECT P.PRODUCTID ") + "FROM ALTERNATIVEPRODUCTS A " +
           "INNER JOIN PRODUCT P ON A.ALTERNATIVEPRODUCT = P.PRODUCTID " +
           "WHERE A.ORIGINALPRODUCT = " + GetUtilObj().SQLEncodeLng(productId) + " " + "AND P.DISABLED = 0 " +
           "AND (P.PRODUCTEFFECTIVITYDATE <= " + day + "OR P.PRODUCTEFFECTIVITYDATE IS NULL) " +
           "AND (P.PRODUCTEXPIRYDATE >= " + day + "OR P.PRODUCTEXPIRYDATE IS NULL)" +
           stockItemCondition(" AND P.STOCKITEM = ", stockItemFlag);
}

// A price qualifies when its group matches, it took effect on or before the date, and it has no
// expiry or expires on or after the date.
std::string CatalogQuery::priceInfoSql(int32_t productId, platform::Date date)
{
    std::string day = dateLiteral(date);
    return std::string("SELECT * FROM CATALOGPRODUCTPRICE ") + "WHERE (PRODUCTID = " +
           GetUtilObj().SQLEncodeLng(productId) + ") AND " + " GROUPBY =" + quoted(m_priceGroup) + " AND " +
           "(PRICEEFFECTIVEDATE <= " + day + ") AND " + "(PRICEEXPIRYDATE IS NULL OR PRICEEXPIRYDATE >= " + day + ")";
}

// ---- paged lists -------------------------------------------------------------------

CatalogQuery::DRecordsetPtr CatalogQuery::GetCatalogProducts(const platform::ObjectPtr& i_oPage,
                                                             const std::string& i_sPersistedStateInfo,
                                                             int32_t i_lPageSize, int32_t i_lCategoryID,
                                                             const std::string& i_sUserID, platform::Date i_dDate)
{
    // Products follow the category's sequence, with the product id as the tie-break.
    try {
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, "PBC.SEQUENCE, P.PRODUCTID",
                             catalogProductsSql(i_lCategoryID, i_sUserID, i_dDate));
    } catch (...) {
        support::Err_Raise(method("GetCatalogProducts"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetFavoriteProducts(const platform::ObjectPtr& i_oPage,
                                                              const std::string& i_sPersistedStateInfo,
                                                              int32_t i_lPageSize, const std::string& i_sUserID,
                                                              platform::Date i_dDate, const std::string& i_sCatalogList,
                                                              int32_t i_lFavoriteType)
{
    try {
        const std::string condition = "(F.PRESENT = 1)";
        // Built in sorted form first, so a bad catalog list is refused before orderForList counts
        // anything. The statement is rebuilt only if index order is chosen.
        std::string sql = favoriteProductsSql(i_sUserID, i_dDate, i_sCatalogList, i_lFavoriteType, condition);
        ListOrder order = orderForList(i_oPage, favoriteRowsSql(i_sUserID, condition, i_lFavoriteType), i_lPageSize);
        if (order == ListOrder::Indexed)
            sql = favoriteProductsSql(i_sUserID, i_dDate, i_sCatalogList, i_lFavoriteType, condition, order);
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, kDescriptionKeyFields, sql);
    } catch (...) {
        support::Err_Raise(method("GetFavoriteProducts"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetFavoriteProductsEx(const platform::ObjectPtr& i_oPage,
                                                                const std::string& i_sPersistedStateInfo,
                                                                int32_t i_lPageSize, const std::string& i_sUserID,
                                                                platform::Date i_dDate,
                                                                const std::string& i_sCatalogList,
                                                                int32_t i_lFavoriteType, int32_t i_lFolderID)
{
    try {
        // A negative folder id is read as folder 0. Example: -3 gives "(F.FOLDERID =0)".
        int32_t folder = i_lFolderID < 0 ? 0 : i_lFolderID;
        std::string condition = "(F.PRESENT = 1) AND (F.FOLDERID =" + std::to_string(folder) + ")";
        std::string sql = favoriteProductsSql(i_sUserID, i_dDate, i_sCatalogList, i_lFavoriteType, condition);
        ListOrder order = orderForList(i_oPage, favoriteRowsSql(i_sUserID, condition, i_lFavoriteType), i_lPageSize);
        if (order == ListOrder::Indexed)
            sql = favoriteProductsSql(i_sUserID, i_dDate, i_sCatalogList, i_lFavoriteType, condition, order);
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, kDescriptionKeyFields, sql);
    } catch (...) {
        support::Err_Raise(method("GetFavoriteProductsEx"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetQuickOrderProducts(const platform::ObjectPtr& i_oPage,
                                                                const std::string& i_sPersistedStateInfo,
                                                                int32_t i_lPageSize, platform::Date i_dDate,
                                                                const Variant& i_sPartNrSearch,
                                                                const std::string& i_sCatalogList)
{
    try {
        // Built first so the catalog list is checked before any counting.
        std::string sql = quickOrderProductsSql(i_dDate, i_sPartNrSearch, i_sCatalogList);
        // Every catalog shows about every product; a listed few may show few of them.
        ListOrder order = trimBlanks(i_sCatalogList).empty()
                              ? ListOrder::Sorted
                              : orderForList(i_oPage, i_sCatalogList == "-1" ? "" : catalogRowsSql(i_sCatalogList),
                                             i_lPageSize);
        if (order == ListOrder::Indexed)
            sql = quickOrderProductsSql(i_dDate, i_sPartNrSearch, i_sCatalogList, order);
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, kDescriptionKeyFields, sql);
    } catch (...) {
        support::Err_Raise(method("GetQuickOrderProducts"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetSupplierProducts(const platform::ObjectPtr& i_oPage,
                                                              const std::string& i_sPersistedStateInfo,
                                                              int32_t i_lPageSize, int32_t i_lSupplierID,
                                                              const std::string& i_sSearchField,
                                                              const std::string& i_sSearchValue)
{
    try {
        // Many products carry no supplier part number: the id keeps the paging exact.
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, "BUYFROMPARTNUMBER, PRODUCTID",
                             supplierProductsSql(i_lSupplierID, i_sSearchField, i_sSearchValue));
    } catch (...) {
        support::Err_Raise(method("GetSupplierProducts"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetProductProcurementPrices(const platform::ObjectPtr& i_oPage,
                                                                      const std::string& i_sPersistedStateInfo,
                                                                      int32_t i_lPageSize, int32_t i_lProductID)
{
    try {
        // Quantity tiers share their effective date: the price id keeps the paging exact.
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, "PRICEEFFECTIVEDATE, PRICEID",
                             procurementPricesSql(i_lProductID));
    } catch (...) {
        support::Err_Raise(method("GetProductProcurementPrices"));
        throw;
    }
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetProductProcurementPricesEx(const platform::ObjectPtr& i_oPage,
                                                                        const std::string& i_sPersistedStateInfo,
                                                                        int32_t i_lPageSize, int32_t i_lProductID,
                                                                        const std::string& i_sGroup)
{
    // The group holds only until the call returns or throws.
    PriceGroupScope group(m_priceGroup, i_sGroup);
    return GetProductProcurementPrices(i_oPage, i_sPersistedStateInfo, i_lPageSize, i_lProductID);
}

CatalogQuery::DRecordsetPtr CatalogQuery::GetProductPropertyValues(const platform::ObjectPtr& i_oPage,
                                                                   const std::string& i_sPersistedStateInfo,
                                                                   int32_t i_lPageSize, int32_t i_lProductID)
{
    try {
        // Property values are paged by PROPERTYID.
        return GetDRecordset(i_oPage, i_sPersistedStateInfo, i_lPageSize, "PROPERTYID",
                             "SELECT * FROM PRODUCTPROPVALUE WHERE PRODUCTID = " + GetUtilObj().SQLEncodeLng(i_lProductID));
    } catch (...) {
        support::Err_Raise(method("GetProductPropertyValues"));
        throw;
    }
}

int32_t CatalogQuery::CleanupFavorites(const std::string& i_sUserID, const std::string& i_sCatalogList,
                                       int32_t i_lFavoriteType, int32_t i_lThreshold)
{
    RecordsetPtr stale;
    std::shared_ptr<Connection> connection;
    try {
        // No catalog to compare with says nothing about which favourites are stale.
        if (i_sCatalogList != "-1" && trimBlanks(i_sCatalogList).empty())
            return 0;
        // -1 means the threshold 4. Example: 3 stale favourites delete nothing and return 0, while
        // 5 are all deleted and 5 is returned.
        int32_t threshold = i_lThreshold == -1 ? 4 : i_lThreshold;
        // Lists the user's favourites that some listed catalog shows, of any favourite type. The
        // condition keeps the favourites of the asked type that are outside this list.
        std::string shown = std::string("SELECT F.PRODUCTID FROM CATALOG C ") +
                            "INNER JOIN CATALOGNODE CN ON C.CATALOGID = CN.CATALOGID " +
                            "INNER JOIN PRODUCTSBYCATEGORY PBC ON CN.CATEGORYID = PBC.CATEGORYID " +
                            "INNER JOIN FAVORITES F ON PBC.PRODUCTID = F.PRODUCTID " + "WHERE F.USERID = " +
                            quoted(i_sUserID) + catalogListFilter(i_sCatalogList);
        std::string condition = "WHERE USERID = " + quoted(i_sUserID) +
                                favoriteTypeFilter(i_lFavoriteType, "WAREHOUSEFAVORITE") + " AND PRODUCTID NOT IN (" +
                                shown + ")";
        // The keyset cursor from GetCatalogRecordset is what lets RecordCount report the number of
        // rows.
        stale = GetCatalogRecordset("SELECT PRODUCTID FROM FAVORITES " + condition);
        int32_t count = stale->RecordCount();
        CloseRecordset(stale);
        if (count < threshold)
            return 0;
        connection = GetCatalogConnection();
        int32_t deleted = 0;
        // The delete reuses the counted condition, and `deleted` receives the number of rows
        // affected.
        connection->Execute("DELETE FROM FAVORITES " + condition, &deleted, adCmdText);
        connection->Close();
        return deleted;
    } catch (...) {
        // Closes whatever is still open and swallows errors, so Err_Raise sees the original
        // failure.
        try {
            if (stale && stale->State() == adStateOpen)
                CloseRecordset(stale);
            if (connection && connection->State() == adStateOpen)
                connection->Close();
        } catch (...) {
        }
        support::Err_Raise(method("CleanupFavorites"));
        throw;
    }
}

// ---- single-product readers --------------------------------------------------------

CatalogQuery::RecordsetPtr CatalogQuery::GetProductData(int32_t i_lProductID)
{
    try {
        // The caller owns the open recordset and closes it and its connection with CloseRecordset.
        return GetCatalogRecordset(productDataSql(i_lProductID));
    } catch (...) {
        support::Err_Raise(method("GetProductData"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetProductPropertyData(int32_t i_lProductID)
{
    try {
        // Rows come ordered by DATATYPE descending, then by property name.
        return GetCatalogRecordset(std::string("SELECT PRODUCTPROPVALUE.*, PROPERTY.PROPERTYNAME ") +
                                   "FROM PRODUCTPROPVALUE INNER JOIN PROPERTY " +
                                   "ON PRODUCTPROPVALUE.PROPERTYID = PROPERTY.PROPERTYID " +
                                   "WHERE PRODUCTPROPVALUE.PRODUCTID = " + GetUtilObj().SQLEncodeLng(i_lProductID) +
                                   " " + "ORDER BY PROPERTY.DATATYPE DESC, PROPERTY.PROPERTYNAME");
    } catch (...) {
        support::Err_Raise(method("GetProductPropertyData"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetProductPropertyDataEx(int32_t i_lProductID, bool& i_bShowInProductList)
{
    try {
        // False reads every property value of the product. True reads only those the product's
        // property group marks SHOWINPRODUCTSHEET, in the group's sequence.
        if (!i_bShowInProductList)
            return GetProductPropertyData(i_lProductID);
        return GetCatalogRecordset(
            std::string("SELECT  PRODUCTPROPVALUE.*, PROPERTY.PROPERTYNAME ") + "FROM PRODUCT INNER JOIN " +
            "PROPSBYPROPGROUP ON PROPSBYPROPGROUP.PROPERTYGROUPID = PRODUCT.PROPERTYGROUPID INNER JOIN " +
            "PROPERTY ON PROPERTY.PROPERTYID = PROPSBYPROPGROUP.PROPERTYID INNER JOIN " +
            "PRODUCTPROPVALUE ON PRODUCTPROPVALUE.PRODUCTID = PRODUCT.PRODUCTID AND " +
            "PRODUCTPROPVALUE.PROPERTYID = PROPSBYPROPGROUP.PROPERTYID " +
            "WHERE (PRODUCT.PRODUCTID = " + GetUtilObj().SQLEncodeLng(i_lProductID) + ") " +
            "AND (PROPSBYPROPGROUP.SHOWINPRODUCTSHEET = 1) " +
            "ORDER BY PROPSBYPROPGROUP.SEQUENCE, PROPERTY.DATATYPE DESC, PROPERTY.PROPERTYNAME");
    } catch (...) {
        support::Err_Raise(method("GetProductPropertyDataEx"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetProductAttachmentData(int32_t i_lProductID)
{
    try {
        // The inner join leaves out attachments whose ICONID has no icon row.
        return GetCatalogRecordset(std::string("SELECT ATTACHEDFILE.*, ICON.ICONFILENAME ") + "FROM ATTACHEDFILE " +
                                   "INNER JOIN ICON ON ATTACHEDFILE.ICONID = ICON.ICONID " +
                                   "WHERE ATTACHEDFILE.PRODUCTID = " + GetUtilObj().SQLEncodeLng(i_lProductID));
    } catch (...) {
        support::Err_Raise(method("GetProductAttachmentData"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetAlternativeProducts(int32_t i_lProductID, const Variant& i_lStockItemFlag)
{
    try {
        return GetCatalogRecordset(alternativeProductsSql(i_lProductID, i_lStockItemFlag));
    } catch (...) {
        support::Err_Raise(method("GetAlternativeProducts"));
        throw;
    }
}

bool CatalogQuery::AlternativeProductsPresent(int32_t i_lProductID, platform::Date i_dDate,
                                              const Variant& i_lStockItemFlag)
{
    RecordsetPtr rs;
    try {
        rs = GetCatalogRecordset(alternativesPresentSql(i_lProductID, i_dDate, i_lStockItemFlag));
        // Any matching row means true.
        bool present = !rs->AtEOF();
        CloseRecordset(rs);
        return present;
    } catch (...) {
        rs.reset();
        support::Err_Raise(method("AlternativeProductsPresent"));
        throw;
    }
}

int32_t CatalogQuery::GetCategoryIDForNode(int32_t i_lNodeID)
{
    RecordsetPtr rs;
    try {
        rs = GetCatalogRecordset("SELECT CATEGORYID FROM CATALOGNODE WHERE CATALOGNODE.NODEID = " +
                                 GetUtilObj().SQLEncodeLng(i_lNodeID));
        Variant category = rs->AtEOF() ? Variant::null() : rs->value(0);
        CloseRecordset(rs);
        // An unknown node, or a node with a null category, gives -1.
        return category.isNull() ? -1 : platform::CLng(category);
    } catch (...) {
        rs.reset();
        support::Err_Raise(method("GetCategoryIDForNode"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetProductPriceInfo(int32_t i_lProductID, platform::Date i_dDate)
{
    try {
        return GetCatalogRecordset(priceInfoSql(i_lProductID, i_dDate));
    } catch (...) {
        support::Err_Raise(method("GetProductPriceInfo"));
        throw;
    }
}

CatalogQuery::RecordsetPtr CatalogQuery::GetProductPriceInfoEx(int32_t i_lProductID, platform::Date i_dDate,
                                                               const std::string& i_sGroup)
{
    // The group holds for this one read and is cleared afterwards.
    PriceGroupScope group(m_priceGroup, i_sGroup);
    return GetProductPriceInfo(i_lProductID, i_dDate);
}

}  // namespace omrial
