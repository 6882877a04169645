// A load whose catalog database fills its disk: SQLite ends the upload's transaction by
// itself. The load stops there (also where a section handler writes on after each failure,
// as the group map's does), names the cause first in the database's words, writes the
// rollback line of any failed load, and the catalog stays as it was. The disk is a tmpfs of
// the test's own, with room for the catalog and half a megabyte more.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/ConnectionPool.h"
#include "testing/RealPart.h"
#include "testing/SmallFileSystem.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/tests/FeldrixProcess.h"
#include "tools/feldrix/tests/LoaderTest.h"
#include "tools/feldrix/tests/StubHandlers.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// The texts of the error lines, in their order.
std::vector<std::string> errorLines(const std::string& protocol)
{
    const std::string mark = "[ERROR] : ";
    std::vector<std::string> lines;
    std::istringstream in(protocol);
    for (std::string line; std::getline(in, line);)
        if (auto at = line.find(mark); at != std::string::npos)
            lines.push_back(line.substr(at + mark.size()));
    return lines;
}

// A group map handler that writes 50 KB for each map and, as the loader's own does, writes a
// line for a statement that fails and goes on with the next map.
class BallastMapHandler : public CBMECatElementHandler {
public:
    int32_t WriteToDatabase(ConnectionRef catalog, ConnectionRef) override
    {
        try {
            catalog->Execute("INSERT INTO BALLAST (DATA) VALUES ('" + std::string(50 * 1024, 'x') + "')");
        } catch (const platform::Error&) {
            g_uploadLog.LogId(logError, 126, "INSERT INTO BALLAST");
            g_bUploadError = true;
        }
        return S_OK;
    }
};

// The catalog database on the small disk, named in the configuration.
class FullDiskTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        disk = std::make_unique<portalix::test::SmallFileSystem>(std::filesystem::file_size(dbs.file("catalog")) +
                                                                 512 * 1024);
        if (!disk->ok())
            PORTALIX_REAL_PART_UNAVAILABLE("a small file system", disk->why());
        catalog = disk->folder() / "catalog.db";
        std::filesystem::copy_file(dbs.file("catalog"), catalog);
        std::ofstream(dbs.home / "config" / "QxServer.ini")
            << "[CONNECTIONS]\nPellionConnection_ConnectionString=Provider=SQLite;Data Source=" << catalog.string()
            << "\n";
    }
    void TearDown() override
    {
        LoaderTest::TearDown();
        platform::ado::ConnectionPool::clear();
    }

    std::unique_ptr<portalix::test::SmallFileSystem> disk;
    std::filesystem::path catalog;
};

TEST_F(FullDiskTest, ALoadThatFillsTheDiskStopsAtOnceNamesWhyAndLeavesTheCatalogAsItWas)
{
    // Far more than the disk holds: it fills while the articles are written, long before the commit.
    const auto file = dbs.home / "bulk.xml";
    ASSERT_EQ(std::system((std::string(FELDRIX_GENERATOR) + " 5000 " + file.string()).c_str()), 0);
    const std::string before = TestDatabases::read(catalog);

    FeldrixRun run = RunFeldrix({"/f", file.string(), "/l", (dbs.home / "p.log").string(), "/lo", "2"},
                                dbs.home / "output.txt", {"LC_ALL=C"});
    const std::string log = TestDatabases::read(dbs.home / "p.log");
    EXPECT_EQ(run.status, ExitFailed) << log.substr(0, 4000);
    EXPECT_TRUE(TestDatabases::read(catalog) == before) << "the catalog database changed\n" << log.substr(0, 4000);
    const auto errors = errorLines(log);
    ASSERT_GE(errors.size(), 2u) << log.substr(0, 4000);
    EXPECT_EQ(errors[0], "database or disk is full") << log.substr(0, 4000);
    EXPECT_EQ(errors[1], LoadMessage(1050));
    // What failed with it in the article being written, and nothing after.
    EXPECT_LE(errors.size(), 20u) << log.substr(0, 4000);
    EXPECT_NE(log.find("[INFO] : Catalog rollback successful."), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(log.find("Catalog commit"), std::string::npos) << log.substr(0, 4000);
    // Without the protocol at hand, the program shows the same first lines.
    EXPECT_NE(run.output.find("\n  database or disk is full\n  " + LoadMessage(1050)), std::string::npos) << run.output;
}

TEST_F(FullDiskTest, AHandlerThatGoesOnAfterEachFailureIsStoppedAfterTheFirst)
{
    g_handlerRegistry.SetFactory(kindHeader, [](const std::vector<int32_t>& widths) {
        return std::make_unique<RecordingHandler>("HEADER", widths);
    });
    // 50 KB a map: 300 fill the page cache and then the disk; 20 stay in the cache until the
    // commit, which finds the disk full.
    const struct {
        const char* when;
        int maps;
        std::string last;
    } cases[] = {
        {"while the maps are written", 300, FormatMessage(LoadMessage(126).c_str(), "INSERT INTO BALLAST")},
        {"at the commit", 20, LoadMessage(117)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::filesystem::copy_file(dbs.file("catalog"), catalog, std::filesystem::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(catalog.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE BALLAST (DATA TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::string before = TestDatabases::read(catalog);
        g_handlerRegistry.SetFactory(kindArticleToCatalogGroupMap,
                                     [](const std::vector<int32_t>&) { return std::make_unique<BallastMapHandler>(); });
        std::string maps;
        for (int i = 0; i < c.maps; ++i)
            maps += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A" + std::to_string(i) +
                    "</ART_ID><CATALOG_GROUP_ID>G</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>";
        const auto file = dbs.home / "maps.xml";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n<BMECAT version=\"1.2\"><HEADER><CATALOG><CATALOG_ID>MAPS"
                               "</CATALOG_ID></CATALOG></HEADER><T_NEW_CATALOG>"
                            << maps << "</T_NEW_CATALOG></BMECAT>";
        bool committed = true;
        const std::string log = upload(file, &committed);
        EXPECT_FALSE(committed);
        EXPECT_TRUE(TestDatabases::read(catalog) == before) << "the catalog database changed";
        const std::vector<std::string> expected = {"database or disk is full", LoadMessage(1050), c.last};
        EXPECT_EQ(errorLines(log), expected) << log;
        EXPECT_NE(log.find("[INFO] : Catalog rollback successful."), std::string::npos) << log;
    }
}

}  // namespace
