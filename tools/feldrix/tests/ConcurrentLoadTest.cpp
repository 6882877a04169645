// Two loads into one catalog database at the same time, as two real feldrix processes on
// the shared fixture's databases: the second waits for the first, so the catalog ends with
// the rows of the two loads one after the other; a load that cannot get the database
// within the command timeout (a load in this process, with a short one) says that another
// load holds it and loads nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "testing/ComponentTest.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/FeldrixProcess.h"

namespace {

namespace fs = std::filesystem;
using feldrix::test::Occurrences;
using portalix::test::ComponentProvidersTest;
using portalix::test::Provider;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConcurrentLoadTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("PORTALIX_HOME", dbs.home().c_str(), 1);
        // Two catalogs of the fixture's supplier with one feature system: long enough that
        // the first is still loading when the second reads the feature system.
        for (const char* id : {"NW-A", "NW-B"}) {
            fs::path file = catalogs() / (std::string(id) + ".xml");
            std::string command = std::string(FELDRIX_GENERATOR) + " 300 " + file.string() + " " + id;
            ASSERT_EQ(std::system(command.c_str()), 0);
            std::string text = readFile(file);
            for (auto [from, to] : {std::pair<std::string, std::string>{"315123456", "481234567"},
                                    {"Nordwind Bürobedarf GmbH", "Alpenblick Büromaterial AG"}})
                for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                    text.replace(at, from.size(), to);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        }
    }

    // Beside the installation folder, which a fresh pair of databases empties.
    fs::path catalogs() const { return dbs.home().parent_path(); }

    // Starts feldrix on the catalog `id`, appending to the protocol `protocol` of the home
    // folder; what it prints goes to <id>.out there.
    pid_t start(const std::string& id, const std::string& protocol)
    {
        return feldrix::test::StartFeldrix({"/f", (catalogs() / (id + ".xml")).string(), "/l+",
                                            (dbs.home() / protocol).string()},
                                           dbs.home() / (id + ".out"), {"LC_ALL=C"});
    }

    std::string read(const std::string& name) { return readFile(dbs.home() / name); }

    void expectCommitted(const std::string& id, int status, const std::string& protocol)
    {
        EXPECT_EQ(status, 0) << id << ": " << read(id + ".out") << read(protocol);
        EXPECT_NE(read(protocol).find("Catalog commit successful."), std::string::npos) << id;
    }

    // What the loads leave: the rows of each table the loader writes, and the feature
    // system by name.
    std::vector<std::string> catalogRows()
    {
        std::vector<std::string> rows;
        for (const char* table : {"CATALOG", "CATALOGBYLANGUAGE", "CATALOGNODE", "CATALOGNODEBYBP", "PRODUCTCATEGORY",
                                  "PROPERTYGROUP", "PROPERTY", "PROPSBYPROPGROUP", "PROPERTYENUM", "PRODUCT",
                                  "PRODUCTPROPVALUE", "CATALOGPRODUCTPRICE", "PRODUCTSBYCATEGORY", "UNIT",
                                  "MANUFACTURER", "ALTERNATIVEPRODUCTS"})
            rows.push_back(std::string(table) + " " + dbs.scalar("catalog", std::string("SELECT COUNT(*) FROM ") + table));
        auto features = dbs.rows("catalog", "SELECT G.PROPERTYGROUPNAME, P.PROPERTYNAME, L.SEQUENCE FROM PROPSBYPROPGROUP L "
                                            "INNER JOIN PROPERTYGROUP G ON G.PROPERTYGROUPID = L.PROPERTYGROUPID "
                                            "INNER JOIN PROPERTY P ON P.PROPERTYID = L.PROPERTYID");
        std::sort(features.begin(), features.end());
        rows.insert(rows.end(), features.begin(), features.end());
        return rows;
    }
};

TEST_P(ConcurrentLoadTest, TwoLoadsAtOnceLeaveTheRowsOfOneAfterTheOther)
{
    expectCommitted("NW-A", feldrix::test::WaitFeldrix(start("NW-A", "NW-A.log")), "NW-A.log");
    expectCommitted("NW-B", feldrix::test::WaitFeldrix(start("NW-B", "NW-B.log")), "NW-B.log");
    const std::vector<std::string> oneAfterTheOther = catalogRows();

    ASSERT_EQ(dbs.prepare(GetParam()), "");
    // Both append to one protocol, each line as it happens: its order shows whether the
    // second load began before the first one ended.
    pid_t first = start("NW-A", "both.log");
    pid_t second = start("NW-B", "both.log");
    const int firstStatus = feldrix::test::WaitFeldrix(first);
    const int secondStatus = feldrix::test::WaitFeldrix(second);
    const std::string both = read("both.log");
    EXPECT_EQ(firstStatus, 0) << read("NW-A.out") << both;
    EXPECT_EQ(secondStatus, 0) << read("NW-B.out") << both;
    EXPECT_EQ(Occurrences(both, "Catalog commit successful."), 2u) << both;
    const size_t firstStart = both.find("[INFO] : STARTED");
    const size_t secondStart = both.find("[INFO] : STARTED", firstStart + 1);
    ASSERT_NE(secondStart, std::string::npos) << both;
    EXPECT_LT(secondStart, both.find("Catalog commit successful.")) << "the loads did not overlap\n" << both;
    EXPECT_EQ(catalogRows(), oneAfterTheOther);
}

INSTANTIATE_TEST_SUITE_P(Providers, ConcurrentLoadTest, portalix::test::bothProviders, portalix::test::providerName);

// A load waits for the one that holds the database (the application lock on PostgreSQL,
// the write lock on SQLite) up to its catalog connection's command timeout, once, and then
// says so. The load runs in this process, so that its timeout can be a second.
class HeldCatalogTest : public ConcurrentLoadTest {
protected:
    void SetUp() override
    {
        ConcurrentLoadTest::SetUp();
        feldrix::SetLanguage(feldrix::Language::English);
        feldrix::ResetProcessState();
        feldrix::RegisterSectionHandlers();
        feldrix::g_nCatalogCommandTimeout = 1;
    }
    void TearDown() override
    {
        feldrix::g_uploadLog.Close();
        feldrix::ResetProcessState();
        ConcurrentLoadTest::TearDown();
    }
};

TEST_P(HeldCatalogTest, ALoadThatCannotGetTheDatabaseSaysSoAndLoadsNothing)
{
    const std::string before = dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT");
    auto holder = platform::ado::Connection::create();
    holder->Open(dbs.connectionString("catalog"));
    holder->BeginTrans();
    holder->Execute("EXEC sp_getapplock @Resource = N'Portalix catalog load', @LockMode = 'Exclusive', "
                    "@LockOwner = 'Transaction'");
    feldrix::RunParameters load;
    load.bmecatFile = (catalogs() / "NW-A.xml").string();
    load.protocolFile = (dbs.home() / "NW-A.log").string();
    load.validateOnly = 0;
    const bool committed = feldrix::RunUpload(load);
    feldrix::g_uploadLog.Close();
    holder->RollbackTrans();
    holder->Close();
    platform::ado::ConnectionPool::clear();

    EXPECT_FALSE(committed);
    const std::string log = read("NW-A.log");
    // Said once, and the load goes no further.
    EXPECT_EQ(Occurrences(log, "Another load holds the catalog database"), 1u) << log;
    for (const char* never : {"Timeout expired", "Connect to Pellion database failed.", "Catalog commit successful."})
        EXPECT_EQ(log.find(never), std::string::npos) << never << "\n" << log;
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT"), before);
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG WHERE SUPPLIERCATALOGID = N'NW-A'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Providers, HeldCatalogTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
