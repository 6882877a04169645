// The statements the catalog loader runs for every article and map, translated as the
// SQLite provider runs them on the catalog schema: none may read a whole table, so a
// load costs the same per article however large the catalog already is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "testing/SqlitePlan.h"

namespace {

class LookupPlanTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        platform::ado::dialect::registerSqlServerSemantics(db);
        ASSERT_NO_FATAL_FAILURE(
            portalix::test::runSqlServerScript(db, std::string(PORTALIX_SOURCE_DIR) + "/db/catalog.sql"));
    }
    void TearDown() override { sqlite3_close(db); }

    // The plan's steps, one per line.
    std::string plan(const std::string& sqlServerText)
    {
        return portalix::test::queryPlan(db, platform::ado::dialect::translate(sqlServerText));
    }

    sqlite3* db = nullptr;
};

}  // namespace

TEST_F(LookupPlanTest, NoPerArticleStatementReadsAWholeTable)
{
    const std::vector<std::string> statements = {
        // the article's product, by the supplier's article id within supplier, version and catalog
        "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'NW-0000001' AND BUSINESSPARTNERID=1 AND VERSION = "
        "'1.0'  AND (EXISTS (SELECT CATALOGNODE.CATALOGID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE "
        "CATALOGNODE.CATALOGID =1 AND PRODUCTSBYCATEGORY.CATEGORYID  = CATALOGNODE.CATEGORYID AND "
        "PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID) OR (PRODUCT.SUPPLIERCATALOGID = 'NW-BULK' AND NOT EXISTS "
        "(SELECT PRODUCTSBYCATEGORY.PRODUCTID FROM PRODUCTSBYCATEGORY WHERE PRODUCTSBYCATEGORY.PRODUCTID = "
        "PRODUCT.PRODUCTID)))  ORDER BY PRODUCTID",
        "SELECT * FROM PRODUCT WHERE PRODUCTID=17 AND VERSION = '1.0' ORDER BY PRODUCTID",
        // manufacturer, unit and commodity code
        "SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = 'Papyrus Werke'",
        "SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERID ='PapyruNord' ORDER BY MANUFACTURERID",
        "SELECT UNITCODE FROM UNIT WHERE UNITCODE='PK'",
        "SELECT COMMODITYCODE FROM COMMODITY WHERE COMMODITYCODE='44121701'",
        // features: group, property within the group, enumeration values
        "SELECT PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = 1 AND  PROPERTYGROUPNAME ='Papier'",
        "select PROPERTYID from PROPERTY where PROPERTYNAME ='Papier Format' AND PROPERTYID in (select PROPERTYID from "
        "PROPSBYPROPGROUP where PROPERTYGROUPID = 1)",
        "SELECT PROPERTYID FROM PROPERTYENUM WHERE PROPERTYID=3 AND VALUE='A4 1234'",
        "SELECT ISNULL(MAX(SEQUENCEID), 0) FROM PROPERTYENUM WHERE PROPERTYID=3",
        "UPDATE PRODUCT SET PROPERTYGROUPID =1 WHERE PRODUCTID=17",
        // prices
        "SELECT PRICEID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =17 AND GROUPBY IS NULL AND  QUANTITYTO =9 AND "
        "PRICEEFFECTIVEDATE ='2026-01-01' AND CURRENCYCODE='EUR' ORDER BY PRODUCTID,GROUPBY,QUANTITYTO,PRICEEFFECTIVEDATE ",
        "SELECT PRICEID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =17 AND GROUPBY='DE' AND  QUANTITYTO =9 AND "
        "PRICEEFFECTIVEDATE ='2026-01-01' AND CURRENCYCODE='EUR' ORDER BY PRODUCTID,GROUPBY,QUANTITYTO,PRICEEFFECTIVEDATE ",
        // updates and deletes of an article's rows
        "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=17",
        "DELETE FROM PRODUCTPROPVALUE WHERE PRODUCTID=17",
        "DELETE FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT=17",
        "DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=17",
        "DELETE FROM PRODUCT WHERE PRODUCTID=17",
        // references
        "SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID = 'NW-BULK' AND VERSION ='1.0' ORDER BY "
        "SUPPLIERCATALOGID,CATALOGID",
        // maps
        "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = 'NW-0000001' AND BUSINESSPARTNERID=1 AND VERSION = "
        "'1.0' AND SUPPLIERCATALOGID = 'NW-BULK'",
        "SELECT CATEGORYID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1))  WHERE CATALOGID =1 AND GROUPID='1.2.3'",
        "SELECT PRODUCTID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=17 AND CATEGORYID=4 ORDER BY PRODUCTID,CATEGORYID",
        "DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=17  AND CATEGORYID=4",
    };
    for (const auto& statement : statements) {
        std::string steps = plan(statement);
        ASSERT_FALSE(steps.empty()) << statement;
        std::istringstream lines(steps);
        for (std::string step; std::getline(lines, step);)
            EXPECT_NE(step.rfind("SCAN ", 0), 0u) << statement << "\n" << steps;
    }
}

TEST_F(LookupPlanTest, EnumerationValuesAreFoundByPropertyAndValue)
{
    // Both columns of the index, so the look-up reads one entry, not every value of the
    // property under the case-insensitive collation.
    std::string steps = plan("SELECT PROPERTYID FROM PROPERTYENUM WHERE PROPERTYID=3 AND VALUE='A4 1234'");
    EXPECT_NE(steps.find("IX_PROPERTYENUM_PROPERTYVALUE (PROPERTYID=? AND VALUE=?)"), std::string::npos) << steps;
}
