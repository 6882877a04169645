// What the program tells a user whose command line or set-up cannot lead to a load: a table
// of arguments or situations, the exit status and the words the message must hold, and the
// catalog database untouched. Each runs the real program and reads what it printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tools/feldrix/tests/FeldrixProcess.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Runs the built program as a separate process, so the argument parsing, start-up checks and
// console messages are tested as a user meets them.
class ProgramMessagesTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        ::setenv("LC_ALL", "C", 1);  // the program picks its language from the environment
        // A known good catalog is copied into the test home, so argument errors and not file
        // content decide each case.
        good = dbs.home / "good.xml";
        std::ofstream(good) << TestDatabases::read(std::string(FELDRIX_TEST_DATA) + "/supplier-1-new-catalog.xml");
    }
    void TearDown() override
    {
        ::unsetenv("LC_ALL");
        LoaderTest::TearDown();
    }

    // The exit status; what the program printed in `shown`.
    int program(const std::vector<std::string>& arguments, std::string& shown)
    {
        // The program's printed output is returned in `shown`; the exit status is the return
        // value.
        FeldrixRun run = RunFeldrix(arguments, dbs.home / "output.txt");
        shown = run.output;
        return run.status;
    }

    std::filesystem::path good;
};

}  // namespace

TEST_F(ProgramMessagesTest, CommandLinesThatCannotRun)
{
    // Cases that expect the usage text look for this whole line as a substring of the output.
    const std::string usage = "feldrix /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]";
    const std::string missing = (dbs.home / "missing.xml").string();
    const std::string folder = dbs.home.string();
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> words;
    } cases[] = {
        {{"/f", missing}, ExitUsage, {"The BMEcat file " + missing + " cannot be read: No such file", usage}},
        {{"/f", folder}, ExitUsage, {"The BMEcat file " + folder + " cannot be read: Is a directory"}},
        // The typo is named; the /v after it would otherwise be dropped and an upload run.
        {{"/f", good.string(), "/q", "/v"}, ExitUsage, {"Unknown switch '/q'.", usage}},
        {{"/f", good.string(), "/l"}, ExitUsage, {"The switch /l needs a value."}},
        {{"/f", good.string(), "/lo", "7"}, ExitUsage, {"The log option (/lo) must be 0, 1 or 2, not '7'."}},
        {{"/f", good.string(), "/lo", "all"}, ExitUsage, {"not 'all'"}},
        {{"/l", "p.log"}, ExitUsage, {"No BMEcat file is named (/f).", usage}},
        {{"/f", good.string(), "/l", (dbs.home / "no-such-folder" / "p.log").string()},
         ExitFailed,
         {"The protocol file " + (dbs.home / "no-such-folder" / "p.log").string() +
          " cannot be written: No such file or directory. Nothing was loaded."}},
    };
    // The catalog database file is read byte for byte once, and every case must leave it
    // identical.
    const std::string before = TestDatabases::read(dbs.file("catalog"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::string shown;
        EXPECT_EQ(program(c.arguments, shown), c.status) << shown;
        for (const auto& word : c.words)
            EXPECT_NE(shown.find(word), std::string::npos) << word << "\n" << shown;
        EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before);
    }
}

