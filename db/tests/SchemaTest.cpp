// The three schemas and the demonstration data on real SQLite databases, through the
// database layer: creating twice changes nothing, what is missing is added, the seed
// loads once, and the layouts the components rely on hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/automation/Error.h"
#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/ResultWriter.h"
#include "tools/portalix-db/SchemaTool.h"

namespace fs = std::filesystem;
using namespace portalixdb;

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Collect : ResultSink {
    Rows rows;
    int64_t affected = -1;
    void columns(const std::vector<std::string>&) override {}
    void row(const std::vector<platform::Variant>& values) override
    {
        std::vector<std::string> r;
        for (const platform::Variant& v : values)
            r.push_back(formatField(v));
        rows.push_back(r);
    }
    void rowsAffected(int64_t count) override { affected = count; }
};

class SchemaTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("portalix-schema-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<Database> open(const std::string& name)
    {
        return openDatabase("Provider=SQLite;Data Source=" + (dir / (name + ".db")).string(), true);
    }

    static Rows query(Database& db, const std::string& sql)
    {
        Collect c;
        db.execute(sql, c);
        return c.rows;
    }
    static int64_t exec(Database& db, const std::string& sql)
    {
        Collect c;
        db.execute(sql, c);
        return c.affected;
    }
};

}  // namespace

TEST_F(SchemaTest, CreatingTwiceChangesNothing)
{
    for (const char* name : {"catalog", "common", "backend"}) {
        const SchemaScript& schema = *schemaNamed(name);
        auto db = open(name);
        CreateReport first = createSchema(*db, schema);
        EXPECT_EQ(first.tablesCreated, static_cast<int>(schema.tables.size())) << name;
        EXPECT_EQ(first.indexesCreated, static_cast<int>(schema.indexes.size())) << name;
        EXPECT_EQ(first.tablesPresent + first.indexesPresent, 0) << name;

        CreateReport second = createSchema(*db, schema);
        EXPECT_EQ(second.tablesCreated + second.indexesCreated + second.columnsAdded, 0) << name;
        EXPECT_EQ(second.tablesPresent, static_cast<int>(schema.tables.size())) << name;
        EXPECT_EQ(second.indexesPresent, static_cast<int>(schema.indexes.size())) << name;
        for (const TableDecl& t : schema.tables) {
            auto columns = db->tableColumns(t.name);
            ASSERT_TRUE(columns) << t.name;
            EXPECT_EQ(columns->size(), t.columns.size()) << t.name;
        }
        for (const IndexDecl& i : schema.indexes)
            EXPECT_TRUE(db->indexExists(i.name)) << i.name;
    }
}

TEST_F(SchemaTest, AddsWhatIsMissingAndKeepsRows)
{
    auto db = open("catalog");
    exec(*db, "CREATE TABLE UNIT (UNITCODE NVARCHAR(20) NOT NULL PRIMARY KEY)");
    exec(*db, "INSERT INTO UNIT (UNITCODE) VALUES (N'C62')");
    const SchemaScript& schema = *schemaNamed("catalog");
    CreateReport r = createSchema(*db, schema);
    EXPECT_EQ(r.tablesPresent, 1);
    EXPECT_EQ(r.tablesCreated, static_cast<int>(schema.tables.size()) - 1);
    // The column, and the index over it, are added where the layer can add a column, and
    // named otherwise; everything else is created either way.
    if (r.columnsAdded) {
        EXPECT_EQ(r.indexesCreated, static_cast<int>(schema.indexes.size()));
        EXPECT_EQ(query(*db, "SELECT UNITCODE, UNITDESCRIPTION FROM UNIT"), (Rows{{"C62", "NULL"}}));
    } else {
        ASSERT_EQ(r.notAdded.size(), 2u);
        EXPECT_EQ(r.notAdded[0].rfind("table UNIT lacks column UNITDESCRIPTION: ", 0), 0u) << r.notAdded[0];
        EXPECT_EQ(r.notAdded[1].rfind("table UNIT lacks index IX_UNIT_DESCRIPTION: ", 0), 0u) << r.notAdded[1];
        EXPECT_EQ(r.indexesCreated, static_cast<int>(schema.indexes.size()) - 1);
    }
    EXPECT_EQ(query(*db, "SELECT UNITCODE FROM UNIT"), (Rows{{"C62"}}));
}

