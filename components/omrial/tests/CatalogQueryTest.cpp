// The buyer pages' catalog queries: their statement texts, the rows they find in the test
// catalog on SQLite and PostgreSQL, paging through runs of equal descriptions, the
// clean-up of stale favourites, and what the class refuses to put into a statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "components/omrial/CatalogQuery.h"
#include "components/omrial/DRecordset.h"
#include "platform/ado/Connection.h"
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

// The buyer pages' rows, added to the fixture catalog before each test and found again by
// their keys. Category "Notepads" (a node of the office catalog) holds N-510 to N-531,
// several with the same description; N-510 lies in the pencils as well, N-540 in the
// notebooks of the IT catalog, N-550 in no category at all. N-521 is disabled, N-530 not
// yet in use, N-531 expired in June 2024. Favourites belong to "o'neil" (a buyer) and
// "mrossi" (an approver), users no other test data knows.
class CatalogQueryOnFixture : public portalix::test::ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto cn = platform::ado::Connection::create();
        cn->Open(dbs.connectionString("catalog"));
        auto run = [&](const std::string& sql) { cn->Execute(sql); };
        auto number = [&](const std::string& sql) {
            auto rs = cn->Execute(sql);
            int32_t n = rs->AtEOF() || rs->value(0).isNull() ? 0 : platform::CLng(rs->value(0));
            rs->Close();
            return n;
        };
        auto text = [](int32_t n) { return std::to_string(n); };

        officeCatalog = number("SELECT CATALOGID FROM CATALOG WHERE CATALOGNAME = N'Office Supplies'");
        itCatalog = number("SELECT CATALOGID FROM CATALOG WHERE CATALOGNAME = N'IT Equipment'");
        oldCatalog = number("SELECT CATALOGID FROM CATALOG WHERE CATALOGNAME = N'Office Supplies 2023'");
        folderNode = number("SELECT NODEID FROM CATALOGNODE WHERE NODENAME = N'Writing and filing' AND CATALOGID = " +
                            text(officeCatalog));
        int32_t pencils = number("SELECT CATEGORYID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = N'Pencils'");
        int32_t notebooks = number("SELECT CATEGORYID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = N'Notebooks'");
        int32_t icon = number("SELECT MIN(ICONID) FROM ICON");
        ASSERT_TRUE(officeCatalog && itCatalog && oldCatalog && folderNode && pencils && notebooks && icon);
        ASSERT_EQ(number("SELECT COUNT(*) FROM PRODUCT WHERE PARTNUMBER LIKE N'N-5%'"), 0);
        ASSERT_EQ(number("SELECT COUNT(*) FROM FAVORITES WHERE USERID IN (N'o''neil', N'mrossi')"), 0);

        run("INSERT INTO PRODUCTCATEGORY (CATEGORYNAME, UNSPSCCODE, BUSINESSPARTNERID, SUPPLIERCATALOGID, VERSION) "
            "VALUES (N'Notepads', N'44121706', 1, N'ALP-OFFICE', N'2.0')");
        category = number("SELECT MAX(CATEGORYID) FROM PRODUCTCATEGORY");
        run("INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, SEQUENCE, NODETYPE, CATEGORYID, GROUPID) "
            "VALUES (" + text(officeCatalog) + ", " + text(folderNode) + ", N'Notepads', 3, 1, " + text(category) +
            ", N'G13')");
        node = number("SELECT MAX(NODEID) FROM CATALOGNODE");

        // Group "Paper": sheets first, then format on the product sheet; ruling kept off
        // the sheet; colour is in no group.
        run("INSERT INTO PROPERTYGROUP (PROPERTYGROUPNAME, PROPERTYGROUPFEATUREID, SUPPLIERID) VALUES (N'Paper', N'PAPER', 1)");
        int32_t paper = number("SELECT MAX(PROPERTYGROUPID) FROM PROPERTYGROUP");
        std::map<std::string, int32_t> property;
        for (const char* name : {"Format", "Sheets", "Ruling", "Colour"}) {
            run(std::string("INSERT INTO PROPERTY (PROPERTYNAME, DATATYPE) VALUES (N'") + name + "', " +
                (std::string(name) == "Sheets" ? "1" : "0") + ")");
            property[name] = number("SELECT MAX(PROPERTYID) FROM PROPERTY");
        }
        struct Member {
            const char* property;
            int mandatory, onSheet, sequence;
        } members[] = {{"Format", 0, 1, 2}, {"Sheets", 1, 1, 1}, {"Ruling", 0, 0, 3}};
        for (const auto& m : members)
            run("INSERT INTO PROPSBYPROPGROUP (PROPERTYGROUPID, PROPERTYID, MANDATORY, SHOWINPRODUCTSHEET, SEQUENCE) "
                "VALUES (" + text(paper) + ", " + text(property[m.property]) + ", " + text(m.mandatory) + ", " +
                text(m.onSheet) + ", " + text(m.sequence) + ")");

        struct Product {
            const char *description, *partNumber, *buyFrom, *effective, *expiry;
            int disabled, stock;
            const char *version, *supplierCatalog;
        } added[] = {
            {"Notepad A5, ruled", "N-510", "N'ALP-510'", "{d '2024-01-01'}", "NULL", 0, 1, "2.0", "ALP-OFFICE"},
            {"Notepad A5, ruled", "N-511", "N'ALP-511'", "{d '2024-01-01'}", "NULL", 0, 0, "2.0", "ALP-OFFICE"},
            {"Notepad A5, ruled", "N-512", "N'ALP-512'", "NULL", "NULL", 0, 0, "2.0", "ALP-OFFICE"},
            {"Notepad A4, squared", "N-520", "N'ALP-520'", "{d '2024-01-01'}", "NULL", 0, 0, "2.0", "ALP-OFFICE"},
            {"Notepad A4, squared", "N-521", "N'ALP-521'", "{d '2024-01-01'}", "NULL", 1, 0, "2.0", "ALP-OFFICE"},
            {"Notepad A6, plain", "N-530", "N'ALP''530'", "{d '2099-01-01'}", "NULL", 0, 0, "2.0", "ALP-OFFICE"},
            {"Notepad A6, plain", "N-531", "NULL", "{d '2024-01-01'}", "{d '2024-06-01'}", 0, 0, "2.0", "ALP-OFFICE"},
            {"Docking station", "N-540", "NULL", "{d '2024-01-01'}", "NULL", 0, 1, "1.0", "ALP-IT"},
            {"Desk lamp", "N-550", "NULL", "{d '2024-01-01'}", "NULL", 0, 0, "1.0", "ALP-OFFICE"},
        };
        for (const auto& p : added)
            run(std::string("INSERT INTO PRODUCT (UNITCODE, BUSINESSPARTNERID, PRODUCTDESCRIPTION, PARTNUMBER, "
                            "BUYFROMPARTNUMBER, PRODUCTEFFECTIVITYDATE, PRODUCTEXPIRYDATE, DISABLED, STOCKITEM, VERSION, "
                            "SUPPLIERCATALOGID) VALUES (N'C62', 1, N'") +
                p.description + "', N'" + p.partNumber + "', " + p.buyFrom + ", " + p.effective + ", " + p.expiry +
                ", " + text(p.disabled) + ", " + text(p.stock) + ", N'" + p.version + "', N'" + p.supplierCatalog +
                "')");
        run("UPDATE PRODUCT SET PROPERTYGROUPID = " + text(paper) + " WHERE PARTNUMBER = N'N-510'");
        for (const auto& row : dbs.rows("catalog", "SELECT PARTNUMBER, PRODUCTID FROM PRODUCT")) {
            auto bar = row.find('|');
            products[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
        }
        auto id = [&](const char* partNumber) { return text(product(partNumber)); };

        struct InCategory {
            const char* partNumber;
            int32_t category, sequence;
        } placed[] = {{"N-510", category, 1}, {"N-511", category, 2}, {"N-512", category, 3}, {"N-520", category, 4},
                      {"N-521", category, 5}, {"N-530", category, 6}, {"N-531", category, 7}, {"N-510", pencils, 3},
                      {"N-540", notebooks, 2}};
        for (const auto& p : placed)
            run("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (" + id(p.partNumber) + ", " +
                text(p.category) + ", " + text(p.sequence) + ")");

        // N-510: three property values (one outside its group), two attachments with an
        // icon and one without; its alternatives are N-511 (in use), N-521 (disabled),
        // N-530 (not yet in use) and N-531 (expired). N-520's only alternative is N-531.
        for (auto [name, value] : {std::pair{"Format", "A5"}, {"Sheets", "80"}, {"Colour", "Blue"}})
            run("INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) VALUES (" + id("N-510") + ", " +
                text(property[name]) + ", N'" + value + "')");
        for (auto [file, description, withIcon] : {std::tuple{"notepad-a5.pdf", "Data sheet", true},
                                                    {"notepad-a5-safety.pdf", "Safety sheet", true},
                                                    {"notepad-a5.txt", "Notes", false}})
            run("INSERT INTO ATTACHEDFILE (PRODUCTID, FILENAME, DESCRIPTION, ICONID) VALUES (" + id("N-510") + ", N'" +
                file + "', N'" + description + "', " + (withIcon ? text(icon) : "NULL") + ")");
        for (auto [original, alternative] : {std::pair{"N-510", "N-511"}, {"N-510", "N-521"}, {"N-510", "N-530"},
                                             {"N-510", "N-531"}, {"N-520", "N-531"}})
            run("INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (" + id(original) + ", " +
                id(alternative) + ")");

        // N-510's price lines by price group: the empty group with a 2024 price, a 2025
        // price and a quantity tier from the same day, a line without effective date;
        // group A and a group with a quote in its name.
        struct Price {
            const char *effective, *expiry, *price, *quantityTo, *group;
        } prices[] = {
            {"{d '2024-01-01'}", "{d '2025-01-01'}", "2.5", "NULL", ""},
            {"{d '2025-01-01'}", "NULL", "2.7", "100", ""},
            {"{d '2025-01-01'}", "NULL", "2.4", "NULL", ""},
            {"NULL", "NULL", "9.9", "NULL", ""},
            {"{d '2024-01-01'}", "NULL", "2.2", "NULL", "A"},
            {"{d '2024-01-01'}", "NULL", "2.0", "NULL", "O''Hara"},
        };
        for (const auto& p : prices)
            run("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICEEFFECTIVEDATE, CURRENCYCODE, PRICEEXPIRYDATE, PRICE, "
                "QUANTITYTO, GROUPBY) VALUES (" + id("N-510") + ", " + p.effective + ", N'CHF', " + p.expiry + ", " +
                p.price + ", " + p.quantityTo + ", N'" + p.group + "')");

        // The buyer's favourites: folder 0 holds N-510, N-511 (warehouse), N-520, N-521,
        // N-530, F-300 and N-540 (IT catalog); folder 2 holds N-512; N-531 is no longer
        // present. The approver's: P-100, P-200, F-300 (warehouse) of the office catalog,
        // N-540 of the IT catalog and N-550 of no catalog.
        struct Favorite {
            const char *user, *partNumber;
            int present, warehouse, folder;
        } favorites[] = {
            {"o''neil", "N-510", 1, 0, 0}, {"o''neil", "N-511", 1, 1, 0}, {"o''neil", "N-512", 1, 0, 2},
            {"o''neil", "N-520", 1, 0, 0}, {"o''neil", "N-521", 1, 0, 0}, {"o''neil", "N-530", 1, 0, 0},
            {"o''neil", "N-531", 0, 0, 0}, {"o''neil", "F-300", 1, 0, 0}, {"o''neil", "N-540", 1, 0, 0},
            {"mrossi", "P-100", 1, 0, 0},  {"mrossi", "P-200", 1, 0, 0},  {"mrossi", "F-300", 1, 1, 0},
            {"mrossi", "N-540", 1, 0, 0},  {"mrossi", "N-550", 1, 0, 0},
        };
        for (const auto& f : favorites)
            run(std::string("INSERT INTO FAVORITES (USERID, PRODUCTID, PRESENT, WAREHOUSEFAVORITE, FOLDERID) VALUES (N'") +
                f.user + "', " + id(f.partNumber) + ", " + text(f.present) + ", " + text(f.warehouse) + ", " +
                text(f.folder) + ")");
        cn->Close();
    }

    int32_t product(const std::string& partNumber) const
    {
        auto found = products.find(partNumber);
        return found == products.end() ? 0 : found->second;
    }
    // Product ids as text, for comparing with a column of ids.
    Rows ids(std::initializer_list<const char*> partNumbers) const
    {
        Rows out;
        for (const char* p : partNumbers)
            out.push_back(std::to_string(product(p)));
        return out;
    }

    std::map<std::string, int32_t> products;  // every product by part number
    int32_t officeCatalog = 0, itCatalog = 0, oldCatalog = 0, folderNode = 0, category = 0, node = 0;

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
            return q.GetFavoriteProducts(nullptr, s, n, "o'neil", kJune2025, list, type);
        };
    };
    auto folder = [](int32_t id) {
        return [=](CatalogQuery& q, const std::string& s, int32_t n) {
            return q.GetFavoriteProductsEx(nullptr, s, n, "o'neil", kJune2025, "-1", -1, id);
        };
    };
    auto quick = [](Variant search, std::string list, platform::Date day = kJune2025) {
        return [=](CatalogQuery& q, const std::string& s, int32_t n) {
            return q.GetQuickOrderProducts(nullptr, s, n, day, search, list);
        };
    };
    const std::string office = std::to_string(officeCatalog), it = std::to_string(itCatalog);
    struct Case {
        const char* what;
        List list;
        Rows expected;
    } cases[] = {
        // Disabled (N-521), not yet in use (N-530) and no longer present (N-531) are left out;
        // N-510 lies in two categories of the office catalog and is listed once.
        {"favourites", favorites("-1", -1), {"N-540", "F-300", "N-520", "N-510", "N-511", "N-512"}},
        {"favourites of the IT catalog", favorites(it, -1), {"N-540"}},
        {"favourites of the expired catalog", favorites(" " + std::to_string(oldCatalog) + " ", -1), {"N-510"}},
        {"favourites of two catalogs", favorites(it + "," + std::to_string(oldCatalog), -1), {"N-540", "N-510"}},
        {"favourites of no catalog", favorites("", -1), {}},
        {"favourites of blank catalogs", favorites("   ", -1), {}},
        {"warehouse favourites", favorites("-1", 1), {"N-511"}},
        {"default favourites", favorites("-1", 0), {"N-540", "F-300", "N-520", "N-510", "N-512"}},
        {"type 2 as default", favorites("-1", 2), {"N-540", "F-300", "N-520", "N-510", "N-512"}},
        {"folder 0", folder(0), {"N-540", "F-300", "N-520", "N-510", "N-511"}},
        {"negative folder", folder(-5), {"N-540", "F-300", "N-520", "N-510", "N-511"}},
        {"folder 2", folder(2), {"N-512"}},
        {"quick order by prefix", quick(Variant("n-51*"), office), {"N-510", "N-511", "N-512"}},
        {"quick order, whole numbers only", quick(Variant("N-51"), "-1"), {}},
        {"quick order, supplier number with a quote", quick(Variant("ALP'530"), "-1", platform::DateSerial(2099, 6, 1)),
         {"N-530"}},
        {"quick order, other catalog", quick(Variant("N-5*"), it), {"N-540"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.list, 50), c.expected) << c.what;

    // Quick order without a number: every product in use that some catalog shows, once,
    // by description (N-400 is disabled). The test data of other areas may add products,
    // so only the known ones are compared, in the order listed.
    Rows all = walk(quick(Variant(""), "-1"), 50);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    const std::set<std::string> known = {"P-100", "P-200", "F-300", "N-400", "N-510", "N-511", "N-512",
                                         "N-520", "N-521", "N-530", "N-531", "N-540", "N-550"};
    Rows listed;
    std::copy_if(all.begin(), all.end(), std::back_inserter(listed), [&](const std::string& p) { return known.count(p); });
    EXPECT_EQ(listed, (Rows{"P-200", "N-540", "F-300", "N-520", "N-510", "N-511", "N-512", "N-531", "P-100"}));

    // The category's products in their sequence, marked when the user keeps them.
    CatalogQuery q;
    auto list = q.GetCatalogProducts(nullptr, "", 50, category, "o'neil", kJune2025);
    EXPECT_EQ(column(*list, "PARTNUMBER"), (Rows{"N-510", "N-511", "N-512", "N-520", "N-531"}));
    EXPECT_EQ(column(*list, "PRESENT"), (Rows{"1", "1", "1", "1", "0"}));
    auto other = q.GetCatalogProducts(nullptr, "", 50, category, "mrossi", platform::DateSerial(2023, 6, 1));
    EXPECT_EQ(column(*other, "PARTNUMBER"), (Rows{"N-512"}));
    EXPECT_EQ(column(*other, "PRESENT"), (Rows{"NULL"}));
}

