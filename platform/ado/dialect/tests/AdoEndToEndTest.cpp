// The dialect through the ADO layer: SQL Server text sent through Connection.Execute and
// Recordset.Open runs with SQL Server's meaning on a SQLite file and on a private
// PostgreSQL cluster.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameter.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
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
// to the end of its transaction, with the values each run has: the values in the text (a
// statement shape, one prepared statement for all of them) or the values bound to a
// Command's "?". A look-up and write of another key goes on at once, one of the same key
// waits for the holder to commit and then finds the row the holder wrote, whichever way
// each side gives its values.
class AdoDialectPostgres : public testing::Test {
protected:
    // A look-up of a price by product, currency and quantity on a connection: the price,
    // or "none".
    using LookUp = std::function<std::string(Connection&, int, const char*, double)>;

    void SetUp() override
    {
        std::string why;
        m_cluster = adotest::PostgresCluster::instance(why);
        if (!m_cluster)
            PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
        ASSERT_TRUE(m_cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
        auto cn = Connection::create();
        cn->Open(m_cluster->connectionString());
        cn->Execute("CREATE TABLE PRICE (PRICEID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, PRODUCTID INT NOT NULL, "
                    "CURRENCYCODE NVARCHAR(3) NOT NULL, QUANTITYTO FLOAT NOT NULL, PRICE INT NULL)");
        cn->Close();
    }
    void TearDown() override { ConnectionPool::clear(); }

    static std::string found(const std::shared_ptr<Recordset>& rs)
    {
        std::string price = rs->AtEOF() ? "none" : CStr(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        return price;
    }

    // The values written into the text: each look-up is a run of the text's shape.
    static std::string shaped(Connection& cn, int product, const char* currency, double quantity)
    {
        return found(cn.Execute("SELECT PRICE FROM PRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID=" +
                                std::to_string(product) + " AND CURRENCYCODE=N'" + currency +
                                "' AND QUANTITYTO=" + CStr(Variant(quantity))));
    }

    // A Command made once for each connection, its values bound to "?" at each run.
    LookUp command()
    {
        return [this](Connection& cn, int product, const char* currency, double quantity) {
            auto& c = m_commands[&cn];
            if (!c) {
                c = Command::create();
                c->setActiveConnection(std::static_pointer_cast<Connection>(cn.shared_from_this()));
                c->setCommandText("SELECT PRICE FROM PRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID=? AND "
                                  "CURRENCYCODE=? AND QUANTITYTO=?");
                c->setCommandTimeout(LockTimeout);
                auto& p = *c->GetParameters();
                p.Append(c->CreateParameter("PRODUCTID", adInteger, adParamInput, 0));
                p.Append(c->CreateParameter("CURRENCYCODE", adVarWChar, adParamInput, 10));
                p.Append(c->CreateParameter("QUANTITYTO", adDouble, adParamInput, 0));
            }
            auto& p = *c->GetParameters();
            p.Item(Variant(int32_t(0)))->setValue(Variant(int32_t(product)));
            p.Item(Variant(int32_t(1)))->setValue(Variant(currency));
            p.Item(Variant(int32_t(2)))->setValue(Variant(quantity));
            auto rs = Recordset::create();
            rs->Open(Variant(ObjectPtr(c)), Variant::missing(), adOpenKeyset, adLockOptimistic);
            return found(rs);
        };
    }

    static int32_t number(Connection& cn, const std::string& sql)
    {
        auto rs = cn.Execute(sql);
        int32_t n = CLng(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        return n;
    }

    // Runs `body` (a statement of `cn`'s open transaction) on a thread of its own and tells
    // whether its session waits for a lock, as pg_locks shows it, before the body ends;
    // then `release` lets it go on (the holder commits) and the body's error, if any, is
    // raised. A body that does not wait ends by itself: `cn`'s lock timeout ends a wait.
    bool waits(Connection& cn, const std::function<void()>& body, const std::function<void()>& release)
    {
        const int32_t backend = number(cn, "SELECT pg_backend_pid()");
        auto monitor = Connection::create();
        monitor->Open(m_cluster->connectionString());
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        bool waited = false;
        while (!done && !waited) {
            waited = number(*monitor, "SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND pid = " +
                                          std::to_string(backend)) > 0;
            if (!waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        release();
        worker.join();
        monitor->Close();
        if (failure)
            std::rethrow_exception(failure);
        return waited;
    }

    // The holder looks up and writes product 1's price in CHF for 12.5; the other looks
    // up and writes other keys at once, then waits for the holder on product 1's.
    void otherKeysGoOnTheSameKeyWaits(const LookUp& holderLookUp, const LookUp& otherLookUp,
                                      const std::function<void(Connection&)>& afterwards = {})
    {
        auto holder = Connection::create();
        holder->Open(m_cluster->connectionString());
        holder->BeginTrans();
        EXPECT_EQ(holderLookUp(*holder, 1, "CHF", 12.5), "none");
        holder->Execute("INSERT PRICE (PRODUCTID, CURRENCYCODE, QUANTITYTO, PRICE) VALUES (1, N'CHF', 12.5, 10)");

        auto other = Connection::create();
        other->setCommandTimeout(LockTimeout);
        other->Open(m_cluster->connectionString());
        other->BeginTrans();
        // Other keys while the holder holds its own (a wait would end in the lock timeout).
        EXPECT_EQ(otherLookUp(*other, 2, "CHF", 12.5), "none");
        other->Execute("INSERT PRICE (PRODUCTID, CURRENCYCODE, QUANTITYTO, PRICE) VALUES (2, N'CHF', 12.5, 20)");
        EXPECT_EQ(otherLookUp(*other, 1, "CHF", 100.5), "none");

        // The same key, its text in other letters: it waits until the holder commits.
        std::string seen;
        EXPECT_TRUE(waits(*other, [&] { seen = otherLookUp(*other, 1, "chf", 12.5); }, [&] { holder->CommitTrans(); }));
        EXPECT_EQ(seen, "10");
        if (afterwards)
            afterwards(*other);
        other->CommitTrans();
        holder->Close();
        other->Close();
    }

    static constexpr int LockTimeout = 10;
    adotest::PostgresCluster* m_cluster = nullptr;
    std::map<Connection*, std::shared_ptr<Command>> m_commands;
};

TEST_F(AdoDialectPostgres, UpdateLockedLookUpsWaitOnTheirKeyOnly)
{
    // The other connection's three look-ups ran one prepared statement, each run locking
    // its own values.
    otherKeysGoOnTheSameKeyWaits(shaped, shaped, [](Connection& other) {
        auto rs = other.Execute("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE 'select price from%'");
        EXPECT_EQ(CLng(rs->GetFields()->Item(int32_t(0))->Value()), 1);
        rs->Close();
    });
}

TEST_F(AdoDialectPostgres, CommandLookUpsLockTheValuesBoundToTheirParameters)
{
    otherKeysGoOnTheSameKeyWaits(command(), command());
}

// Values the WHERE finds equal lock one key: each is read as its column's type reads it,
// a timestamp by the server itself, a number text of a number column as that number, a
// float column's value as the double it is. A session looking up the key with one form
// waits for the holder of another form; one looking up another key goes on.
TEST_F(AdoDialectPostgres, ValuesTheWhereFindsEqualLockOneKey)
{
    auto setup = Connection::create();
    setup->Open(m_cluster->connectionString());
    setup->Execute("CREATE TABLE DAYPRICE (PRODUCTID INT NOT NULL, DT DATETIME NULL, N INT NULL, Q FLOAT NULL, "
                   "PRICE INT NULL)");
    setup->Close();
    // A look-up of the key with the condition as written, or with a "?" bound to a value.
    auto lookUp = [](const std::string& condition) {
        return [condition](Connection& cn) {
            found(cn.Execute("SELECT PRICE FROM DAYPRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID = 1 AND " +
                             condition));
        };
    };
    auto bound = [](const char* column, DataTypeEnum type, Variant value) {
        return [=](Connection& cn) {
            auto c = Command::create();
            c->setActiveConnection(std::static_pointer_cast<Connection>(cn.shared_from_this()));
            c->setCommandText(std::string("SELECT PRICE FROM DAYPRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID = 1 AND ") +
                              column + " = ?");
            c->GetParameters()->Append(c->CreateParameter("V", type, adParamInput, 40, value));
            auto rs = Recordset::create();
            rs->Open(Variant(ObjectPtr(c)), Variant::missing(), adOpenKeyset, adLockOptimistic);
            found(rs);
        };
    };
    using Run = std::function<void(Connection&)>;
    struct Case {
        const char* what;
        std::vector<Run> same;  // each pair of them must meet
        Run other;              // another key: never waits for the first of `same`
    };
    const Case cases[] = {
        {"a date",
         {lookUp("DT = '2004-03-07'"), lookUp("DT = '20040307'"), lookUp("DT = '3/7/2004'"),
          lookUp("DT = '2004-03-07 00:00:00'"), lookUp("DT = {d '2004-03-07'}"),
          bound("DT", adDBTimeStamp, Variant(DateSerial(2004, 3, 7)))},
         lookUp("DT = '2004-03-08'")},
        {"a time of day",
         {lookUp("DT = '2004-03-07 09:05:01.5'"), lookUp("DT = '20040307 09:05:01.500'"),
          lookUp("DT = '3/7/2004 9:05:01.5 AM'")},
         lookUp("DT = '2004-03-07 21:05:01.5'")},
        {"an integer",
         {lookUp("N = 7"), lookUp("N = '07'"), lookUp("N = ' 7'"), bound("N", adVarWChar, Variant("7"))},
         lookUp("N = '8'")},
        {"a float",
         {lookUp("Q = 0.1"), lookUp("Q = 0.10000000000000001"), lookUp("Q = '0.1'"),
          bound("Q", adDouble, Variant(0.1)), bound("Q", adVarWChar, Variant("1e-1"))},
         lookUp("Q = 0.2")},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.same.size(); ++i) {
            const size_t j = (i + 1) % c.same.size();
            SCOPED_TRACE(std::string(c.what) + ": form " + std::to_string(i) + " held, form " + std::to_string(j));
            auto holder = Connection::create();
            holder->Open(m_cluster->connectionString());
            holder->BeginTrans();
            c.same[i](*holder);
            auto other = Connection::create();
            other->setCommandTimeout(LockTimeout);
            other->Open(m_cluster->connectionString());
            other->BeginTrans();
            if (i == 0)
                c.other(*other);  // goes on while the holder holds (a wait would end in the lock timeout)
            EXPECT_TRUE(waits(*other, [&] { c.same[j](*other); }, [&] { holder->CommitTrans(); }));
            other->CommitTrans();
            other->Close();
            holder->Close();
        }
    }
}

// A look-up with a window function, which FOR UPDATE cannot lock, runs with the table lock
// it had; a key condition in parentheses takes the same key lock as without them.
TEST_F(AdoDialectPostgres, AnUpdateLockedLookUpRunsAndLocksItsKeyHoweverItIsWritten)
{
    auto holder = Connection::create();
    holder->Open(m_cluster->connectionString());
    holder->BeginTrans();
    EXPECT_EQ(found(holder->Execute("SELECT PRODUCTID, ROW_NUMBER() OVER (ORDER BY PRICEID) AS R FROM PRICE WITH "
                                    "(UPDLOCK, HOLDLOCK) WHERE PRODUCTID = 1")),
              "none");
    holder->CommitTrans();

    struct Case {
        const char* held;
        const char* asked;
        bool meets;
    };
    const Case cases[] = {
        {"(PRODUCTID = 1)", "PRODUCTID = 1", true},
        {"PRODUCTID = 1 AND CURRENCYCODE = N'CHF'", "((PRODUCTID = 1) AND (CURRENCYCODE = N'chf'))", true},
        {"(PRODUCTID = 1)", "(PRODUCTID = 2)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, " + c.asked);
        const std::string lookUp = "SELECT PRICE FROM PRICE WITH (UPDLOCK, HOLDLOCK) WHERE ";
        holder->BeginTrans();
        found(holder->Execute(lookUp + c.held));
        auto other = Connection::create();
        other->setCommandTimeout(LockTimeout);
        other->Open(m_cluster->connectionString());
        other->BeginTrans();
        if (c.meets) {
            EXPECT_TRUE(waits(*other, [&] { found(other->Execute(lookUp + c.asked)); }, [&] { holder->CommitTrans(); }));
        } else {
            found(other->Execute(lookUp + c.asked));  // goes on while the holder holds
            holder->CommitTrans();
        }
        other->CommitTrans();
        other->Close();
    }
    holder->Close();
}

TEST_F(AdoDialectPostgres, ALiteralAndAParameterOfOneValueMeet)
{
    otherKeysGoOnTheSameKeyWaits(shaped, command());
    ASSERT_TRUE(m_cluster->psql("DELETE FROM price"));
    m_commands.clear();
    otherKeysGoOnTheSameKeyWaits(command(), shaped);
}

}  // namespace