TEST_F(SchemaTest, SeedsOnce)
{
    for (const char* name : {"catalog", "common"}) {
        auto db = open(name);
        CreateReport created;
        SeedReport first = seedDatabase(*db, *schemaNamed(name), *seedNamed(name), &created);
        EXPECT_GT(created.tablesCreated, 0) << name;
        EXPECT_GT(first.rowsWritten, 0) << name;
        SeedReport second = seedDatabase(*db, *schemaNamed(name), *seedNamed(name));
        EXPECT_EQ(second.rowsWritten, 0) << name;
        EXPECT_EQ(second.statements, first.statements) << name;
    }
    auto common = open("common");
    EXPECT_EQ(query(*common, "SELECT CURRENCYCODE FROM CURRENCY WHERE HOMECURRENCY = 1 AND EURO = 1"), (Rows{{"EUR"}}));
    EXPECT_EQ(query(*common, "SELECT COUNT(*) FROM CURRENCY C INNER JOIN CURRENCYRATE R ON R.CURRENCYCODE = C.CURRENCYCODE "
                             "WHERE R.EFFECTIVEDATE <= {d '2024-06-01'} AND R.EXPIRYDATE IS NULL"),
              (Rows{{"5"}}));
    EXPECT_EQ(query(*common, "SELECT BP.NAME, A.CITY1 FROM BUSINESSPARTNER BP "
                             "INNER JOIN BUSINESSPARTNERADDRESS L ON L.BUSINESSPARTNERID = BP.BUSINESSPARTNERID "
                             "INNER JOIN ADDRESS A ON A.ADDRESSID = L.ADDRESSID AND A.ADDRESSID = BP.POSTALADDRESSID "
                             "WHERE BP.BUSINESSID = N'NORDWIND' AND BP.BISSUPPLIERCODE = N'S1000'"),
              (Rows{{"Nordwind Bürobedarf GmbH", "Hamburg"}}));
    auto catalog = open("catalog");
    EXPECT_EQ(query(*catalog, "SELECT TOP 1 ICONFILENAME FROM ICON"), (Rows{{"default.gif"}}));
    EXPECT_EQ(query(*catalog, "SELECT COUNT(*) FROM UNIT"), (Rows{{"7"}}));
    EXPECT_EQ(query(*catalog, "SELECT LEVELNUMBER, DESCRIPTION FROM UNSPSCCODES WHERE PARENTCODE = N'441217' "
                              "AND UNSPSCCODE = N'06'"),
              (Rows{{"4", "Wooden pencils"}}));
    EXPECT_EQ(query(*catalog, "SELECT COUNT(*) FROM COMMODITY"), (Rows{{"5"}}));
}

TEST_F(SchemaTest, LayoutsTheComponentsRelyOn)
{
    auto common = open("common");
    auto catalog = open("catalog");
    createSchema(*common, *schemaNamed("common"));
    createSchema(*catalog, *schemaNamed("catalog"));

    // INSERTs without a column list take the physical column order.
    EXPECT_EQ(exec(*common, "INSERT INTO CURRENCY VALUES (N'SEK', N'Swedish Krona', 0, 0, 0, 2, 1053)"), 1);
    EXPECT_EQ(exec(*common, "INSERT INTO CURRENCYRATE VALUES (N'SEK', {d '2024-01-01'}, NULL, 11.2500, 11.250000, 1)"), 1);
    EXPECT_EQ(exec(*common, "INSERT INTO BPSPERUSER VALUES( N'anna', '12')"), 1);
    EXPECT_EQ(exec(*catalog, "INSERT INTO UNSPSCCODES VALUES (N'44',N'12',2, N'Office supplies')"), 1);
    EXPECT_EQ(query(*common, "SELECT CURRENCYNAME, DECIMALS, LOCALEID FROM CURRENCY WHERE CURRENCYCODE = N'SEK'"),
              (Rows{{"Swedish Krona", "2", "1053"}}));
    EXPECT_EQ(query(*common, "SELECT RATEFACTOR FROM CURRENCYRATE WHERE CURRENCYCODE = N'SEK'"), (Rows{{"1"}}));
    EXPECT_EQ(query(*common, "SELECT BUSINESSPARTNERID FROM BPSPERUSER WHERE USERID = N'ANNA'"), (Rows{{"12"}}));

    // Keys the components count on to refuse a second row.
    EXPECT_THROW(exec(*catalog, "INSERT INTO UNSPSCCODES VALUES (N'44',N'12',2, N'again')"), platform::Error);
    exec(*catalog, "INSERT INTO COMMODITY(COMMODITYCODE, DESCRIPTION) VALUES (N'44121706', N'Pencils')");
    EXPECT_THROW(exec(*catalog, "INSERT INTO COMMODITY(COMMODITYCODE, DESCRIPTION) VALUES (N'44121706', N'x')"),
                 platform::Error);
    exec(*catalog, "INSERT INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) VALUES(N'M1', N'Maker')");
    EXPECT_THROW(exec(*catalog, "INSERT INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) VALUES(N'M1', N'x')"),
                 platform::Error);

    // Defaults for rows whose writers leave flags out.
    exec(*catalog, "INSERT INTO CATALOG (CATALOGNAME) VALUES (N'Office')");
    exec(*catalog, "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, ISPROFILE, LEVEL) VALUES (1, N'anna', 0, 0)");
    EXPECT_EQ(query(*catalog, "SELECT ACTIVE, APPROVALCATALOG, CATALOGLAYOUT FROM CATALOG"), (Rows{{"1", "0", "0"}}));
    EXPECT_EQ(query(*catalog, "SELECT VIEWONLY FROM CATALOGNODEBYUSER"), (Rows{{"0"}}));

    // The loader's width reads: nvarchar columns with their declared lengths, identities
    // marked so that the loader skips them (COLUMN_NAME, TYPE_NAME, PRECISION are the
    // fourth, sixth and seventh columns of sp_columns).
    std::map<std::string, std::pair<std::string, std::string>> types;
    for (const auto& row : query(*catalog, "sp_columns 'CATALOG'"))
        if (row.size() > 6)
            types[row[3]] = {row[5], row[6]};
    EXPECT_EQ(types["CATALOGNAME"], (std::pair<std::string, std::string>{"nvarchar", "100"}));
    EXPECT_EQ(types["SUPPLIERCATALOGID"], (std::pair<std::string, std::string>{"nvarchar", "50"}));
    EXPECT_NE(types["CATALOGID"].first.find("identity"), std::string::npos);
    types.clear();
    for (const auto& row : query(*common, "sp_columns 'CURRENCY'"))
        if (row.size() > 6)
            types[row[3]] = {row[5], row[6]};
    EXPECT_EQ(types["CURRENCYCODE"], (std::pair<std::string, std::string>{"nvarchar", "3"}));
}