// The favourites and quick-order lists read in index order give what the gathered and
// sorted statements give: the same rows, in the same order, with the same fields, page by
// page at any page size.
TEST_P(CatalogQueryOnFixture, BothListOrdersGiveTheSameRows)
{
    using Order = CatalogQuery::ListOrder;
    auto fields = [](omrial::DRecordset& rs) {
        Rows rows;
        for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) {
            std::string row;
            for (int32_t i = 0; i < rs.Fields()->Count(); ++i) {
                auto field = rs.Fields()->Item(Variant(i));
                row += field->Name + ":" + std::to_string(field->Type_) + ":" + std::to_string(field->Value.type()) +
                       "=" + (field->Value.isNull() ? "NULL" : platform::CStr(field->Value)) + " ";
            }
            rows.push_back(row);
        }
        return rows;
    };
    auto walkStatement = [&](const std::string& sql, int32_t pageSize) {
        Rows seen;
        std::string state;
        for (int guard = 0; guard < 50; ++guard) {
            auto rs = platform::makeObject<omrial::DRecordset>();
            rs->SetConnection(dbs.connectionString("catalog"));
            rs->SetState(state);
            rs->SetPageSize(static_cast<int16_t>(pageSize));
            rs->OpenRS(sql, CatalogQuery::kDescriptionKeyFields);
            Rows page = fields(*rs);
            seen.insert(seen.end(), page.begin(), page.end());
            state = rs->GetStateNext();
            if (state.empty() || page.size() < static_cast<size_t>(pageSize))
                break;
        }
        return seen;
    };
    const std::string office = std::to_string(officeCatalog), it = std::to_string(itCatalog),
                      old = std::to_string(oldCatalog);
    const std::string folder2 = "(F.PRESENT = 1) AND (F.FOLDERID =2)";
    using Statement = std::function<std::string(CatalogQuery&, Order)>;
    auto favorites = [](std::string user, std::string list, int32_t type, std::string folder = "(F.PRESENT = 1)") {
        return Statement([=](CatalogQuery& q, Order order) {
            return q.favoriteProductsSql(user, kJune2025, list, type, folder, order);
        });
    };
    auto quick = [](Variant search, std::string list) {
        return Statement([=](CatalogQuery& q, Order order) {
            return q.quickOrderProductsSql(kJune2025, search, list, order);
        });
    };
    struct Case {
        const char* what;
        Statement statement;
        size_t rows;  // at least
    } cases[] = {
        {"favourites", favorites("o'neil", "-1", -1), 6},
        {"favourites of two catalogs", favorites("o'neil", it + "," + old, -1), 2},
        {"warehouse favourites", favorites("o'neil", "-1", 1), 1},
        {"a folder's favourites", favorites("o'neil", "-1", -1, folder2), 1},
        {"another user's favourites", favorites("mrossi", "-1", 0), 3},
        {"quick order", quick(Variant(""), "-1"), 9},
        {"quick order by prefix", quick(Variant("N-5*"), "-1"), 6},
        {"quick order of two catalogs", quick(Variant(""), office + ", " + it), 8},
    };
    for (const auto& c : cases) {
        CatalogQuery q;
        for (int32_t pageSize : {2, 50}) {
            Rows sortedRows = walkStatement(c.statement(q, Order::Sorted), pageSize);
            Rows indexedRows = walkStatement(c.statement(q, Order::Indexed), pageSize);
            EXPECT_GE(sortedRows.size(), c.rows) << c.what;
            EXPECT_EQ(indexedRows, sortedRows) << c.what << ", pages of " << pageSize;
        }
    }
}

