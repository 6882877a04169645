// The components' fixture itself: schema and test data on both providers, the users, the
// configuration the components read, and a fresh copy for every test.
#include <gtest/gtest.h>

#include <gtest/gtest-spi.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "outside/qxmembership/MemberStore.h"
#include "outside/traxis/Configuration.h"
#include "platform/automation/Error.h"
#include "testing/ChildProgram.h"
#include "testing/ComponentTest.h"

using namespace portalix::test;

namespace {

class FixtureTest : public ComponentProvidersTest {};
INSTANTIATE_TEST_SUITE_P(Providers, FixtureTest, bothProviders, providerName);

TEST_P(FixtureTest, HoldsTheTestData)
{
    struct Count {
        const char* database;
        const char* table;
        const char* rows;
    };
    const Count counts[] = {
        {"common", "CURRENCY", "7"},         {"common", "CURRENCYRATE", "7"},   {"common", "COUNTRY", "4"},
        {"common", "BUSINESSPARTNER", "4"},  {"common", "ADDRESS", "4"},        {"common", "CUSTOMER", "2"},
        {"common", "OFFICE", "4"},           {"common", "QXMEMBER", "3"},       {"catalog", "CATALOG", "4"},
        {"catalog", "CATALOGNODE", "13"},    {"catalog", "PRODUCTCATEGORY", "3"}, {"catalog", "PRODUCT", "4"},
        {"catalog", "PRODUCTSBYCATEGORY", "4"}, {"catalog", "CATALOGPRODUCTPRICE", "6"}, {"catalog", "UNIT", "5"},
    };
    for (const auto& c : counts)
        EXPECT_EQ(dbs.scalar(c.database, std::string("SELECT COUNT(*) FROM ") + c.table), c.rows) << c.table;

    EXPECT_EQ(dbs.rows("common", "SELECT CURRENCYCODE FROM CURRENCY WHERE HOMECURRENCY = 1 OR EURO = 1 ORDER BY CURRENCYCODE"),
              (std::vector<std::string>{"CHF", "EUR"}));
    // The identity keys the catalog data refers to across the databases.
    EXPECT_EQ(dbs.rows("common", "SELECT BUSINESSPARTNERID, BUSINESSID, POSTALADDRESSID FROM BUSINESSPARTNER ORDER BY 1"),
              (std::vector<std::string>{"1|ALPENBLICK|1", "2|RHEINTAL|2", "3|LAKESIDE|3", "4|HELVETIA|4"}));
    EXPECT_EQ(dbs.rows("catalog", "SELECT P.PARTNUMBER, N.NODENAME, C.CATALOGNAME FROM PRODUCT P "
                                  "JOIN PRODUCTSBYCATEGORY PC ON PC.PRODUCTID = P.PRODUCTID "
                                  "JOIN CATALOGNODE N ON N.CATEGORYID = PC.CATEGORYID "
                                  "JOIN CATALOG C ON C.CATALOGID = N.CATALOGID WHERE C.ACTIVE = 1 ORDER BY 1"),
              (std::vector<std::string>{"F-300|Folders|Office Supplies", "N-400|Notebooks|IT Equipment",
                                        "P-100|Pencils|Office Supplies", "P-200|Pencils|Office Supplies"}));
}

TEST_P(FixtureTest, RatePeriodsHaveAnOpenEndAndAGap)
{
    struct Day {
        const char* date;
        const char* validRows;
    };
    const Day days[] = {
        {"2024-01-01", "1"}, {"2024-06-30", "1"}, {"2024-07-01", "0"},
        {"2024-09-30", "0"}, {"2024-10-01", "1"}, {"2031-12-31", "1"},
    };
    for (const auto& d : days)
        EXPECT_EQ(dbs.scalar("common", std::string("SELECT COUNT(*) FROM CURRENCYRATE WHERE CURRENCYCODE = N'USD' "
                                                   "AND EFFECTIVEDATE <= {d '") + d.date +
                                           "'} AND (EXPIRYDATE IS NULL OR EXPIRYDATE > {d '" + d.date + "'})"),
                  d.validRows)
            << d.date;
}

TEST_P(FixtureTest, ComponentsFindTheDatabasesAndTheUsers)
{
    traxis::Configuration config;
    config.LoadStore("QxServer");
    EXPECT_EQ(config.GetValue("CONNECTIONS", "CorvbaseConnection_ConnectionString"), dbs.connectionString("common"));
    EXPECT_EQ(config.GetValue("CONNECTIONS", "PellionConnection_ConnectionString"), dbs.connectionString("catalog"));
    config.LoadServerStore();
    EXPECT_EQ(config.GetConnectionString("Pellion"), dbs.connectionString("catalog"));

    qxmembership::MemberStore members;  // the common database of the configuration
    EXPECT_TRUE(members.verify("abuyer", fixturePassword));
    EXPECT_FALSE(members.verify("abuyer", "wrong"));
    EXPECT_EQ(members.userIdsWithRole(6), std::vector<std::string>{"alpenblick"});
    auto buyer = members.find("abuyer");
    ASSERT_TRUE(buyer);
    EXPECT_EQ(buyer->attributes["PUROFFICE"], "Freiburg Purchasing");
}

TEST_P(FixtureTest, EveryTestStartsFromTheTestData)
{
    dbs.execute("common", "DELETE FROM CURRENCYRATE");
    dbs.execute("catalog", "UPDATE PRODUCT SET DISABLED = 1");
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM CURRENCYRATE"), "0");
    std::string common = dbs.connectionString("common");

    ASSERT_EQ(dbs.prepare(GetParam()), "");
    EXPECT_EQ(dbs.connectionString("common"), common);
    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM CURRENCYRATE"), "7");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE DISABLED = 1"), "1");
}

// The test programs of a build run at once under ctest -j: another program's test finds the
// test data whole though this one changed its copy, leaves this one's copy alone, and takes
// its databases with it when it ends.
TEST_P(FixtureTest, ProgramsRunningAtOnceKeepToTheirOwnDatabases)
{
    dbs.execute("common", "DELETE FROM CURRENCYRATE");
    std::string provider = GetParam() == Provider::SQLite ? "SQLite" : "PostgreSQL";
    std::string output = (dbs.home().parent_path() / "other-program.log").string();
    std::string filter = "--gtest_filter=Providers/FixtureTest.HoldsTheTestData/" + provider;
    pid_t other = portalix::test::startProgram({"/proc/self/exe", filter}, output);
    ASSERT_GT(other, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    std::stringstream log;
    log << std::ifstream(output).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.str();
    EXPECT_NE(log.str().find("[  PASSED  ] 1 test"), std::string::npos) << log.str();

    EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM CURRENCYRATE"), "0");
    if (GetParam() == Provider::PostgreSQL) {
        EXPECT_EQ(dbs.rows("common", "SELECT datname FROM pg_database WHERE datname IN ('catalog_" +
                                         std::to_string(other) + "', 'common_" + std::to_string(other) + "')"),
                  std::vector<std::string>{});
    }
}

TEST_P(FixtureTest, FreshThreadRunsTheBodyAndReportsItsErrors)
{
    std::thread::id body;
    onFreshThread([&] {
        body = std::this_thread::get_id();
        EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM COUNTRY"), "4");
    });
    EXPECT_NE(body, std::thread::id());
    EXPECT_NE(body, std::this_thread::get_id());
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(onFreshThread([] { throw platform::Error(5, "test", "the reason"); }),
                                           "the reason");
}

}  // namespace
