// portalix-db run as a program against temporary SQLite databases (and a private PostgreSQL
// cluster): a script read from standard input, statements given as arguments, failures and
// their exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/PostgresCluster.h"
#include "testing/RealPart.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the child did not exit normally, for example when a signal ended it.
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProgramTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // One directory for each process and test name, removed first in case a run left it
        // behind, so tests never see each other's databases.
        dir = fs::temp_directory_path() / ("portalix-db-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string cs(const std::string& file = "test.db") const
    {
        // Create=True lets the first run make the file. Each file name is a separate database
        // inside the test directory.
        return "Provider=SQLite;Data Source=" + (dir / file).string() + ";Create=True";
    }

    // Runs the program with the arguments and the text as standard input.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "")
    {
        // Standard input, output and error go through files, so the parent needs nothing that
        // reads while it waits for the child.
        fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
        // The temporary stream is flushed and closed at the end of this statement, before fork, so
        // the child reads the whole input.
        std::ofstream(in, std::ios::binary) << input;
        pid_t pid = ::fork();
        if (pid == 0) {
            // In the child, descriptors 0, 1 and 2 are replaced with the three files before the
            // program runs.
            int fi = ::open(in.c_str(), O_RDONLY);
            int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fi, 0);
            ::dup2(fo, 1);
            ::dup2(fe, 2);
            std::vector<char*> argv;
            std::string program = PORTALIX_DB_PROGRAM;
            // execv takes char* arrays, so the program path and a copy of the arguments supply
            // writable buffers. argv[0] is the program path, and the array ends with nullptr.
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome r;
        // Only a normal exit gives its status; anything else gives -1, which no case expects.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The files are read after waitpid, when the child has written all its output.
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
};

// Batches end with both "GO" and "go". The INSERTs use the ODBC date and timestamp escapes and N''
// strings with a doubled quote. The third INSERT sets only NAME, so SELECT TOP 2 shows just the
// first two rows.
const char* const sqlScript =
    "-- a table of our own, filled and read back\n"
    "CREATE TABLE T (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(30) NULL,\n"
    "    PRICE MONEY NULL, ADDED DATETIME NULL, ACTIVE BIT NULL)\n"
    "GO\n"
    "INSERT INTO T (NAME, PRICE, ADDED, ACTIVE) VALUES (N'Bürostuhl', 129.5, {d '2024-03-09'}, 1)\n"
    "GO\n"
    "INSERT INTO T (NAME, PRICE, ADDED, ACTIVE) VALUES (N'O''Neil', NULL, {ts '2024-03-10 14:30:00'}, 0)\n"
    "go\n"
    "INSERT T (NAME) VALUES (N'third')\n"
    "GO\n"
    "SELECT TOP 2 ID, NAME, PRICE, ADDED, ACTIVE FROM T ORDER BY ID\n"
    "GO\n"
    "SELECT COUNT(*) AS N FROM T WHERE NAME = N'BÜROSTUHL'\n"
    "GO\n"
    "UPDATE T SET ACTIVE = 1 WHERE ACTIVE = 0\n"
    "GO\n";

}  // namespace

TEST_F(ProgramTest, RunsAScriptFromStandardInput)
{
    Outcome r = run({"sql", cs()}, sqlScript);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each INSERT and the UPDATE print a row count. A SELECT prints a tab-separated header and
    // then its rows, with NULL as the word, MONEY with four decimals and dates with a time. COUNT
    // finds the upper-case name, and the UPDATE matches only the row whose ACTIVE is 0, not the
    // NULL one.
    EXPECT_EQ(r.out,
              "(1 rows affected)\n"
              "(1 rows affected)\n"
              "(1 rows affected)\n"
              "ID\tNAME\tPRICE\tADDED\tACTIVE\n"
              "1\tBürostuhl\t129.5000\t2024-03-09 00:00:00\t1\n"
              "2\tO'Neil\tNULL\t2024-03-10 14:30:00\t0\n"
              "N\n"
              "1\n"
              "(1 rows affected)\n");
}

