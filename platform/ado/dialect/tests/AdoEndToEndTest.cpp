// The dialect through the ADO layer: SQL Server text sent through Connection.Execute and
// Recordset.Open runs with SQL Server's meaning on a SQLite file and on a private
// PostgreSQL cluster.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/Error.h"
#include "testing/RealPart.h"

using namespace platform;
using namespace platform::ado;

namespace {

class AdoDialect : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        std::string connection;
        if (GetParam() == "PostgreSQL") {
            std::string why;
            auto* cluster = adotest::PostgresCluster::instance(why);
            if (!cluster)
                PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
            ASSERT_TRUE(cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
            connection = cluster->connectionString();
        } else {
            std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-dialect-XXXXXX").string();
            ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
            m_dir = tmpl;
            connection = "Provider=SQLite;Data Source=" + m_dir + "/catalog.db;Create=True";
        }
        m_cn = Connection::create();
        m_cn->Open(connection);
        m_cn->Execute("CREATE TABLE CURRENCY (CURRENCYID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                      "CURRENCYCODE NCHAR(3) NOT NULL UNIQUE, CURRENCYNAME NVARCHAR(50) NULL, "
                      "HOMECURRENCY BIT NOT NULL DEFAULT (0), EFFECTIVEDATE DATETIME NULL)");
    }
    void TearDown() override
    {
        if (m_cn)
            m_cn->Close();
        ConnectionPool::clear();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    std::shared_ptr<Recordset> query(const std::string& sql) { return m_cn->Execute(sql); }
    Variant value(const std::shared_ptr<Recordset>& rs, const char* name)
    {
        return rs->GetFields()->Item(std::string_view(name))->Value();
    }
    int32_t count(const std::string& where)
    {
        return CLng(query("SELECT COUNT(*) AS N FROM CURRENCY WHERE " + where)->GetFields()->Item(int32_t(0))->Value());
    }

    std::string m_dir;
    std::shared_ptr<Connection> m_cn;
};

INSTANTIATE_TEST_SUITE_P(Providers, AdoDialect, testing::Values(std::string("SQLite"), std::string("PostgreSQL")),
                         [](const auto& info) { return info.param; });

TEST_P(AdoDialect, SqlServerStatementsRunThroughExecute)
{
    m_cn->Execute("set TRANSACTION ISOLATION LEVEL READ COMMITTED");
    m_cn->Execute("sp_tableoption 'CURRENCY' ,'table lock on bulk load' ,'on'");
    m_cn->Execute("INSERT CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EFFECTIVEDATE) "
                  "VALUES (N'EUR', N'Euro', -1, '3/7/2004')");
    m_cn->Execute("INSERT INTO CURRENCY WITH(TABLOCKX, HOLDLOCK) (CURRENCYCODE, CURRENCYNAME, EFFECTIVEDATE) "
                  "VALUES (N'usd', N'O''Neil Dollar', {ts '2004-03-08 09:05:01'})");

    auto rs = query("SELECT TOP 1 CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EFFECTIVEDATE FROM dbo.CURRENCY "
                    "WITH (NOLOCK) WHERE [CURRENCYCODE] = N'eur ' ORDER BY CURRENCYCODE");
    ASSERT_FALSE(rs->AtEOF());
    EXPECT_EQ(CStr(value(rs, "CURRENCYCODE")), "EUR");
    EXPECT_TRUE(value(rs, "HOMECURRENCY").asBool());
    EXPECT_EQ(CStr(value(rs, "EFFECTIVEDATE")), CStr(Variant(CDate(Variant("2004-03-07")))));

    EXPECT_EQ(count("HOMECURRENCY=1"), 1);
    EXPECT_EQ(count("CURRENCYNAME LIKE N'o['']neil%'"), 1);
    EXPECT_EQ(count("EFFECTIVEDATE > N'20040307 09:05:01' AND CURRENCYID=2AND CURRENCYCODE = N'USD'"), 1);
    m_cn->Execute("DELETE CURRENCY WHERE CURRENCYCODE = N'Usd'");
    EXPECT_EQ(count("1=1"), 1);
}

TEST_P(AdoDialect, TransactionStatementsSentAsText)
{
    m_cn->Execute("BEGIN  TRANSACTION");
    m_cn->Execute("INSERT CURRENCY (CURRENCYCODE) VALUES (N'CHF')");
    m_cn->Execute("ROLLBACK TRANSACTION");
    EXPECT_EQ(count("1=1"), 0);
    m_cn->Execute("BEGIN  TRANSACTION");
    m_cn->Execute("INSERT CURRENCY (CURRENCYCODE) VALUES (N'CHF')");
    m_cn->Execute("COMMIT TRANSACTION");
    EXPECT_EQ(count("1=1"), 1);
}

TEST_P(AdoDialect, SpColumnsDescribesTheDeclaredSchema)
{
    auto rs = query("sp_columns 'CURRENCY'");
    std::string seen;
    for (; !rs->AtEOF(); rs->MoveNext())
        seen += CStr(value(rs, "COLUMN_NAME")) + " " + CStr(value(rs, "TYPE_NAME")) + " " +
                CStr(value(rs, "PRECISION")) + ";";
    EXPECT_EQ(seen, "CURRENCYID int identity 10;CURRENCYCODE nchar 3;CURRENCYNAME nvarchar 50;"
                    "HOMECURRENCY bit 1;EFFECTIVEDATE datetime 23;");
}

TEST_P(AdoDialect, AddNewOnAWhereZeroRecordsetReadsTheIdentityBack)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(m_cn);
    rs->Open(Variant("SELECT * FROM CURRENCY WITH(TABLOCKX,HOLDLOCK) WHERE 0=1"), Variant::missing(), adOpenKeyset,
             adLockOptimistic, -1);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("CURRENCYCODE"))->setValue(Variant("GBP"));
    rs->GetFields()->Item(std::string_view("HOMECURRENCY"))->setValue(Variant(true));
    rs->Update();
    EXPECT_EQ(CLng(value(rs, "CURRENCYID")), 1);
    EXPECT_EQ(count("HOMECURRENCY = 1 AND CURRENCYCODE = N'gbp'"), 1);
}

