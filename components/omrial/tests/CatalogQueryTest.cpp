// The buyer pages' catalog queries: their statement texts, the rows they find in the test
// catalog on SQLite and PostgreSQL, paging through runs of equal descriptions, the
// clean-up of stale favourites, and what the class refuses to put into a statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "components/omrial/CatalogQuery.h"
#include "components/omrial/DRecordset.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/context/Intrinsics.h"
#include "testing/ComponentTest.h"

using omrial::CatalogQuery;
using platform::Variant;
using Rows = std::vector<std::string>;

namespace {

const platform::Date kJune2025 = platform::DateSerial(2025, 6, 1);

// The named column of every row of a page, Null as "NULL".
Rows column(omrial::DRecordset& rs, const char* name)
{
    Rows rows;
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) {
        Variant v = rs.GetDefault(Variant(name))->Value;
        rows.push_back(v.isNull() ? "NULL" : platform::CStr(v));
    }
    return rows;
}

Rows column(const std::shared_ptr<platform::ado::Recordset>& rs, const char* name)
{
    Rows rows;
    int at = rs->findColumn(name);
    for (; !rs->AtEOF(); rs->MoveNext())
        rows.push_back(rs->value(at).isNull() ? "NULL" : platform::CStr(rs->value(at)));
    return rows;
}

Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The number and layered text of the error a call raises.
std::pair<int32_t, std::string> failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const platform::Error& e) {
        return {e.number(), e.description()};
    }
    return {0, ""};
}

}  // namespace

// ---- statement texts ---------------------------------------------------------------