TEST_F(ProgramTest, RunsStatementsGivenAsArguments)
{
    // A separate run creates the table; the next process finds it in the same file.
    ASSERT_EQ(run({"sql", cs()}, "CREATE TABLE U (CODE NVARCHAR(3) NOT NULL PRIMARY KEY)\nGO\n").status, 0);
    // N'eur ' finds EUR: case is ignored and trailing blanks do not count.
    Outcome r = run({"sql", cs(), "INSERT INTO U VALUES (N'EUR')", "SELECT CODE FROM U WHERE CODE = N'eur '"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "(1 rows affected)\nCODE\nEUR\n");
}

TEST_F(ProgramTest, StopsAtTheFirstFailingStatement)
{
    ASSERT_EQ(run({"sql", cs()}, "CREATE TABLE U (CODE NVARCHAR(3) NOT NULL PRIMARY KEY)\nGO\n").status, 0);
    // The second INSERT repeats the primary key and fails; without --continue the third batch is
    // never run.
    const char* failing =
        "INSERT INTO U VALUES (N'EUR')\nGO\n"
        "INSERT INTO U VALUES (N'EUR')\nGO\n"
        "INSERT INTO U VALUES (N'USD')\nGO\n";
    Outcome r = run({"sql", cs()}, failing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "(1 rows affected)\n");
    EXPECT_EQ(r.err.rfind("portalix-db: statement 2 (line 3): error 0x80040E2F: ", 0), 0u) << r.err;

    Outcome count = run({"sql", cs(), "SELECT COUNT(*) AS N FROM U"});
    EXPECT_EQ(count.out, "N\n1\n");  // the third statement never ran

    // With --continue, the failure of the first batch is reported and the second batch still runs
    // and succeeds, but the exit status is still 1.
    Outcome goOn = run({"sql", "--continue", cs()}, "SELECT * FROM NOWHERE\nGO\nINSERT INTO U VALUES (N'USD')\nGO\n");
    EXPECT_EQ(goOn.status, 1);
    EXPECT_EQ(goOn.out, "(1 rows affected)\n");
    EXPECT_NE(goOn.err.find("statement 1 (line 1): error 0x80040E14"), std::string::npos) << goOn.err;
}

TEST_F(ProgramTest, ExplainsWhatItCannotDo)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errorPart;
    } cases[] = {
        {{"create", "orders", "Provider=SQLite;Data Source=x.db"}, 2, "unknown database \"orders\""},
        {{"sql"}, 2, "sql takes a connection string"},
        {{"create", "catalog", "Provider=Oracle;Data Source=x"}, 1, "cannot open \"Provider=Oracle;Data Source=x\""},
        {{"sql", "Provider=PostgreSQL;Host=nowhere.invalid;Password=s3cret", "SELECT 1"}, 1, "Password=***"},
    };
    // Usage errors exit with 2 before any connection is made, and failures to open exit with 1. No
    // message may show the password.
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.errorPart;
        EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    }

    // A database file that cannot be written: a directory that is not there, and a
    // read-only file.
    Outcome missing = run({"create", "common", cs("no/such/dir/x.db")});
    // A file in a directory that does not exist cannot be opened. Only the message prefix is
    // checked.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("portalix-db: "), std::string::npos);
    fs::path ro = dir / "ro.db";
    // Makes ro.db with one table so that the file exists for the read-only cases.
    ASSERT_EQ(run({"sql", cs("ro.db"), "CREATE TABLE X (A INT)"}).status, 0);
    // Mode=Read opens the file for reading only; the expected message shows that create itself
    // failed, after the open.
    Outcome readMode = run({"create", "common", "Provider=SQLite;Mode=Read;Data Source=" + ro.string()});
    EXPECT_EQ(readMode.status, 1);
    EXPECT_NE(readMode.err.find("create common failed, nothing was changed: "), std::string::npos) << readMode.err;
    // The count fails with status 1, which shows the failed create left no table behind.
    EXPECT_EQ(run({"sql", cs("ro.db"), "SELECT COUNT(*) AS N FROM CURRENCY"}).status, 1);  // nothing was created
    // Removes all write permission from the file; the expected message again shows that create
    // failed after opening the file.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (::geteuid() != 0) {  // root writes read-only files anyway
        Outcome readOnly = run({"create", "common", cs("ro.db")});
        EXPECT_EQ(readOnly.status, 1);
        EXPECT_NE(readOnly.err.find("create common failed, nothing was changed"), std::string::npos) << readOnly.err;
    }
}