TEST_P(AdoDialect, RefusedStatementsRaiseErrorsInCommand)
{
    for (const char* sql : {"SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYID IN ()",
                            "SELECT CURRENCYCODE FROM CURRENCY COMPUTE COUNT(CURRENCYID)"}) {
        try {
            m_cn->Execute(sql);
            ADD_FAILURE() << sql;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E14)) << sql;
        }
    }
}

// On PostgreSQL an UPDLOCK, HOLDLOCK look-up holds the key its WHERE fixes, not its table,
// to the end of its transaction: a look-up and write of another key goes on at once, one of
// the same key waits for the holder to commit and then finds the row the holder wrote.
TEST(AdoDialectPostgres, UpdateLockedLookUpsWaitOnTheirKeyOnly)
{
    std::string why;
    auto* cluster = adotest::PostgresCluster::instance(why);
    if (!cluster)
        PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
    ASSERT_TRUE(cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
    auto holder = Connection::create();
    holder->Open(cluster->connectionString());
    holder->Execute("CREATE TABLE PRICE (PRICEID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, PRODUCTID INT NOT NULL, "
                    "CURRENCYCODE NVARCHAR(3) NOT NULL, PRICE INT NULL)");
    auto lookUp = [](Connection& cn, int product, const char* currency) {
        auto rs = cn.Execute("SELECT PRICE FROM PRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID=" +
                             std::to_string(product) + " AND CURRENCYCODE=N'" + currency + "'");
        std::string found = rs->AtEOF() ? "none" : CStr(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        return found;
    };
    holder->BeginTrans();
    EXPECT_EQ(lookUp(*holder, 1, "CHF"), "none");
    holder->Execute("INSERT PRICE (PRODUCTID, CURRENCYCODE, PRICE) VALUES (1, N'CHF', 10)");

    constexpr int lockTimeout = 10;
    auto other = Connection::create();
    other->setCommandTimeout(lockTimeout);
    other->Open(cluster->connectionString());
    other->BeginTrans();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lookUp(*other, 2, "CHF"), "none");
    other->Execute("INSERT PRICE (PRODUCTID, CURRENCYCODE, PRICE) VALUES (2, N'CHF', 20)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(lockTimeout / 2));

    // The same key, its text in other letters: it waits until the holder commits.
    std::atomic<bool> done{false};
    std::string seen;
    std::thread waiter([&] {
        seen = lookUp(*other, 1, "chf");
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(done);
    holder->CommitTrans();
    waiter.join();
    EXPECT_EQ(seen, "10");
    other->CommitTrans();
    holder->Close();
    other->Close();
    ConnectionPool::clear();
}

}  // namespace