TEST(CatalogQuerySql, StatementsAreTheListedTexts)
{
    CatalogQuery q;
    const std::string columns =
        "SELECT DISTINCT P.PRODUCTID, P.PROPERTYGROUPID, P.MANUFACTURERID, P.PARTNUMBER, P.PRODUCTDESCRIPTION, "
        "P.PRODUCTREMARK, P.IMAGEFILENAME, P.TECHNICALIMAGE, P.URL, P.UNITCODE, P.CONFIGURABLE, P.COMMODITYCODE, "
        "P.CONTRACTCODE, P.NUMBER, P.BUSINESSPARTNERID, P.USERID, P.PRODUCTEFFECTIVITYDATE, P.PRODUCTEXPIRYDATE, "
        "P.CLASSCODE, P.SERVICEITEM";
    const std::string favorites =
        columns + ", F.PRESENT FROM CATALOG C INNER JOIN CATALOGNODE CN ON CN.CATALOGID = C.CATALOGID "
                  "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.CATEGORYID = CN.CATEGORYID "
                  "INNER JOIN FAVORITES F ON F.PRODUCTID = PBC.PRODUCTID "
                  "INNER JOIN PRODUCT P ON P.PRODUCTID = F.PRODUCTID WHERE (P.DISABLED = 0) AND "
                  "(PRODUCTEFFECTIVITYDATE <= {d '2025-06-01'} OR PRODUCTEFFECTIVITYDATE IS NULL) AND "
                  "(F.USERID=N'o''neil') AND (F.PRESENT = 1)";
    const std::string quickOrder =
        columns + " FROM CATALOG C INNER JOIN CATALOGNODE CN ON CN.CATALOGID = C.CATALOGID "
                  "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.CATEGORYID = CN.CATEGORYID "
                  "INNER JOIN PRODUCT P ON P.PRODUCTID = PBC.PRODUCTID WHERE (P.DISABLED = 0) AND "
                  "(PRODUCTEFFECTIVITYDATE <= {d '2025-06-01'} OR PRODUCTEFFECTIVITYDATE IS NULL)";
    struct Case {
        std::string sql, expected;
    } cases[] = {
        {q.catalogProductsSql(4, "o'neil", kJune2025),
         columns + ", FAVORITES.PRESENT, PBC.SEQUENCE FROM PRODUCT P "
                   "INNER JOIN PRODUCTSBYCATEGORY PBC ON PBC.PRODUCTID = P.PRODUCTID LEFT OUTER JOIN FAVORITES "
                   "ON FAVORITES.USERID=N'o''neil' AND P.PRODUCTID = FAVORITES.PRODUCTID WHERE (PBC.CATEGORYID = 4) "
                   "AND (P.DISABLED = 0) AND (PRODUCTEFFECTIVITYDATE <= {d '2025-06-01'} OR PRODUCTEFFECTIVITYDATE "
                   "IS NULL) "},
        {q.favoriteProductsSql("o'neil", kJune2025, "-1", -1), favorites},
        {q.favoriteProductsSql("o'neil", kJune2025, "3,7", 1),
         favorites + " AND (C.CATALOGID IN (3,7)) AND F.WAREHOUSEFAVORITE=1"},
        {q.favoriteProductsSql("o'neil", kJune2025, "  ", 2), favorites + " AND (0=1) AND F.WAREHOUSEFAVORITE=0"},
        {q.quickOrderProductsSql(kJune2025, Variant("4711*"), "-1"),
         quickOrder + " AND (PARTNUMBER LIKE N'4711%' OR BUYFROMPARTNUMBER LIKE N'4711%')"},
        {q.quickOrderProductsSql(kJune2025, Variant("O'1_"), " 1 , 2"),
         quickOrder + " AND (PARTNUMBER LIKE N'O''1_' OR BUYFROMPARTNUMBER LIKE N'O''1_') AND (C.CATALOGID IN ( 1 , 2))"},
        {q.quickOrderProductsSql(kJune2025, Variant(""), "-1"), quickOrder},
        {q.supplierProductsSql(1, "partnumber", "N-5*'"),
         "SELECT * FROM PRODUCT WHERE BUSINESSPARTNERID = 1 AND PARTNUMBER LIKE N'N-5%'''"},
        {q.supplierProductsSql(1, "PARTNUMBER", ""), "SELECT * FROM PRODUCT WHERE BUSINESSPARTNERID = 1"},
        {q.procurementPricesSql(5), "SELECT * FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 5 AND  GROUPBY =N''"},
        {q.alternativeProductsSql(5, Variant(true)),
         "SELECT ALTERNATIVEPRODUCTS.*, PRODUCT.IMAGEFILENAME, PRODUCT.TECHNICALIMAGE, "
         "PRODUCT.PRODUCTEFFECTIVITYDATE, PRODUCT.PRODUCTEXPIRYDATE, PRODUCT.DISABLED, PRODUCT.PRODUCTDESCRIPTION "
         "FROM ALTERNATIVEPRODUCTS INNER JOIN PRODUCT ON ALTERNATIVEPRODUCTS.ALTERNATIVEPRODUCT = PRODUCT.PRODUCTID "
         "WHERE ALTERNATIVEPRODUCTS.ORIGINALPRODUCT = 5"},
        {q.alternativesPresentSql(5, kJune2025, Variant("1")),
         "SELECT P.PRODUCTID FROM ALTERNATIVEPRODUCTS A INNER JOIN PRODUCT P ON A.ALTERNATIVEPRODUCT = P.PRODUCTID "
         "WHERE A.ORIGINALPRODUCT = 5 AND P.DISABLED = 0 AND (P.PRODUCTEFFECTIVITYDATE <= {d '2025-06-01'}OR "
         "P.PRODUCTEFFECTIVITYDATE IS NULL) AND (P.PRODUCTEXPIRYDATE >= {d '2025-06-01'}OR "
         "P.PRODUCTEXPIRYDATE IS NULL) AND P.STOCKITEM = 1"},
        {q.priceInfoSql(5, kJune2025),
         "SELECT * FROM CATALOGPRODUCTPRICE WHERE (PRODUCTID = 5) AND  GROUPBY =N'' AND "
         "(PRICEEFFECTIVEDATE <= {d '2025-06-01'}) AND (PRICEEXPIRYDATE IS NULL OR PRICEEXPIRYDATE >= {d '2025-06-01'})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sql, c.expected);

    std::string data = q.productDataSql(5);
    EXPECT_EQ(data.rfind("SELECT DISTINCT PRODUCT.PRODUCTID,PRODUCT.TAXCODE,PRODUCT.PROPERTYGROUPID,", 0), 0u) << data;
    EXPECT_NE(data.find("PRODUCT.SUPPLIERCATALOGID,UNIT.UNITDESCRIPTION, MANUFACTURER.*, ATTACHEDFILE.PRODUCTID AS "
                        "ATTACHEDID, ALTERNATIVEPRODUCTS.ORIGINALPRODUCT AS ALTERNATIVEID, PRODUCTPROPVALUE.PRODUCTID AS "
                        "PROPVALUEID FROM PRODUCT LEFT OUTER JOIN UNIT ON PRODUCT.UNITCODE = UNIT.UNITCODE "),
              std::string::npos)
        << data;
    EXPECT_TRUE(data.ends_with("LEFT OUTER JOIN ATTACHEDFILE ON PRODUCT.PRODUCTID = ATTACHEDFILE.PRODUCTID "
                               "WHERE PRODUCT.PRODUCTID = 5"))
        << data;
}

TEST(CatalogQuerySql, CallerTextThatCouldChangeAStatementIsRefused)
{
    CatalogQuery q;
    for (const char* list : {"3) OR (1=1", "3,,7", "3;DELETE FROM FAVORITES", "3.5", "1,", "x", "99999999999"})
        EXPECT_EQ(failure([&] { q.favoriteProductsSql("abuyer", kJune2025, list, -1); }).first,
                  platform::err::InvalidProcedureCall)
            << list;
    for (const char* field : {"PRODUCTID) OR (1=1", "PRODUCTXML", "USERDEFINEDEXTENSION", "P.PARTNUMBER", "1"})
        EXPECT_EQ(failure([&] { q.supplierProductsSql(1, field, "x"); }).first, platform::err::InvalidProcedureCall)
            << field;
    EXPECT_EQ(failure([&] { q.alternativeProductsSql(5, Variant("1 OR 1=1")); }).first, platform::err::TypeMismatch);
    // The stock flag is written as the number it converts to.
    EXPECT_NE(q.alternativeProductsSql(5, Variant(" 1 ")).find("PRODUCT.STOCKITEM = 1"), std::string::npos);
}

// ---- lists and readers on the test catalog -----------------------------------------

class CatalogQueryOnFixture : public portalix::test::ComponentProvidersTest {
protected:
    // One page of a list made without a page object, read by its state text.
    using List = std::function<CatalogQuery::DRecordsetPtr(CatalogQuery&, const std::string& state, int32_t size)>;

    // Every row of the list, page by page through the state texts.
    Rows walk(const List& list, int32_t pageSize, const char* name = "PARTNUMBER")
    {
        Rows seen;
        std::string state;
        for (int guard = 0; guard < 50; ++guard) {
            CatalogQuery q;
            auto rs = list(q, state, pageSize);
            Rows page = column(*rs, name);
            seen.insert(seen.end(), page.begin(), page.end());
            state = rs->GetStateNext();
            if (state.empty() || page.size() < static_cast<size_t>(pageSize))
                break;
        }
        return seen;
    }
};

TEST_P(CatalogQueryOnFixture, ListsFilterByDateDisabledCatalogTypeAndFolder)
{
    auto favorites = [](std::string list, int32_t type) {
        return [=](CatalogQuery& q, const std::string& s, int32_t n) {
            return q.GetFavoriteProducts(nullptr, s, n, "abuyer", kJune2025, list, type);
        };
    };
    auto folder = [](int32_t id) {
        return [=](CatalogQuery& q, const std::string& s, int32_t n) {
            return q.GetFavoriteProductsEx(nullptr, s, n, "abuyer", kJune2025, "-1", -1, id);
        };
    };
    auto quick = [](Variant search, std::string list, platform::Date day = kJune2025) {
        return [=](CatalogQuery& q, const std::string& s, int32_t n) {
            return q.GetQuickOrderProducts(nullptr, s, n, day, search, list);
        };
    };
    struct Case {
        const char* what;
        List list;
        Rows expected;
    } cases[] = {
        // Disabled (N-521), not yet in use (N-530) and no longer present (N-531) are left out;
        // N-510 lies in two categories of catalog 1 and is listed once.
        {"favourites", favorites("-1", -1), {"N-540", "F-300", "N-520", "N-510", "N-511", "N-512"}},
        {"favourites of catalog 2", favorites("2", -1), {"N-540"}},
        {"favourites of catalog 3", favorites(" 3 ", -1), {"N-510"}},
        {"favourites of no catalog", favorites("", -1), {}},
        {"favourites of blank catalogs", favorites("   ", -1), {}},
        {"warehouse favourites", favorites("-1", 1), {"N-511"}},
        {"default favourites", favorites("-1", 0), {"N-540", "F-300", "N-520", "N-510", "N-512"}},
        {"type 2 as default", favorites("-1", 2), {"N-540", "F-300", "N-520", "N-510", "N-512"}},
        {"folder 0", folder(0), {"N-540", "F-300", "N-520", "N-510", "N-511"}},
        {"negative folder", folder(-5), {"N-540", "F-300", "N-520", "N-510", "N-511"}},
        {"folder 2", folder(2), {"N-512"}},
        {"quick order, all catalogs",
         quick(Variant(""), "-1"),
         {"P-200", "N-540", "F-300", "N-520", "N-510", "N-511", "N-512", "N-531", "P-100"}},
        {"quick order by prefix", quick(Variant("n-51*"), "1"), {"N-510", "N-511", "N-512"}},
        {"quick order, whole numbers only", quick(Variant("N-51"), "-1"), {}},
        {"quick order, supplier number with a quote", quick(Variant("ALP'530"), "-1", platform::DateSerial(2099, 6, 1)),
         {"N-530"}},
        {"quick order, other catalog", quick(Variant("N-5*"), "2"), {"N-540"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.list, 50), c.expected) << c.what;

    // The category's products in their sequence, marked when the user keeps them.
    CatalogQuery q;
    auto category = q.GetCatalogProducts(nullptr, "", 50, 4, "abuyer", kJune2025);
    EXPECT_EQ(column(*category, "PARTNUMBER"), (Rows{"N-510", "N-511", "N-512", "N-520", "N-531"}));
    EXPECT_EQ(column(*category, "PRESENT"), (Rows{"1", "1", "1", "1", "0"}));
    auto other = q.GetCatalogProducts(nullptr, "", 50, 4, "mapprover", platform::DateSerial(2023, 6, 1));
    EXPECT_EQ(column(*other, "PARTNUMBER"), (Rows{"N-512"}));
    EXPECT_EQ(column(*other, "PRESENT"), (Rows{"NULL"}));
}

TEST_P(CatalogQueryOnFixture, PagingThroughRepeatedDescriptionsVisitsEveryRowOnce)
{
    auto favorites = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetFavoriteProducts(nullptr, s, n, "abuyer", kJune2025);
    };
    auto quick = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetQuickOrderProducts(nullptr, s, n, kJune2025);
    };
    auto supplier = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetSupplierProducts(nullptr, s, n, 1);
    };
    auto prices = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetProductProcurementPrices(nullptr, s, n, 5);
    };
    for (int32_t size : {1, 2, 4}) {
        EXPECT_EQ(walk(favorites, size), walk(favorites, 50)) << size;
        EXPECT_EQ(walk(quick, size), walk(quick, 50)) << size;
        EXPECT_EQ(sorted(walk(supplier, size)),
                  sorted(dbs.rows("catalog", "SELECT PARTNUMBER FROM PRODUCT WHERE BUSINESSPARTNERID = 1")))
            << size;
        EXPECT_EQ(sorted(walk(prices, size, "PRICE")), (Rows{"2.4", "2.5", "2.7", "9.9"})) << size;
    }
}