TEST_P(CatalogQueryOnFixture, PagingThroughRepeatedDescriptionsVisitsEveryRowOnce)
{
    auto favorites = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetFavoriteProducts(nullptr, s, n, "o'neil", kJune2025);
    };
    auto quick = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetQuickOrderProducts(nullptr, s, n, kJune2025, Variant("N-5*"));
    };
    auto supplier = [](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetSupplierProducts(nullptr, s, n, 1);
    };
    int32_t notepad = product("N-510");
    auto prices = [=](CatalogQuery& q, const std::string& s, int32_t n) {
        return q.GetProductProcurementPrices(nullptr, s, n, notepad);
    };
    // Favourites and quick order hold two runs of equal descriptions ("Notepad A5, ruled"
    // three times, "Notepad A4, squared" twice), which page sizes 1, 2 and 4 cut through.
    const Rows allFavorites = {"N-540", "F-300", "N-520", "N-510", "N-511", "N-512"};
    const Rows allQuick = {"N-540", "N-520", "N-510", "N-511", "N-512", "N-531"};
    const Rows allSupplier = sorted(dbs.rows("catalog", "SELECT PARTNUMBER FROM PRODUCT WHERE BUSINESSPARTNERID = 1"));
    for (int32_t size : {1, 2, 4}) {
        EXPECT_EQ(walk(favorites, size), allFavorites) << size;
        EXPECT_EQ(walk(quick, size), allQuick) << size;
        EXPECT_EQ(sorted(walk(supplier, size)), allSupplier) << size;
        EXPECT_EQ(sorted(walk(prices, size, "PRICE")), (Rows{"2.4", "2.5", "2.7", "9.9"})) << size;
    }
}