TEST_F(ProgramTest, EveryStatementOfAnArgumentOrBatchReports)
{
    ASSERT_EQ(run({"sql", cs()}, "CREATE TABLE U (CODE NVARCHAR(3) NOT NULL PRIMARY KEY)\nGO\n").status, 0);
    struct Case {
        std::vector<std::string> statements;
        std::string input;  // standard input when no statement is given
        int status;
        const char* out;
        const char* errorPart;  // nullptr: no error
    } cases[] = {
        {{"SELECT 1 AS A; SELECT 2 AS B"}, "", 0, "A\n1\nB\n2\n", nullptr},
        {{"SELECT N'x;y' AS T; -- a ; in a comment\n"}, "", 0, "T\nx;y\n", nullptr},
        {{"SELECT COUNT(*) AS N FROM U; DROP TABLE U"}, "", 0, "N\n0\n", nullptr},
        {{"SELECT COUNT(*) AS N FROM U"}, "", 1, "", "statement 1: error 0x80040E14: no such table: U"},  // dropped
        {{"CREATE TABLE U (CODE NVARCHAR(3) NOT NULL PRIMARY KEY);;"}, "", 0, "", nullptr},
        // A transaction over statements of one argument.
        {{"BEGIN TRAN; INSERT INTO U VALUES (N'EUR'); ROLLBACK TRAN; SELECT COUNT(*) AS N FROM U"}, "", 0,
         "(1 rows affected)\nN\n0\n", nullptr},
        // The failing statement is named by its place, the ones before it stay done.
        {{"INSERT INTO U VALUES (N'EUR'); INSERT INTO U VALUES (N'EUR'); INSERT INTO U VALUES (N'USD')"}, "", 1,
         "(1 rows affected)\n", "statement 2: error 0x80040E2F"},
        {{}, "SELECT COUNT(*) AS N FROM U;\n\nSELECT CODE\n  FROM NOWHERE\nGO\n", 1, "N\n1\n",
         "statement 2 (line 3): error 0x80040E14: no such table: NOWHERE"},
        // Blank statements are refused as ";" is.
        {{""}, "", 1, "", "statement 1: error 0x80040E14"},
        {{"  -- only a comment"}, "", 1, "", "statement 1: error 0x80040E14"},
        {{";"}, "", 1, "", "statement 1: error 0x80040E14"},
        {{"SELECT 1 AS A", " "}, "", 1, "A\n1\n", "statement 2: error 0x80040E14"},
    };
    // Statements are numbered across all arguments, so " " after a good argument is statement 2.
    // label tells which case failed.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sql", cs()};
        args.insert(args.end(), c.statements.begin(), c.statements.end());
        std::string label = c.statements.empty() ? c.input : c.statements.front();
        Outcome r = run(args, c.input);
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << label;
        // A case with no expected error requires an empty error stream.
        if (c.errorPart)
            EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << label << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << label;
    }
}