// Each situation gets a freshly built home, and the program must fail, naming the problem on the
// console and in the protocol.
TEST_F(ProgramMessagesTest, ADatabaseThatCannotBeOpenedOrIsNotReadyIsNamedAndStopsTheRun)
{
    const auto home = dbs.home / "fresh-home";
    const auto catalog = home / "var" / "catalog.db";
    // The catalog connection string as the messages are expected to show it, with the provider and
    // the database path.
    const std::string catalogString = "Provider=SQLite;Data Source=" + catalog.string();
    const std::string missingTables = "The catalog database (" + catalogString +
                                      ") cannot be used: the catalog tables are missing: run \"portalix-db create "
                                      "catalog\" and \"portalix-db seed catalog\"";
    const std::string notSeeded = "The catalog database (" + catalogString +
                                  ") cannot be used: it is not seeded (the table ICON is empty): run \"portalix-db "
                                  "seed catalog\"";
    // Puts a working common database in place, so that only the catalog database is at fault.
    auto commonOnly = [&] { std::filesystem::copy_file(dbs.file("common"), home / "var" / "common.db"); };
    const struct {
        const char* situation;
        std::function<void()> make;  // the databases of the home, none when empty
        std::string ini;             // config/QxServer.ini, none when empty
        std::vector<std::string> words;
        std::vector<std::string> never;
    } cases[] = {
        {"a fresh home without databases",
         {},
         "",
         {"Error while initializing the database.",
          "The catalog database could not be opened (Provider=SQLite;Data Source=" + catalog.string() + ")",
          "portalix-db create catalog", "portalix-db seed catalog", "The common database could not be opened"},
         {"allowed size"}},
        {"a server that does not answer, with a password",
         {},
         "[CONNECTIONS]\nPellionConnection_ConnectionString=Provider=PostgreSQL;Host=127.0.0.1;Port=1;"
         "Database=pellion;User ID=loader;Password=Sesam-0815\nCorvbaseConnection_ConnectionString=" +
             dbs.connectionString("common") + "\n",
         {"The catalog database could not be opened (Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=pellion)"},
         {"Sesam-0815", "loader", "allowed size"}},
        {"an empty catalog file",
         [&] {
             commonOnly();
             // Creates a zero-byte catalog file, which opens but has no tables.
             std::ofstream(catalog).flush();
         },
         "",
         {missingTables, "Error while initializing the database."},
         {"allowed size"}},
        {"the common database named as the catalog",
         [&] {
             commonOnly();
             std::filesystem::copy_file(dbs.file("common"), catalog);
         },
         "",
         {missingTables},
         {"allowed size"}},
        {"a catalog database made but not seeded",
         [&] {
             commonOnly();
             // The catalog is created with the schema tool but never seeded, so its tables exist
             // while ICON stays empty.
             ASSERT_EQ(std::system((portalix::test::schemaToolProgram() + " create catalog \"" + catalogString +
                                    "\" > /dev/null")
                                       .c_str()),
                       0);
         },
         "",
         {notSeeded, "Error while initializing the database."},
         {"No icon is available", "Catalog commit successful."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Removed on every iteration, so databases and ini files of one situation never reach the
        // next.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "config");
        std::filesystem::create_directories(home / "var");
        if (c.make)
            c.make();
        if (!c.ini.empty())
            std::ofstream(home / "config" / "QxServer.ini") << c.ini;
        // Only homes with databases get a snapshot; in a fresh home the check is that no catalog
        // file appears.
        const std::string before = c.make ? TestDatabases::read(catalog) : "";
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        std::string shown;
        int status = program({"/f", good.string(), "/l", (home / "p.log").string()}, shown);
        ::setenv("PORTALIX_HOME", dbs.home.c_str(), 1);
        std::string log = TestDatabases::read(home / "p.log");
        EXPECT_EQ(status, ExitFailed) << shown;
        for (const auto& word : c.words) {
            EXPECT_NE(shown.find(word), std::string::npos) << word << "\n" << shown;
            EXPECT_NE(log.find(word), std::string::npos) << word << "\n" << log;
        }
        // Texts that would only appear if the run went on to load must show up neither on the
        // console nor in the protocol.
        for (const auto& word : c.never) {
            EXPECT_EQ(shown.find(word), std::string::npos) << word << "\n" << shown;
            EXPECT_EQ(log.find(word), std::string::npos) << word << "\n" << log;
        }
        // Opening a missing catalog must not create an empty database file at the default path.
        if (!c.make) {
            EXPECT_FALSE(std::filesystem::exists(catalog));
        } else if (!before.empty()) {
            EXPECT_TRUE(TestDatabases::read(catalog) == before) << "the catalog database changed";
        }
    }
}

// Without /l there is no protocol, so the failure and its reason must be printed to the console.
TEST_F(ProgramMessagesTest, AFailedRunShowsItsErrorsWithoutAProtocol)
{
    auto file = dbs.home / "foo.xml";
    std::ofstream(file) << "<FOO/>";
    std::string shown;
    EXPECT_EQ(program({"/f", file.string()}, shown), ExitFailed);
    EXPECT_NE(shown.find("Feldrix has failed. Nothing was loaded."), std::string::npos) << shown;
    EXPECT_NE(shown.find("The file is no BMEcat catalog: its root element is <FOO>, not <BMECAT>."), std::string::npos)
        << shown;
}

// Uses a home with a config folder but no databases, so session start fails even though only
// validation is asked for.
TEST_F(ProgramMessagesTest, ACheckOnlyRunWithoutDatabasesSaysSoInItsProtocol)
{
    // A home without databases: the session fails. The protocol says why and no box
    // follows; only a run without a protocol shows the failure in a box.
    const auto home = dbs.home / "no-databases";
    std::filesystem::create_directories(home / "config");
    ::setenv("PORTALIX_HOME", home.c_str(), 1);
    std::string withProtocol, withoutProtocol;
    int first = program({"/f", good.string(), "/l", (home / "p.log").string(), "/v"}, withProtocol);
    int second = program({"/f", good.string(), "/v"}, withoutProtocol);
    ::setenv("PORTALIX_HOME", dbs.home.c_str(), 1);
    EXPECT_EQ(first, ExitFailed);
    EXPECT_EQ(second, ExitFailed);
    // With a protocol the program prints nothing, and the error appears only in the protocol file.
    EXPECT_EQ(withProtocol, "");
    EXPECT_NE(TestDatabases::read(home / "p.log").find("[ERROR] : Error while initializing the database."),
              std::string::npos);
    EXPECT_NE(withoutProtocol.find("Error while initializing the database."), std::string::npos) << withoutProtocol;
}