TEST_P(CatalogQueryOnFixture, SupplierPricesAndPropertyLists)
{
    CatalogQuery q;
    const Rows ours = {"N-510", "N-511", "N-512", "N-520", "N-521", "N-530", "N-531", "N-540", "N-550"};
    const Rows everything = sorted(dbs.rows("catalog", "SELECT PARTNUMBER FROM PRODUCT WHERE BUSINESSPARTNERID = 1"));
    EXPECT_EQ(sorted(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "PartNumber", "N-5*"), "PARTNUMBER")), ours);
    EXPECT_EQ(sorted(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "PRODUCTDESCRIPTION", "Notepad A5*"),
                            "PARTNUMBER")),
              (Rows{"N-510", "N-511", "N-512"}));
    // A search field without a value (or the reverse) searches nothing.
    EXPECT_EQ(sorted(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "PARTNUMBER", ""), "PARTNUMBER")), everything);
    EXPECT_EQ(sorted(column(*q.GetSupplierProducts(nullptr, "", 50, 1, "", "N-5*"), "PARTNUMBER")), everything);
    EXPECT_EQ(column(*q.GetSupplierProducts(nullptr, "", 50, 2, "", ""), "PARTNUMBER").size(), 0u);

    int32_t notepad = product("N-510");
    EXPECT_EQ(sorted(column(*q.GetProductProcurementPricesEx(nullptr, "", 50, notepad, "A"), "PRICE")), (Rows{"2.2"}));
    EXPECT_EQ(sorted(column(*q.GetProductProcurementPricesEx(nullptr, "", 50, notepad, "O'Hara"), "PRICE")), (Rows{"2"}));
    // The group lasts for one call only.
    EXPECT_EQ(column(*q.GetProductProcurementPrices(nullptr, "", 50, notepad), "PRICE").size(), 4u);
    EXPECT_EQ(column(*q.GetProductPropertyValues(nullptr, "", 50, notepad), "VALUE"), (Rows{"A5", "80", "Blue"}));
}