TEST_F(ProgramTest, ControlCharactersOfTheInputAreEscapedInMessages)
{
    // The table name is made of control characters, so the error message quotes them. The literal
    // is split after "\xc2\x9b" so that "31m" is not read as more digits of that hex escape.
    Outcome r = run({"sql", cs(), "SELECT * FROM \x1b[2J\x07X\tY \xc2\x9b" "31m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\t'), std::string::npos) << r.err;
    // ESC is shown as \x1B with upper-case hex digits.
    EXPECT_NE(r.err.find("\\x1B"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The tab is escaped as well, so the message is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

    // The connection string quoted when an open fails is escaped the same way.
    Outcome open = run({"sql", "Provider=SQLite;Data Source=" + (dir / "no/such\x1b[2J.db").string(), "SELECT 1"});
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err.find('\x1b'), std::string::npos) << open.err;
    EXPECT_NE(open.err.find("no/such\\x1B[2J.db"), std::string::npos) << open.err;
}

// The stock sqlite3 shell knows nothing of the layer's collations; with the extension
// loaded it reads the tables and compares as the layer does.
TEST_F(ProgramTest, TheSqliteShellReadsTheTablesWithTheExtension)
{
    // A missing shell skips the test, except under CI, where it makes the test fail.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        if (std::getenv("CI"))
            FAIL() << "the sqlite3 shell (Debian sqlite3) is missing";
        GTEST_SKIP() << "no sqlite3 shell";
    }
    // Seeding fills the file with tables whose columns name the collations.
    ASSERT_EQ(run({"seed", "catalog", cs()}).status, 0);
    auto shell = [&](const std::string& load, const std::string& sql) {
        fs::path out = dir / "shell.out";
        // The database path goes in single quotes and the SQL in double quotes; the shell's output
        // and errors both go to one file.
        std::string command = "sqlite3 -batch " + load + " '" + (dir / "test.db").string() + "' \"" + sql + "\" >" +
                              out.string() + " 2>&1";
#ifdef SANITIZER_PRELOAD
        // When SANITIZER_PRELOAD is defined, the shell runs with that library preloaded and leak
        // detection turned off.
        command = "LD_PRELOAD=" SANITIZER_PRELOAD " ASAN_OPTIONS=detect_leaks=0 " + command;
#endif
        int raw = std::system(command.c_str());
        // std::system returns a wait status, which is read the same way as in run.
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out));
    };
    // 'c62  ' finds C62 only when comparison ignores case and trailing blanks, and LEN('ab  ')
    // gives 2 because LEN does not count trailing blanks.
    const std::string query = "SELECT UNITCODE FROM UNIT WHERE UNITCODE = 'c62  '; SELECT LEN('ab  ');";
    auto without = shell("", query);
    // Without the extension, the shell stops at the first column that names SQLSERVER_CI.
    EXPECT_NE(without.first, 0);
    EXPECT_NE(without.second.find("no such collation sequence: SQLSERVER_CI"), std::string::npos) << without.second;
    auto with = shell(std::string("-cmd '.load ") + PORTALIX_SQLITE_EXTENSION + "'", query);
    EXPECT_EQ(with.first, 0) << with.second;
    EXPECT_EQ(with.second, "C62\n2\n");
}

// On PostgreSQL only a superuser may make the event trigger through which every connection
// hears of a changed definition: a database owner who is none is told what a change of a
// table then needs, and the schema is made all the same.
TEST_F(ProgramTest, ADatabaseOwnerWhoIsNoSuperuserIsToldOfTheMissingEventTrigger)
{
    std::string why;
    // instance answers null and puts the reason in why when no cluster is available.
    auto* cluster = portalix::test::PostgresCluster::instance(why);
    if (!cluster)
        PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
    const std::string warning = "warning: the event trigger portalix_definitions could not be created";
    struct Case {
        const char* user;
        const char* database;
        bool warned;
    };
    // Only the owner without superuser rights gets the warning.
    const Case cases[] = {{"catalog_owner", "owned_catalog", true}, {"postgres", "superuser_catalog", false}};
    // One statement a call: CREATE DATABASE runs outside a transaction only.
    for (const char* sql : {"DROP DATABASE IF EXISTS owned_catalog", "DROP DATABASE IF EXISTS superuser_catalog",
                            "DROP ROLE IF EXISTS catalog_owner", "CREATE ROLE catalog_owner LOGIN NOSUPERUSER",
                            "CREATE DATABASE owned_catalog OWNER catalog_owner", "CREATE DATABASE superuser_catalog"})
        ASSERT_TRUE(cluster->psql(sql)) << sql;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Connects over TCP to the test cluster's port as the case's user and to that user's
        // database.
        const std::string cs = "Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(cluster->port()) +
                               ";Database=" + c.database + ";User ID=" + c.user + ";Password=unused";
        Outcome created = run({"create", "catalog", cs});
        EXPECT_EQ(created.status, 0) << created.err;
        // The warning appears exactly when the user is no superuser, and the exit status is 0
        // either way.
        EXPECT_EQ(created.err.find(warning) != std::string::npos, c.warned) << created.err;
        if (c.warned) {
            EXPECT_NE(created.err.find("restart the programs after every change of a table"), std::string::npos);
        }
        // The schema is there either way.
        Outcome read = run({"sql", cs, "SELECT COUNT(*) AS N FROM PRODUCT"});
        // Reading a table made by create succeeds for both users.
        EXPECT_EQ(read.status, 0) << read.err;
    }
}
