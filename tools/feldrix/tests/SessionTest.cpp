// The database session on its own, over the real SQLite databases: which connection each
// number gives, the one transaction of a session, a catalog another load holds, commit and
// rollback without an open catalog connection, and which columns get a width.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ado/Connection.h"
#include "tools/feldrix/CUploadDBSession.h"
#include "tools/feldrix/tests/FeldrixProcess.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

class SessionTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        g_uploadLog.Open((dbs.home / "session.log").string(), 0, 2);
    }
    // The protocol so far; the log stays closed afterwards.
    std::string protocol()
    {
        g_uploadLog.Close();
        return TestDatabases::read(dbs.home / "session.log");
    }
};

TEST_F(SessionTest, OnlyOneAndTwoNameAConnection)
{
    CUploadDBSession session;
    ASSERT_EQ(session.Initialize(), S_OK);
    for (int which : {0, 3, -1, 100})
        EXPECT_EQ(session.GetConnection(which), nullptr) << which;
    EXPECT_EQ(protocol(), "");  // no line for a number that names nothing
}

TEST_F(SessionTest, TheTransactionBeginsOnceAndHoldsEveryWriteOfTheSession)
{
    CUploadDBSession session;
    ASSERT_EQ(session.Initialize(), S_OK);
    auto first = session.GetConnection(1);
    ASSERT_NE(first, nullptr);
    first->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('ZZ1', 'first')");
    // A second "BEGIN  TRANSACTION" would fail on the open one and lose the connection.
    auto second = session.GetConnection(1);
    EXPECT_EQ(second, first);
    second->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('ZZ2', 'second')");
    EXPECT_EQ(session.GetConnection(2), session.GetConnection(2));
    EXPECT_EQ(session.RollbackTransaction(), S_OK);
    EXPECT_TRUE(rows("SELECT UNITCODE FROM UNIT WHERE UNITCODE IN ('ZZ1', 'ZZ2')").empty());
    std::string log = protocol();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] : Catalog rollback successful."), std::string::npos) << log;
}

TEST_F(SessionTest, ACatalogHeldByAnotherLoadIsWaitedForOnce)
{
    // What a load holds on SQLite: the write lock, from its transaction's start. The wait
    // for it ends after a second.
    g_nCatalogCommandTimeout = 1;
    auto holder = platform::ado::Connection::create();
    holder->Open(dbs.connectionString("catalog"));
    holder->BeginTrans();
    {
        CUploadDBSession session;
        ASSERT_EQ(session.Initialize(), S_OK);
        EXPECT_TRUE(session.GetColumnWidths().empty());
        // A parse asks again: the session knows the answer without a second wait.
        EXPECT_EQ(session.GetConnection(1), nullptr);
    }
    holder->RollbackTrans();
    holder->Close();
    std::string log = protocol();
    EXPECT_EQ(feldrix::test::Occurrences(log, "[ERROR] : Another load holds the catalog database; this load waited "
                                              "for it in vain and loaded nothing."),
              1u)
        << log;
    for (const char* never : {"Timeout expired", "Connect to Pellion database failed."})
        EXPECT_EQ(log.find(never), std::string::npos) << never << "\n" << log;
}

TEST_F(SessionTest, EndingATransactionThatNeverBeganIsAWarning)
{
    struct Case {
        const char* name;
        bool initialize;  // false: no connection object at all
        bool commit;
        const char* line;
    };
    const Case cases[] = {
        {"commit, catalog never opened", true, true,
         "[WARNING] : Could not complete commit transaction. Pellion connection not open."},
        {"rollback, catalog never opened", true, false,
         "[WARNING] : Could not complete rollback transaction. Pellion connection not open."},
        {"commit, not initialised", false, true,
         "[WARNING] : Could not complete commit transaction. Pellion connection not open."},
        {"rollback, not initialised", false, false,
         "[WARNING] : Could not complete rollback transaction. Pellion connection not open."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_uploadLog.Open((dbs.home / "session.log").string(), 0, 2);
        CUploadDBSession session;
        if (c.initialize) {
            ASSERT_EQ(session.Initialize(), S_OK);
            // An open common connection changes nothing: only the catalog one has the transaction.
            ASSERT_NE(session.GetConnection(2), nullptr);
        }
        EXPECT_EQ(c.commit ? session.CommitTransaction() : session.RollbackTransaction(), E_FAIL);
        std::string log = protocol();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("successful"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

TEST_F(SessionTest, OnlyNcharAndNvarcharColumnsGetAWidth)
{
    execute("CREATE TABLE WIDTHPROBE (ID INT IDENTITY(1,1) NOT NULL, NAME NVARCHAR(30) NULL, CODE NCHAR(4) NULL, "
            "PLAIN VARCHAR(10) NULL, FIXED CHAR(3) NULL, REMARK NTEXT NULL, AMOUNT INT NULL, "
            "PRICE FLOAT NULL, DAY DATETIME NULL)");
    execute("CREATE TABLE NOTEXT (ID INT IDENTITY(1,1) NOT NULL, AMOUNT INT NULL)");
    // The database names the key column's type with "identity", which the session passes over.
    auto types = rows("sp_columns 'WIDTHPROBE'", "|");
    ASSERT_FALSE(types.empty());
    EXPECT_NE(types.front().find("|int identity|"), std::string::npos) << types.front();
    {
        CUploadDBSession session;
        ASSERT_EQ(session.Initialize(), S_OK);
        auto catalog = session.GetConnection(1);
        ASSERT_NE(catalog, nullptr);
        ColumnWidthMap map;
        map.emplace("WIDTHPROBE.CODE", 99);  // a key already there keeps its width
        ASSERT_EQ(session.ReadTableColumnWidths("WIDTHPROBE", catalog, map), S_OK);
        ASSERT_EQ(session.ReadTableColumnWidths("NOTEXT", catalog, map), S_OK);
        EXPECT_EQ(map, (ColumnWidthMap{{"WIDTHPROBE.CODE", 99}, {"WIDTHPROBE.NAME", 30}}));
    }

    // The loader's own tables: widths of all seventeen tables, none of ICON or PROPERTYENUM,
    // and none of a key column.
    CUploadDBSession widths;
    ASSERT_EQ(widths.Initialize(), S_OK);
    ColumnWidthMap all = widths.GetColumnWidths();
    for (const char* key : {"CATALOG.CATALOGNAME", "CATALOGBYLANGUAGE.LANGUAGEID", "PRODUCT.PARTNUMBER",
                            "PRODUCT.PRODUCTREMARK", "CATALOGNODE.GROUPID", "MANUFACTURER.MANUFACTURERID",
                            "CATALOGPRODUCTPRICE.CURRENCYCODE", "BUSINESSPARTNER.DUNSNUMBER",
                            "CURRENCY.CURRENCYCODE"})
        EXPECT_EQ(all.count(key), 1u) << key;
    EXPECT_EQ(all.at("PRODUCT.PARTNUMBER"), 50);
    for (const auto& [key, width] : all) {
        EXPECT_FALSE(key.starts_with("ICON.") || key.starts_with("PROPERTYENUM.")) << key;
        EXPECT_NE(key, "PRODUCT.PRODUCTID");
        EXPECT_GT(width, 0) << key;
    }
    std::string log = protocol();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

}  // namespace