TEST_P(CatalogQueryOnFixture, ProductReaders)
{
    CatalogQuery q;
    int32_t notepad = product("N-510");
    const Rows notepadId = ids({"N-510"});
    auto data = q.GetProductData(notepad);
    EXPECT_EQ(column(data, "PARTNUMBER"), (Rows{"N-510"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "ATTACHEDID"), notepadId);
    data->MoveFirst();
    EXPECT_EQ(column(data, "PROPVALUEID"), notepadId);
    data->MoveFirst();
    EXPECT_EQ(column(data, "ALTERNATIVEID"), notepadId);
    data = q.GetProductData(product("F-300"));
    EXPECT_EQ(column(data, "ALTERNATIVEID"), (Rows{"NULL"}));
    data->MoveFirst();
    EXPECT_EQ(column(data, "UNITDESCRIPTION"), (Rows{"Box"}));
    int32_t missing = 0;
    for (const auto& [partNumber, id] : products)
        missing = std::max(missing, id);
    EXPECT_TRUE(q.GetProductData(missing + 1)->AtEOF());

    EXPECT_EQ(column(q.GetProductPropertyData(notepad), "PROPERTYNAME"), (Rows{"Sheets", "Colour", "Format"}));
    bool onSheet = false;
    EXPECT_EQ(column(q.GetProductPropertyDataEx(notepad, onSheet), "PROPERTYNAME"),
              (Rows{"Sheets", "Colour", "Format"}));
    onSheet = true;
    EXPECT_EQ(column(q.GetProductPropertyDataEx(notepad, onSheet), "PROPERTYNAME"), (Rows{"Sheets", "Format"}));
    EXPECT_TRUE(onSheet);
    // The attachment without an icon is not listed.
    EXPECT_EQ(sorted(column(q.GetProductAttachmentData(notepad), "FILENAME")),
              (Rows{"notepad-a5-safety.pdf", "notepad-a5.pdf"}));

    EXPECT_EQ(sorted(column(q.GetAlternativeProducts(notepad), "ALTERNATIVEPRODUCT")),
              sorted(ids({"N-511", "N-521", "N-530", "N-531"})));
    EXPECT_EQ(column(q.GetAlternativeProducts(notepad, Variant(int32_t(1))), "ALTERNATIVEPRODUCT"), Rows{});
    struct Present {
        const char* product;
        platform::Date day;
        Variant flag;
        bool expected;
    } present[] = {
        {"N-510", kJune2025, Variant(int32_t(-1)), true},  // N-511 is in use
        {"N-510", kJune2025, Variant(true), true},
        {"N-510", kJune2025, Variant("0"), true},
        {"N-510", kJune2025, Variant(int32_t(1)), false},  // no alternative is a stock item
        {"N-520", platform::DateSerial(2024, 6, 1), Variant(int32_t(-1)), true},  // expires that day
        {"N-520", platform::DateSerial(2024, 6, 2), Variant(int32_t(-1)), false},
        {"N-520", platform::DateSerial(2023, 12, 31), Variant(int32_t(-1)), false},  // not yet in use
        {"F-300", kJune2025, Variant(int32_t(-1)), false},
    };
    for (const auto& p : present)
        EXPECT_EQ(q.AlternativeProductsPresent(product(p.product), p.day, p.flag), p.expected)
            << p.product << " " << platform::CStr(Variant(p.day)) << " " << platform::CStr(p.flag);
    EXPECT_EQ(failure([&] { q.AlternativeProductsPresent(notepad, kJune2025, Variant("x")); }).first,
              platform::err::TypeMismatch);

    EXPECT_EQ(q.GetCategoryIDForNode(node), category);
    EXPECT_EQ(q.GetCategoryIDForNode(folderNode), -1);  // a folder node
    EXPECT_EQ(q.GetCategoryIDForNode(node + 1000), -1);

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
        auto rs = p.group.empty() ? q.GetProductPriceInfo(notepad, p.day) : q.GetProductPriceInfoEx(notepad, p.day, p.group);
        EXPECT_EQ(sorted(column(rs, "PRICE")), p.expected) << platform::CStr(Variant(p.day)) << " " << p.group;
    }
    // After an Ex call the object reads the empty group again.
    EXPECT_EQ(sorted(column(q.GetProductPriceInfo(notepad, kJune2025), "PRICE")), (Rows{"2.4", "2.7"}));
}

