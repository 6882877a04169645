// Two loads into one catalog database at the same time, as two real feldrix processes on
// the shared fixture's databases: the second waits for the first, so the catalog ends with
// the rows of the two loads one after the other; a load that cannot get the database
// within the command timeout says that another load holds it and loads nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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

extern char** environ;

namespace {

namespace fs = std::filesystem;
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

    // Starts feldrix on the catalog `id`, its protocol and its stderr in the home folder.
    pid_t start(const std::string& id)
    {
        const std::string file = (catalogs() / (id + ".xml")).string();
        const std::string protocol = (dbs.home() / (id + ".log")).string();
        const std::string errors = (dbs.home() / (id + ".err")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {FELDRIX_BIN, "/f", file, "/l", protocol};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, FELDRIX_BIN, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static int exitStatus(pid_t pid)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void expectCommitted(const std::string& id, int status)
    {
        EXPECT_EQ(status, 0) << id << ": " << readFile(dbs.home() / (id + ".err"))
                             << readFile(dbs.home() / (id + ".log"));
        EXPECT_NE(readFile(dbs.home() / (id + ".log")).find("Catalog commit successful."), std::string::npos) << id;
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
    expectCommitted("NW-A", exitStatus(start("NW-A")));
    expectCommitted("NW-B", exitStatus(start("NW-B")));
    const std::vector<std::string> oneAfterTheOther = catalogRows();

    ASSERT_EQ(dbs.prepare(GetParam()), "");
    pid_t first = start("NW-A");
    pid_t second = start("NW-B");
    expectCommitted("NW-A", exitStatus(first));
    expectCommitted("NW-B", exitStatus(second));
    EXPECT_EQ(catalogRows(), oneAfterTheOther);
}

INSTANTIATE_TEST_SUITE_P(Providers, ConcurrentLoadTest, portalix::test::bothProviders, portalix::test::providerName);

// On PostgreSQL a load waits for the one that holds the database up to the command timeout
// (SQLite waits for the database's write lock in the same way, with its own message).
class HeldCatalogTest : public ConcurrentLoadTest {};

TEST_P(HeldCatalogTest, ALoadThatCannotGetTheDatabaseSaysSoAndLoadsNothing)
{
    const std::string before = dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT");
    auto holder = platform::ado::Connection::create();
    holder->Open(dbs.connectionString("catalog"));
    holder->BeginTrans();
    holder->Execute("EXEC sp_getapplock @Resource = N'Portalix catalog load', @LockMode = 'Exclusive', "
                    "@LockOwner = 'Transaction'");
    const int status = exitStatus(start("NW-A"));
    holder->RollbackTrans();
    holder->Close();
    platform::ado::ConnectionPool::clear();

    EXPECT_EQ(status, 1);
    const std::string errors = readFile(dbs.home() / "NW-A.err");
    EXPECT_NE(errors.find("Another load holds the catalog database"), std::string::npos) << errors;
    EXPECT_EQ(readFile(dbs.home() / "NW-A.log").find("Catalog commit successful."), std::string::npos);
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT"), before);
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG WHERE SUPPLIERCATALOGID = N'NW-A'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Providers, HeldCatalogTest, ::testing::Values(Provider::PostgreSQL),
                         portalix::test::providerName);

}  // namespace