TEST_P(CatalogQueryOnFixture, SupplierPricesAndPropertyLists)
{
    CatalogQuery q;
    EXPECT_EQ(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "PartNumber", "N-5*"), "PARTNUMBER").size(), 9u);
    // A search field without a value (or the reverse) searches nothing.
    EXPECT_EQ(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "PARTNUMBER", ""), "PARTNUMBER").size(), 13u);
    EXPECT_EQ(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "", "N-5*"), "PARTNUMBER").size(), 13u);
    EXPECT_EQ(column(*q.GetSupplierProducts(nullptr, "", 50, 2, "", ""), "PARTNUMBER").size(), 0u);

    EXPECT_EQ(sorted(column(*q.GetProductProcurementPricesEx(nullptr, "", 50, 5, "A"), "PRICE")), (Rows{"2.2"}));
    EXPECT_EQ(sorted(column(*q.GetProductProcurementPricesEx(nullptr, "", 50, 5, "O'Hara"), "PRICE")), (Rows{"2"}));
    // The group lasts for one call only.
    EXPECT_EQ(column(*q.GetProductProcurementPrices(nullptr, "", 50, 5), "PRICE").size(), 4u);
    EXPECT_EQ(column(*q.GetProductPropertyValues(nullptr, "", 50, 5), "VALUE"), (Rows{"A5", "80", "Blue"}));
}