TEST_P(CatalogQueryOnFixture, CleanupDeletesStaleFavouritesFromTheThresholdOn)
{
    auto left = [&] { return sorted(dbs.rows("catalog", "SELECT PRODUCTID FROM FAVORITES WHERE USERID = N'mrossi'")); };
    auto buyers = [&] { return sorted(dbs.rows("catalog", "SELECT PRODUCTID FROM FAVORITES WHERE USERID = N'o''neil'")); };
    const Rows all = sorted(ids({"P-100", "P-200", "F-300", "N-540", "N-550"}));
    const std::string office = std::to_string(officeCatalog), it = std::to_string(itCatalog);
    ASSERT_EQ(left(), all);
    CatalogQuery q;
    // Only N-550 lies in no catalog: below the default threshold of 4 nothing goes.
    EXPECT_EQ(q.CleanupFavorites("mrossi"), 0);
    EXPECT_EQ(left(), all);
    // Seen from the IT catalog, P-100, P-200 and N-550 are stale among the default
    // favourites (F-300 is a warehouse one): 3, below the threshold.
    EXPECT_EQ(q.CleanupFavorites("mrossi", it, 0), 0);
    EXPECT_EQ(left(), all);
    // An empty list of catalogs says nothing about staleness.
    EXPECT_EQ(q.CleanupFavorites("mrossi", " ", -1, 0), 0);
    EXPECT_EQ(left(), all);
    Rows buyer = buyers();
    EXPECT_EQ(q.CleanupFavorites("o'neil", office, -1, 1), 1);  // the buyer's N-540 of the IT catalog
    buyer.erase(std::find(buyer.begin(), buyer.end(), ids({"N-540"}).front()));
    EXPECT_EQ(buyers(), buyer);
    EXPECT_EQ(q.CleanupFavorites("mrossi", it), 4);
    EXPECT_EQ(left(), ids({"N-540"}));
    EXPECT_EQ(q.CleanupFavorites("mrossi", "-1", -1, 1), 0);
    EXPECT_EQ(failure([&] { q.CleanupFavorites("mrossi", it + " OR 1=1", -1, 0); }).first,
              platform::err::InvalidProcedureCall);
    EXPECT_EQ(left(), ids({"N-540"}));
}

