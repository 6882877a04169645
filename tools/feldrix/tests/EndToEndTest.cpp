// Whole catalogs through the real run: a new catalog, an update of its products and an
// update of its prices, loaded one after the other into fresh SQLite databases, each
// followed by a comparison of the catalog's rows with the step's expected tables
// (tests/data/<step>.expected). Then the loads that must fail, each of which has to leave
// the catalog database exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {


// The tables an expected file may name, each as the query whose rows it lists.
const std::map<std::string, std::string>& tableQueries()
{
    static const std::map<std::string, std::string> queries{
        {"products",
         "SELECT P.PARTNUMBER, P.BUYFROMPARTNUMBER, P.PRODUCTDESCRIPTION, P.UNITCODE, P.MFRPARTNUMBER, "
         "P.MANUFACTURERID, P.PRICEQUANTITY, P.IMAGEFILENAME, G.PROPERTYGROUPNAME FROM PRODUCT P LEFT JOIN "
         "PROPERTYGROUP G ON G.PROPERTYGROUPID = P.PROPERTYGROUPID ORDER BY P.PARTNUMBER"},
        {"prices",
         "SELECT P.PARTNUMBER, C.GROUPBY, C.QUANTITYTO, C.PRICE, C.DISCOUNTPERC, C.PRICETAXPERCENTAGE, C.CURRENCYCODE, "
         "C.PRICEEFFECTIVEDATE, C.PRICEEXPIRYDATE FROM CATALOGPRODUCTPRICE C, PRODUCT P WHERE C.PRODUCTID = "
         "P.PRODUCTID ORDER BY P.PARTNUMBER, C.PRICEID"},
        {"values",
         "SELECT P.PARTNUMBER, R.PROPERTYNAME, V.VALUE FROM PRODUCTPROPVALUE V, PRODUCT P, PROPERTY R WHERE "
         "V.PRODUCTID = P.PRODUCTID AND V.PROPERTYID = R.PROPERTYID ORDER BY 1, 2"},
        {"enumerations",
         "SELECT R.PROPERTYNAME, E.SEQUENCEID, E.VALUE FROM PROPERTYENUM E, PROPERTY R WHERE E.PROPERTYID = "
         "R.PROPERTYID ORDER BY 1, 2"},
        {"links",
         "SELECT P.PARTNUMBER, N.GROUPID FROM PRODUCTSBYCATEGORY L, PRODUCT P, CATALOGNODE N WHERE L.PRODUCTID = "
         "P.PRODUCTID AND N.CATEGORYID = L.CATEGORYID ORDER BY 1, 2"},
        {"alternatives",
         "SELECT O.PARTNUMBER, T.PARTNUMBER FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
         "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID ORDER BY 1, 2"},
        {"manufacturers", "SELECT MANUFACTURERID, MANUFACTURERNAME FROM MANUFACTURER ORDER BY 1"},
    };
    return queries;
}

// "[name]" starts a section; the lines up to the next one are its rows ("#" comments and
// blank lines aside). The section "log" lists texts the protocol must contain.
std::map<std::string, std::vector<std::string>> readExpected(const std::filesystem::path& file)
{
    std::map<std::string, std::vector<std::string>> sections;
    std::ifstream in(file);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            sections[current];
        } else {
            sections[current].push_back(line);
        }
    }
    return sections;
}

class EndToEndTest : public LoaderTest {
protected:
    std::string run(const std::filesystem::path& file) { return upload(file); }

};

}  // namespace

TEST_F(EndToEndTest, NewCatalogThenProductUpdateThenPriceUpdate)
{
    for (const char* step : {"e2e-1-new-catalog", "e2e-2-update-products", "e2e-3-update-prices"}) {
        SCOPED_TRACE(step);
        std::string log = run(kData / (std::string(step) + ".xml"));
        EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
        auto expected = readExpected(kData / (std::string(step) + ".expected"));
        ASSERT_FALSE(expected.empty());
        for (const auto& [table, wanted] : expected) {
            if (table == "log") {
                for (const auto& text : wanted)
                    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
                continue;
            }
            auto query = tableQueries().find(table);
            ASSERT_NE(query, tableQueries().end()) << "no query for [" << table << "]";
            EXPECT_EQ(rows(query->second), wanted) << "[" << table << "]";
        }
    }
}

TEST_F(EndToEndTest, FailedLoadsLeaveTheDatabaseExactlyAsBefore)
{
    std::string log = run(kData / "e2e-1-new-catalog.xml");
    ASSERT_NE(log.find("Catalog commit successful."), std::string::npos) << log;

    std::string products = TestDatabases::read(kData / "e2e-2-update-products.xml");
    std::string prices = TestDatabases::read(kData / "e2e-3-update-prices.xml");
    // The second price update names a territory longer than its column: that row's insert fails.
    std::string longTerritory = prices;
    longTerritory.replace(longTerritory.rfind("<TAX>0.19</TAX>"), 0, "<TERRITORY>" + std::string(70, 'T') + "</TERRITORY>");
    const struct {
        const char* name;
        std::string xml;
        const char* message;
    } cases[] = {
        // Cut off in the middle of the articles: everything already written goes again.
        {"malformed", products.substr(0, products.find("<ARTICLE mode=\"delete\">")), "[ERROR]"},
        {"failing statement", longTerritory, "Insert failed in CATALOGPRODUCTPRICE"},
        {"new catalog again", TestDatabases::read(kData / "e2e-1-new-catalog.xml"),
         "T_NEW_CATALOG is illegal. Catalog already uploaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before = TestDatabases::read(dbs.file("catalog"));
        auto file = dbs.home / "failing.xml";
        std::ofstream(file, std::ios::binary) << c.xml;
        log = run(file);
        EXPECT_EQ(log.find("Catalog commit successful."), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database changed\n" << log;
    }
    // The database still takes the updates afterwards.
    log = run(kData / "e2e-2-update-products.xml");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
}

TEST_F(EndToEndTest, AnotherPartysCatalogLoadsOnceItsSupplierIsABusinessPartner)
{
    std::string xml = TestDatabases::read(kData / "e2e-1-new-catalog.xml");
    for (auto [from, to] : {std::pair<std::string, std::string>{"315123456", "987654321"},
                            {"Nordwind Bürobedarf GmbH", "Acme Office Supplies Ltd"}})
        xml.replace(xml.find(from), from.size(), to);
    auto file = dbs.home / "acme.xml";
    std::ofstream(file, std::ios::binary) << xml;

    std::string before = TestDatabases::read(dbs.file("catalog"));
    bool committed = true;
    std::string log = upload(file, &committed);
    EXPECT_FALSE(committed);
    EXPECT_NE(log.find("Suppplier ID (business partner name = Acme Office Supplies Ltd, duns number = 987654321) "
                       "not present in Business Partner table."),
              std::string::npos)
        << log;
    EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database changed\n" << log;

    // The supplier added as the README shows it.
    auto common = platform::ado::Connection::create();
    common->Open(dbs.connectionString("common"));
    common->Execute("INSERT INTO BUSINESSPARTNER (NAME, DUNSNUMBER, BUSINESSID, CURRENCYCODE) "
                    "VALUES (N'Acme Office Supplies Ltd', N'987654321', N'ACME', N'EUR')");
    common->Close();

    log = upload(file, &committed);
    EXPECT_TRUE(committed) << log;
    // The catalog is the new partner's.
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP"),
              rows("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSID = 'ACME'", "|", "", "common"));
}