TEST_P(CatalogQueryOnFixture, ProductReaders)
{
    CatalogQuery q;
    auto data = q.GetProductData(5);
    EXPECT_EQ(column(data, "PARTNUMBER"), (Rows{"N-510"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "ATTACHEDID"), (Rows{"5"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "PROPVALUEID"), (Rows{"5"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "ALTERNATIVEID"), (Rows{"5"}));
    data = q.GetProductData(3);
    EXPECT_EQ(column(data, "ALTERNATIVEID"), (Rows{"NULL"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "UNITDESCRIPTION"), (Rows{"Box"}));
    EXPECT_TRUE(q.GetProductData(999)->AtEOF());

    EXPECT_EQ(column(q.GetProductPropertyData(5), "PROPERTYNAME"), (Rows{"Sheets", "Colour", "Format"}));
    bool onSheet = false;
    EXPECT_EQ(column(q.GetProductPropertyDataEx(5, onSheet), "PROPERTYNAME"), (Rows{"Sheets", "Colour", "Format"}));
    onSheet = true;
    EXPECT_EQ(column(q.GetProductPropertyDataEx(5, onSheet), "PROPERTYNAME"), (Rows{"Sheets", "Format"}));
    EXPECT_TRUE(onSheet);
    // The attachment without an icon is not listed.
    EXPECT_EQ(sorted(column(q.GetProductAttachmentData(5), "FILENAME")), (Rows{"notepad-a5-safety.pdf", "notepad-a5.pdf"}));

    EXPECT_EQ(sorted(column(q.GetAlternativeProducts(5), "ALTERNATIVEPRODUCT")), (Rows{"10", "11", "6", "9"}));
    EXPECT_EQ(column(q.GetAlternativeProducts(5, Variant(int32_t(1))), "ALTERNATIVEPRODUCT"), Rows{});
    struct Present {
        int32_t product;
        platform::Date day;
        Variant flag;
        bool expected;
    } present[] = {
        {5, kJune2025, Variant(int32_t(-1)), true},  // 6 is in use
        {5, kJune2025, Variant(true), true},
        {5, kJune2025, Variant("0"), true},
        {5, kJune2025, Variant(int32_t(1)), false},  // no alternative is a stock item
        {8, platform::DateSerial(2024, 6, 1), Variant(int32_t(-1)), true},  // expires that day
        {8, platform::DateSerial(2024, 6, 2), Variant(int32_t(-1)), false},
        {8, platform::DateSerial(2023, 12, 31), Variant(int32_t(-1)), false},  // not yet in use
        {3, kJune2025, Variant(int32_t(-1)), false},
    };
    for (const auto& p : present)
        EXPECT_EQ(q.AlternativeProductsPresent(p.product, p.day, p.flag), p.expected)
            << p.product << " " << platform::CStr(Variant(p.day)) << " " << platform::CStr(p.flag);
    EXPECT_EQ(failure([&] { q.AlternativeProductsPresent(5, kJune2025, Variant("x")); }).first,
              platform::err::TypeMismatch);

    EXPECT_EQ(q.GetCategoryIDForNode(14), 4);
    EXPECT_EQ(q.GetCategoryIDForNode(1), -1);  // a folder node
    EXPECT_EQ(q.GetCategoryIDForNode(999), -1);

    struct Prices {
        platform::Date day;
        std::string group;
        Rows expected;
    } prices[] = {
        {platform::DateSerial(2024, 1, 1), "", {"2.5"}},
        {platform::DateSerial(2025, 1, 1), "", {"2.4", "2.5", "2.7"}},
        {kJune2025, "", {"2.4", "2.7"}},
        {kJune2025, "A", {"2.2"}},
        {platform::DateSerial(2023, 1, 1), "A", {}},
    };
    for (const auto& p : prices) {
        auto rs = p.group.empty() ? q.GetProductPriceInfo(5, p.day) : q.GetProductPriceInfoEx(5, p.day, p.group);
        EXPECT_EQ(sorted(column(rs, "PRICE")), p.expected) << platform::CStr(Variant(p.day)) << " " << p.group;
    }
    // After an Ex call the object reads the empty group again.
    EXPECT_EQ(sorted(column(q.GetProductPriceInfo(5, kJune2025), "PRICE")), (Rows{"2.4", "2.7"}));
}

TEST_P(CatalogQueryOnFixture, CleanupDeletesStaleFavouritesFromTheThresholdOn)
{
    auto left = [&] {
        return sorted(dbs.rows("catalog", "SELECT PRODUCTID FROM FAVORITES WHERE USERID = N'mapprover'"));
    };
    CatalogQuery q;
    // Only 13 lies in no catalog: below the default threshold of 4 nothing goes.
    EXPECT_EQ(q.CleanupFavorites("mapprover"), 0);
    EXPECT_EQ(left().size(), 5u);
    // Seen from catalog 2, 1, 2 and 13 are stale among the default favourites (3 is a warehouse one).
    EXPECT_EQ(q.CleanupFavorites("mapprover", "2", 0), 0);
    EXPECT_EQ(left().size(), 5u);
    // An empty list of catalogs says nothing about staleness.
    EXPECT_EQ(q.CleanupFavorites("mapprover", " ", -1, 0), 0);
    EXPECT_EQ(left().size(), 5u);
    EXPECT_EQ(q.CleanupFavorites("abuyer", "1", -1, 1), 1);  // the buyer's 12 of catalog 2
    EXPECT_EQ(q.CleanupFavorites("mapprover", "2"), 4);
    EXPECT_EQ(left(), (Rows{"12"}));
    EXPECT_EQ(q.CleanupFavorites("mapprover", "-1", -1, 1), 0);
    EXPECT_EQ(failure([&] { q.CleanupFavorites("mapprover", "2 OR 1=1", -1, 0); }).first,
              platform::err::InvalidProcedureCall);
    EXPECT_EQ(left(), (Rows{"12"}));
}

TEST_P(CatalogQueryOnFixture, ConfigurationAskedOncePerObjectAndFailuresNamed)
{
    CatalogQuery kept;
    EXPECT_EQ(kept.GetCategoryIDForNode(14), 4);
    // The configuration now names a catalog database that cannot be opened.
    auto config = dbs.home() / "config" / "server.ini";
    std::ofstream(config) << "[CONNECTIONSTRINGS]\nPellion=Provider=SQLite;Data Source="
                          << (dbs.home() / "missing" / "nowhere.db").string() << "\n";
    EXPECT_EQ(kept.GetCategoryIDForNode(14), 4);

    CatalogQuery fresh;
    auto [number, text] = failure([&] { fresh.GetProductData(5); });
    EXPECT_NE(number, 0);
    size_t outer = text.find("METHOD: Omrial.CatalogQuery.GetProductData\r\n");
    size_t inner = text.find("METHOD: Omrial.CatalogQuery.GetCatalogRecordset (executing SQL query: SELECT DISTINCT "
                             "PRODUCT.PRODUCTID,");
    EXPECT_NE(outer, std::string::npos) << text;
    EXPECT_NE(inner, std::string::npos) << text;
    EXPECT_LT(outer, inner) << text;
    EXPECT_NE(failure([&] { fresh.GetFavoriteProducts(nullptr, "", 10, "abuyer", kJune2025); })
                  .second.find("METHOD: Omrial.CatalogQuery.GetFavoriteProducts\r\n"),
              std::string::npos);
}

TEST_P(CatalogQueryOnFixture, LateBoundThroughAPage)
{
    auto application = std::make_shared<platform::asp::Application>();
    application->setValue("PellionConnection_ConnectionString", Variant(dbs.connectionString("catalog")));
    auto rq = std::make_shared<platform::asp::Request>();
    rq->setServerVariable("URL", "/shop/buyer/favorites.asp");
    rq->setServerVariable("REQUEST_METHOD", "GET");
    platform::context::RequestScope scope(platform::context::Intrinsics{
        Variant(rq), Variant(std::make_shared<platform::asp::Response>()), Variant(std::make_shared<platform::asp::Server>()),
        Variant(std::make_shared<platform::asp::Session>("S")), Variant(application)});
    platform::ObjectPtr page = platform::CreateObject("Omrial.Page");
    page->call("ShowPageJump", int16_t(5));
    platform::ObjectPtr query = platform::CreateObject("Omrial.CatalogQuery");
    // With a page the state text has no effect: the request asks for the first page.
    Variant args[] = {Variant(page), Variant("not a state"), Variant(int32_t(2)), Variant("abuyer"), Variant(kJune2025)};
    auto rs = query->invoke("GetFavoriteProducts", platform::InvokeKind::Method, args).as<omrial::DRecordset>();
    ASSERT_TRUE(rs);
    EXPECT_EQ(column(*rs, "PARTNUMBER"), (Rows{"N-540", "F-300"}));
    EXPECT_TRUE(rs->GetIsRecCountON());
    EXPECT_EQ(rs->GetTotalNumberOfRecords(), 6);
    EXPECT_TRUE(rs->GetPageJump());
    EXPECT_EQ(platform::CLng(query->call("GetCategoryIDForNode", int32_t(14))), 4);

    const auto& members = query->dispatchTable().members();
    ASSERT_EQ(members.size(), 18u);  // slots 7 to 24
    EXPECT_EQ(members[7 - 7].name, "GetCatalogProducts");
    EXPECT_EQ(members[10 - 7].name, "CleanupFavorites");
    EXPECT_EQ(members[17 - 7].name, "GetSupplierProducts");
    EXPECT_EQ(members[24 - 7].name, "GetProductPropertyDataEx");
}

INSTANTIATE_TEST_SUITE_P(Providers, CatalogQueryOnFixture, portalix::test::bothProviders,
                         portalix::test::providerName);