TEST_P(CatalogQueryOnFixture, ConfigurationAskedOncePerObjectAndFailuresNamed)
{
    CatalogQuery kept;
    EXPECT_EQ(kept.GetCategoryIDForNode(node), category);
    // The configuration now names a catalog database that cannot be opened.
    auto config = dbs.home() / "config" / "server.ini";
    std::ofstream(config) << "[CONNECTIONSTRINGS]\nPellion=Provider=SQLite;Data Source="
                          << (dbs.home() / "missing" / "nowhere.db").string() << "\n";
    EXPECT_EQ(kept.GetCategoryIDForNode(node), category);

    CatalogQuery fresh;
    auto [number, text] = failure([&] { fresh.GetProductData(product("N-510")); });
    EXPECT_NE(number, 0);
    size_t outer = text.find("METHOD: Omrial.CatalogQuery.GetProductData\r\n");
    size_t inner = text.find("METHOD: Omrial.CatalogQuery.GetCatalogRecordset (executing SQL query: SELECT DISTINCT "
                             "PRODUCT.PRODUCTID,");
    EXPECT_NE(outer, std::string::npos) << text;
    EXPECT_NE(inner, std::string::npos) << text;
    EXPECT_LT(outer, inner) << text;
    EXPECT_NE(failure([&] { fresh.GetFavoriteProducts(nullptr, "", 10, "o'neil", kJune2025); })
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
    Variant args[] = {Variant(page), Variant("not a state"), Variant(int32_t(2)), Variant("o'neil"), Variant(kJune2025)};
    auto rs = query->invoke("GetFavoriteProducts", platform::InvokeKind::Method, args).as<omrial::DRecordset>();
    ASSERT_TRUE(rs);
    EXPECT_EQ(column(*rs, "PARTNUMBER"), (Rows{"N-540", "F-300"}));
    EXPECT_TRUE(rs->GetIsRecCountON());
    EXPECT_EQ(rs->GetTotalNumberOfRecords(), 6);
    EXPECT_TRUE(rs->GetPageJump());
    EXPECT_EQ(platform::CLng(query->call("GetCategoryIDForNode", node)), category);

    const auto& members = query->dispatchTable().members();
    ASSERT_EQ(members.size(), 18u);  // slots 7 to 24
    EXPECT_EQ(members[7 - 7].name, "GetCatalogProducts");
    EXPECT_EQ(members[10 - 7].name, "CleanupFavorites");
    EXPECT_EQ(members[17 - 7].name, "GetSupplierProducts");
    EXPECT_EQ(members[24 - 7].name, "GetProductPropertyDataEx");
}

INSTANTIATE_TEST_SUITE_P(Providers, CatalogQueryOnFixture, portalix::test::bothProviders,
                         portalix::test::providerName);
