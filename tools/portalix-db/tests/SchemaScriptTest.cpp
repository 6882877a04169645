// The schema files as the tool reads them, and what a schema file may not hold.
#include <gtest/gtest.h>

#include "platform/automation/Error.h"
#include "tools/portalix-db/SchemaScript.h"
#include "tools/portalix-db/SchemaTool.h"

using namespace portalixdb;

namespace {

// Collects a parsed table's column names in declaration order, so the comparisons check order as
// well as membership.
std::vector<std::string> columnNames(const TableDecl& t)
{
    std::vector<std::string> out;
    for (const ColumnDecl& c : t.columns)
        out.push_back(c.name);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

// The test's name marks these as tables filled by positional inserts, where values bind to columns
// by position, so the parsed order is checked exactly. A reordered declaration would fail here.
TEST(SchemaScript, PositionalInsertTablesKeepTheirColumnOrder)
{
    const SchemaScript& common = *schemaNamed("common");
    const SchemaScript& catalog = *schemaNamed("catalog");
    EXPECT_EQ(columnNames(*common.table("CURRENCY")),
              (Names{"CURRENCYCODE", "CURRENCYNAME", "HOMECURRENCY", "EURO", "EPC", "DECIMALS", "LOCALEID"}));
    EXPECT_EQ(columnNames(*common.table("CURRENCYRATE")),
              (Names{"CURRENCYCODE", "EFFECTIVEDATE", "EXPIRYDATE", "HOMESALESRATE", "EUROSALESRATE", "RATEFACTOR"}));
    EXPECT_EQ(columnNames(*common.table("BPSPERUSER")), (Names{"USERID", "BUSINESSPARTNERID"}));
    EXPECT_EQ(columnNames(*catalog.table("UNSPSCCODES")), (Names{"PARENTCODE", "UNSPSCCODE", "LEVELNUMBER", "DESCRIPTION"}));
    // A column's definition keeps everything from its name through its constraints. SchemaToolTest
    // expects that same text after ALTER TABLE ... ADD.
    EXPECT_EQ(common.table("CURRENCY")->columns[0].definition, "CURRENCYCODE NVARCHAR(3) NOT NULL PRIMARY KEY");
}

// For each database name, the script schemaNamed returns must declare exactly these tables in this
// order. Comparing whole vectors fails on a missing, extra or reordered table.
TEST(SchemaScript, EveryTableTheComponentsNameIsDeclared)
{
    struct Case {
        const char* database;
        Names tables;
    } cases[] = {
        {"catalog",
         {"CATALOG", "CATALOGNODE", "PRODUCTCATEGORY", "CATALOGNODEBYUSER", "USERNODE", "CATALOGNODEBYBP",
          "FAVORITEFOLDERS", "VISIBILITIESBYCATEGORY", "CATALOGBYLANGUAGE", "ICON", "PRODUCT", "PRODUCTSBYCATEGORY",
          "PRODUCTPROPVALUE", "PRODUCTBUYER", "FAVORITES", "CATALOGPRODUCTPRICE", "ALTERNATIVEPRODUCTS", "ATTACHEDFILE",
          "MANUFACTURER", "CONTRACTLINES", "COMMODITY", "TAXCODES", "PROPERTY", "PROPERTYENUM", "PROPERTYGROUP",
          "PROPSBYPROPGROUP", "UNIT", "HAZARDOUSCLASS", "UNSPSCCODES", "FAQCATEGORY", "FAQVISIBILITY", "FAQISSUE"}},
        {"common",
         {"CURRENCY", "CURRENCYRATE", "BUSINESSPARTNER", "ADDRESS", "BUSINESSPARTNERADDRESS", "CUSTOMER", "COUNTRY",
          "TRANSPORTCARRIER", "BUSINESSPARTNERGROUP", "BPSBYBUSINESSPARTNERGRP", "BPSPERUSER", "PAYMENTTERM",
          "PAYMENTMETHOD", "DELIVERYTERM", "DELIVERYMETHOD", "PACKAGINGTERM", "WARRANTYTERM", "PENALTYTERM", "OFFICE",
          "EMPLOYEE", "WAREHOUSE", "WORKCENTER", "ROLE"}},
        {"backend",
         {"BISINSTANCE", "BISPROPERTY", "BISPROPERTYVALUES", "IMPLEMENTEDDATAPROVIDER", "I18NTEXT", "I18NFIELDNAMES",
          "I18NFIELDVALUES"}},
    };
    for (const Case& c : cases) {
        const SchemaScript& schema = *schemaNamed(c.database);
        Names declared;
        for (const TableDecl& t : schema.tables)
            declared.push_back(t.name);
        EXPECT_EQ(declared, c.tables) << c.database;
    }
    // An unknown database name yields nullptr rather than an error, so a caller must check the
    // result before dereferencing it.
    EXPECT_EQ(schemaNamed("other"), nullptr);
}

// The catalog schema must hold this index on CATALOGNODE, and its SQL text must list CATALOGID
// before GROUPID.
TEST(SchemaScript, TheLoadersIndexServesItsLookUp)
{
    const SchemaScript& catalog = *schemaNamed("catalog");
    const IndexDecl* found = nullptr;
    for (const IndexDecl& i : catalog.indexes)
        if (i.name == "IDX_CATALOGNODE_1")
            found = &i;
    // ASSERT ends the test here, so found is never dereferenced while null.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->table, "CATALOGNODE");
    EXPECT_NE(found->sql.find("(CATALOGID, GROUPID)"), std::string::npos);
}

TEST(SchemaScript, RefusesWhatDoesNotBelongInASchemaFile)
{
    // Each script must raise platform::Error. They hold, in turn, a data statement, an index on an
    // undeclared table, a table declared twice, an unclosed parenthesis, and text after the column
    // list.
    const char* bad[] = {
        "CREATE TABLE A (X INT)\nGO\nINSERT INTO A VALUES (1)\nGO",
        "CREATE INDEX IX ON MISSING (X)\nGO",
        "CREATE TABLE A (X INT)\nGO\nCREATE TABLE A (Y INT)\nGO",
        "CREATE TABLE A (X INT\nGO",
        "CREATE TABLE A (X INT) WITH X\nGO",
    };
    for (const char* script : bad)
        EXPECT_THROW(parseSchema(script), platform::Error) << script;

    // The accepted script drops the dbo. prefix from table names. The comma inside DECIMAL(12,6)
    // does not split the column, and the table-level CONSTRAINT clause is not taken as a column.
    SchemaScript s = parseSchema("CREATE TABLE dbo.A (X INT, Y DECIMAL(12,6) NULL,\n"
                                 "CONSTRAINT PK_A PRIMARY KEY (X, Y))\nGO\n"
                                 "CREATE UNIQUE INDEX IX_A ON dbo.A (Y)\nGO\n");
    ASSERT_EQ(s.tables.size(), 1u);
    EXPECT_EQ(columnNames(s.tables[0]), (Names{"X", "Y"}));
    EXPECT_EQ(s.tables[0].columns[1].definition, "Y DECIMAL(12,6) NULL");
    ASSERT_EQ(s.indexes.size(), 1u);
    // The index records its table without the dbo. prefix, so it matches the declared table name
    // A.
    EXPECT_EQ(s.indexes[0].table, "A");
}
