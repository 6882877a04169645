// Connections on every provider: connection strings, bad databases, statements and their
// errors, transactions, read-only use, locks, the broker hook and the per-thread reuse of
// physical connections.
#include "platform/ado/tests/AdoTestSupport.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/ado/Command.h"
#include "platform/ado/ConnectionBroker.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Text.h"

using namespace platform;
using namespace platform::ado;
using adotest::raisedNumber;
using adotest::raisedText;

namespace {

// Runs `body` in a child process as a user whom file access rights bind: root (as CI
// runs) may write to any file, so there the child first becomes "nobody". Gives back
// what the body returned, or why it could not run.
std::string inUnprivilegedChild(const std::function<std::string()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    pid_t pid = ::fork();
    if (pid < 0)
        return "no child process";
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() == 0 && (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                                 ::setuid(nobody->pw_uid) != 0)) {
            result = "cannot become the user nobody";
        } else {
            try {
                result = body();
            } catch (const std::exception& e) {
                result = e.what();
            }
        }
        [[maybe_unused]] ssize_t written = ::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "the child process failed";
}

class ConnectionTest : public adotest::Database {};
// What only a database in a file has: paths, the file's own access rights.
class SqliteConnectionTest : public adotest::Database {};
// What only a database server has: a server to reach.
class PostgresConnectionTest : public adotest::Database {};

INSTANTIATE_TEST_SUITE_P(Providers, ConnectionTest, adotest::providers, adotest::providerName);
INSTANTIATE_TEST_SUITE_P(Providers, SqliteConnectionTest, ::testing::Values(std::string("SQLite")),
                         adotest::providerName);
INSTANTIATE_TEST_SUITE_P(Providers, PostgresConnectionTest, ::testing::Values(std::string("PostgreSQL")),
                         adotest::providerName);

TEST_P(SqliteConnectionTest, BadConnectionStringsNameWhatIsWrong)
{
    struct Case {
        const char* text;
        int32_t number;
        const char* mentions;
    };
    const Case cases[] = {
        {"Provider=SQLOLEDB;Data Source=x", hr::ProviderNotFound, "SQLite"},
        {"Data Source=x", hr::ProviderNotFound, "supported providers: SQLite"},
        {"Provider=SQLite;Data Source", hr::InvalidArgument, "without '='"},
        {"Provider=SQLite;Data Source='x", hr::InvalidArgument, "unterminated quote"},
        {"Provider=SQLite", hr::InvalidArgument, "names no database"},
    };
    for (const auto& c : cases) {
        auto cn = Connection::create();
        EXPECT_EQ(raisedNumber([&] { cn->Open(c.text); }), c.number) << c.text;
        EXPECT_NE(raisedText([&] { cn->Open(c.text); }).find(c.mentions), std::string::npos) << c.text;
        EXPECT_EQ(cn->State(), adStateClosed);
    }
    auto quoted = Connection::create();
    quoted->Open("Provider=sqlite; Data Source = \"" + m_path + "\" ;");
    EXPECT_EQ(quoted->State(), adStateOpen);
}

TEST_P(SqliteConnectionTest, AWrongPathIsAnErrorAndCreatesNoFile)
{
    auto cn = Connection::create();
    std::string missing = m_dir + "/nowhere/none.db";
    EXPECT_EQ(raisedNumber([&] { cn->Open("Provider=SQLite;Data Source=" + missing); }), hr::E_FAIL);
    EXPECT_NE(cn->GetErrors()->Item(0)->Description().find(missing), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));

    std::string fresh = m_dir + "/fresh.db";
    cn->Open("Provider=SQLite;Data Source=" + fresh + ";Create=True");
    EXPECT_TRUE(std::filesystem::exists(fresh));

    std::string junk = m_dir + "/junk.db";
    { std::ofstream(junk) << "this is not a database, just some text that is long enough........"; }
    EXPECT_EQ(raisedNumber([&] { Connection::create()->Open("Provider=SQLite;Data Source=" + junk); }), hr::E_FAIL);
}

TEST_P(PostgresConnectionTest, AServerThatCannotBeReachedIsAnErrorThatNeverShowsThePassword)
{
    std::string base = "Provider=PostgreSQL;Host=127.0.0.1;User ID=postgres;Password=Secret-42;Port=";
    const std::string wrong[] = {
        base + std::to_string(m_cluster->port()) + ";Database=nosuchdb",
        base + "1;Database=postgres",
    };
    for (const auto& text : wrong) {
        auto cn = Connection::create();
        EXPECT_EQ(raisedNumber([&] { cn->Open(text); }), hr::E_FAIL) << text;
        std::string message = raisedText([&] { cn->Open(text); });
        EXPECT_NE(message.find("Cannot open the database"), std::string::npos) << message;
        EXPECT_EQ(message.find("Secret-42"), std::string::npos) << message;
        EXPECT_EQ(cn->State(), adStateClosed);
    }
}

namespace {

// Ends a server process from outside, as an administrator or a restart does, and waits
// until the process has exited (its end of the connection closed with it).
void endBackend(PGconn* admin, const std::string& pid)
{
    PQclear(PQexec(admin, ("SELECT pg_terminate_backend(" + pid + ")").c_str()));
    for (int wait = 0; wait < 500; ++wait) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string number, name, state;
        if (!(stat >> number >> name >> state) || state == "Z")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string backendOf(Connection& cn)
{
    return CStr(cn.Execute("SELECT pg_backend_pid()")->GetFields()->Item(int32_t(0))->Value());
}

}  // namespace

TEST_P(PostgresConnectionTest, APooledConnectionTheServerEndedIsReplacedBeforeUse)
{
    for (int round = 0; round < 2; ++round) {  // two in the pool, both ended
        auto a = open(), b = open();
        std::string pids[] = {backendOf(*a), backendOf(*b)};
        a->Close();
        b->Close();
        for (const auto& pid : pids)
            endBackend(m_pg, pid);
        auto c = open();
        EXPECT_EQ(raisedNumber([&] { c->Execute("INSERT INTO PRODUCT (NAME) VALUES ('r" + std::to_string(round) + "')"); }), 0)
            << raisedText([&] { c->Execute("SELECT 1"); });
        EXPECT_NE(backendOf(*c), pids[0]);
        EXPECT_NE(backendOf(*c), pids[1]);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "2");
}

TEST_P(PostgresConnectionTest, AConnectionLostDuringAStatementReportsAConnectionError)
{
    auto cn = open();
    std::string pid = backendOf(*cn);
    std::thread killer([&] {
        PGconn* admin = PQconnectdb(m_cluster->libpqConnectionString().c_str());
        for (int wait = 0; wait < 500; ++wait) {
            PGresult* r = PQexec(admin, ("SELECT state FROM pg_stat_activity WHERE pid = " + pid).c_str());
            bool running = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 &&
                           std::string(PQgetvalue(r, 0, 0)) == "active";
            PQclear(r);
            if (running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        endBackend(admin, pid);
        PQfinish(admin);
    });
    int32_t number = raisedNumber([&] { cn->Execute("SELECT pg_sleep(30)"); });
    killer.join();
    EXPECT_EQ(number, hr::E_FAIL);
    EXPECT_EQ(cn->GetErrors()->Item(0)->SQLState(), "08S01");
    EXPECT_NE(cn->GetErrors()->Item(0)->Description().find("Communication link failure"), std::string::npos)
        << cn->GetErrors()->Item(0)->Description();
    // The next statement on it fails alike; a new connection works.
    EXPECT_EQ(raisedNumber([&] { cn->Execute("SELECT 1"); }), hr::E_FAIL);
    cn->Close();
    EXPECT_EQ(raisedNumber([&] { open()->Execute("SELECT 1"); }), 0);
}

TEST_P(PostgresConnectionTest, ANaNFromAFloatColumnRaisesOverflowWhereItIsFormatted)
{
    exec("INSERT INTO product (name, weight) VALUES ('n', 'NaN')");
    auto cn = open();
    Variant weight = cn->Execute("SELECT WEIGHT FROM PRODUCT")->GetFields()->Item(int32_t(0))->Value();
    EXPECT_EQ(raisedNumber([&] { Format(weight, "0.00"); }), err::Overflow);
    EXPECT_EQ(raisedNumber([&] { Format(weight, "#,##0"); }), err::Overflow);
}

TEST_P(ConnectionTest, StatementErrorsCarryTheProviderMessageIntoErrors)
{
    auto cn = open();
    EXPECT_EQ(raisedNumber([&] { cn->Execute("SELECT * FROM X"); }), hr::ErrorsInCommand);
    auto e = cn->GetErrors()->Item(0);
    EXPECT_EQ(e->Number(), hr::ErrorsInCommand);
    EXPECT_NE(e->Description().find(stored("no such table: X", "relation \"x\" does not exist")), std::string::npos)
        << e->Description();
    EXPECT_EQ(e->SQLState(), stored("42000", "42P01"));
    if (!postgres()) {
        EXPECT_EQ(e->NativeError(), SQLITE_ERROR);
    }

    EXPECT_EQ(raisedNumber([&] { cn->Execute("INSERT INTO PRODUCT (NAME) VALUES (NULL)"); }), hr::IntegrityViolation);
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('A')");
    EXPECT_EQ(raisedNumber([&] { cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('A')"); }), hr::IntegrityViolation);
    EXPECT_NE(cn->GetErrors()->Item(0)->Description().find(
                  stored("UNIQUE constraint failed: PRODUCT.NAME", "duplicate key value violates unique constraint")),
              std::string::npos);
    EXPECT_EQ(cn->GetErrors()->Item(0)->SQLState(), stored("23000", "23505"));
}

TEST_P(ConnectionTest, ExecuteOfAStatementWithoutRowsGivesAClosedRecordsetAndTheRowCount)
{
    auto cn = open();
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('A'), ('B')");
    int32_t affected = -5;
    auto rs = cn->Execute("UPDATE PRODUCT SET QTY = 1", &affected);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(affected, 2);
    EXPECT_EQ(cn->Execute("DELETE FROM PRODUCT", nullptr, int32_t(adCmdText) | adExecuteNoRecords), nullptr);
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");

    auto rows = cn->Execute("SELECT count(*) AS N FROM PRODUCT");
    EXPECT_EQ(rows->State(), adStateOpen);
    EXPECT_EQ(CLng(rows->GetFields()->Item(int32_t(0))->Value()), 0);
    Variant args[] = {Variant("SELECT 1")};
    EXPECT_TRUE(ObjectPtr(cn)->invoke("Execute", args).as<Recordset>());
}

// A second statement hidden in a text is refused at each entry point before anything runs,
// inside a transaction too (which stays usable); a ";" inside a literal, a name or a
// comment, or at the end, is no second statement.
TEST_P(ConnectionTest, ATextHoldingASecondStatementIsRefusedBeforeAnythingRuns)
{
    auto cn = open();
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('A')");
    using Run = std::function<void(const std::string&)>;
    const std::pair<const char*, Run> entries[] = {
        {"Connection.Execute", [&](const std::string& sql) { cn->Execute(sql); }},
        {"Recordset.Open",
         [&](const std::string& sql) {
             auto rs = Recordset::create();
             rs->Open(Variant(sql), Variant(cn), adOpenKeyset, adLockOptimistic, adCmdText);
         }},
        {"Command.Execute",
         [&](const std::string& sql) {
             auto cmd = Command::create();
             cmd->setActiveConnection(cn);
             cmd->setCommandText(sql);
             cmd->setCommandType(adCmdText);
             cmd->Execute();
         }},
    };
    const char* hostile[] = {
        "SELECT NAME FROM PRODUCT WHERE NAME = 'A'; DELETE FROM PRODUCT",
        "SELECT NAME FROM PRODUCT; DELETE FROM PRODUCT --",
        "UPDATE PRODUCT SET QTY = 1 WHERE NAME = 'x';INSERT INTO PRODUCT (NAME) VALUES ('B');",
        "INSERT INTO PRODUCT (NAME) VALUES ('B') ; /* */ DROP TABLE PRODUCT",
    };
    const char* single[] = {
        "SELECT NAME FROM PRODUCT WHERE NAME <> 'x; DELETE FROM PRODUCT'",
        "SELECT NAME AS [a;b] FROM PRODUCT",
        "SELECT NAME FROM PRODUCT -- ; DELETE FROM PRODUCT",
        "SELECT NAME FROM PRODUCT /* ; DELETE FROM PRODUCT */ ;",
        "SELECT NAME FROM PRODUCT;;",
    };
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            cn->BeginTrans();
        for (const auto& [entry, run] : entries) {
            for (const char* sql : hostile) {
                SCOPED_TRACE(std::string(entry) + ": " + sql);
                EXPECT_EQ(raisedNumber([&] { run(sql); }), hr::ErrorsInCommand);
                EXPECT_NE(raisedText([&] { run(sql); }).find("holds 2 statements"), std::string::npos);
            }
            for (const char* sql : single) {
                SCOPED_TRACE(std::string(entry) + ": " + sql);
                EXPECT_EQ(raisedNumber([&] { run(sql); }), 0);
            }
        }
        if (inTransaction)
            cn->CommitTrans();
        EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM PRODUCT"), "A");
    }
}

TEST_P(ConnectionTest, TransactionsCommitOrRollBackAndCloseRollsBackWhatIsLeftOpen)
{
    auto cn = open();
    EXPECT_EQ(cn->BeginTrans(), 1);
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('kept')");
    cn->CommitTrans();
    cn->BeginTrans();
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('dropped')");
    cn->RollbackTrans();
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM PRODUCT"), "kept");
    EXPECT_EQ(raisedNumber([&] { cn->CommitTrans(); }), hr::InvalidTransaction);

    // The loader's own transaction statements, and a close with the transaction still open.
    cn->Execute("BEGIN  TRANSACTION");
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('left open')");
    cn->Close();
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "1");
    cn->Open();
    EXPECT_EQ(CLng(cn->Execute("SELECT count(*) FROM PRODUCT")->GetFields()->Item(int32_t(0))->Value()), 1);
}

TEST_P(ConnectionTest, AReadOnlyConnectionRefusesWritesClearly)
{
    auto readOnly = Connection::create();
    readOnly->Open(connectionString() + ";Mode=Read");
    EXPECT_EQ(raisedNumber([&] { readOnly->Execute("INSERT INTO PRODUCT (NAME) VALUES ('x')"); }),
              hr::PermissionDenied);
    EXPECT_NE(readOnly->GetErrors()->Item(0)->Description().find(stored("readonly", "read-only")), std::string::npos);
    EXPECT_EQ(CLng(readOnly->Execute("SELECT count(*) FROM PRODUCT")->GetFields()->Item(int32_t(0))->Value()), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");
    readOnly->Close();

    // The read-only handle is not handed to a caller who may write.
    auto writer = open();
    writer->Execute("INSERT INTO PRODUCT (NAME) VALUES ('x')");
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "1");
}

TEST_P(SqliteConnectionTest, AReadOnlyFileRefusesWritesClearly)
{
    ConnectionPool::clear();
    ::chmod(m_dir.c_str(), 0755);
    ::chmod(m_path.c_str(), 0444);
    std::string raised = inUnprivilegedChild([&] {
        auto ro = open();
        return std::to_string(raisedNumber([&] { ro->Execute("INSERT INTO PRODUCT (NAME) VALUES ('x')"); }));
    });
    ::chmod(m_path.c_str(), 0644);
    EXPECT_EQ(raised, std::to_string(hr::PermissionDenied));
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");
}

TEST_P(ConnectionTest, AWriteBlockedByAnotherTransactionFailsWithATimeoutAfterTheCommandTimeout)
{
    auto holder = open();
    holder->BeginTrans();
    holder->Execute("INSERT INTO PRODUCT (NAME) VALUES ('holding')");

    // The same unique name: SQLite locks the whole file, PostgreSQL waits for the holder
    // to decide whether the name is taken.
    auto other = Connection::create();
    other->setCommandTimeout(1);
    other->Open(connectionString());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(raisedNumber([&] { other->Execute("INSERT INTO PRODUCT (NAME) VALUES ('holding')"); }), hr::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_NE(other->GetErrors()->Item(0)->Description().find("lock"), std::string::npos);
    EXPECT_NE(other->GetErrors()->Item(0)->Description().find("Timeout expired"), std::string::npos);
    holder->RollbackTrans();
    other->Execute("INSERT INTO PRODUCT (NAME) VALUES ('holding')");
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM PRODUCT"), "holding");
}

TEST_P(ConnectionTest, OpenAsksTheBrokerForAnEnlistedConnectionFirst)
{
    auto physical = openProviderConnection(ConnectionString::parse(connectionString()), 15);
    physical->begin(adXactReadCommitted);
    std::vector<std::string> asked;
    auto previous = setConnectionBroker([&](const ConnectionString& cs, int32_t) -> std::shared_ptr<ProviderConnection> {
        asked.push_back(cs.text());
        return cs.text() == connectionString() ? physical : nullptr;
    });
    {
        auto a = open();
        auto b = open();
        EXPECT_TRUE(a->enlisted());
        EXPECT_EQ(&a->provider(), &b->provider());
        a->Execute("INSERT INTO PRODUCT (NAME) VALUES ('in transaction')");
        EXPECT_EQ(CLng(b->Execute("SELECT count(*) FROM PRODUCT")->GetFields()->Item(int32_t(0))->Value()), 1);
        EXPECT_NE(raisedNumber([&] { a->BeginTrans(); }), 0);
        a->Close();  // leaves the transaction to its owner
        b->Close();
    }
    setConnectionBroker(previous);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(physical->inTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");
    physical->rollback();
}

TEST_P(ConnectionTest, AClosedConnectionsHandleIsReusedOnTheSameThreadOnly)
{
    auto a = open();
    ProviderConnection* first = &a->provider();
    a->Close();
    auto b = open();
    EXPECT_EQ(&b->provider(), first);
    auto c = open();  // b still holds it: a new one
    EXPECT_NE(&c->provider(), first);
    b->Close();
    c->Close();

    ProviderConnection* elsewhere = nullptr;
    std::thread([&] {
        auto d = open();
        elsewhere = &d->provider();
        d->Close();
        ConnectionPool::clear();
    }).join();
    EXPECT_NE(elsewhere, first);
}

}  // namespace

TEST_P(ConnectionTest, ARepeatedStatementIsIndependentOfItsEarlierRunsAndSeesSchemaChanges)
{
    auto cn = open();
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('A'), ('B')");
    const char* text = "SELECT NAME FROM PRODUCT ORDER BY NAME";
    auto name = [](const std::shared_ptr<Recordset>& rs) { return CStr(rs->GetFields()->Item(int32_t(0))->Value()); };
    for (int round = 0; round < 2; ++round) {
        auto first = cn->Execute(text);
        auto second = cn->Execute(text);  // while the first still reads
        second->MoveNext();
        EXPECT_EQ(name(first), "A");
        EXPECT_EQ(name(second), "B");
        first->MoveNext();
        first->MoveNext();
        EXPECT_TRUE(first->AtEOF());
        first->Close();
        second->Close();
    }
    cn->Execute("DROP TABLE PRODUCT");
    EXPECT_EQ(raisedNumber([&] { cn->Execute(text); }), hr::ErrorsInCommand);
    cn->Execute("CREATE TABLE PRODUCT (ID INT, NAME NVARCHAR(10))");
    cn->Execute("INSERT INTO PRODUCT (ID, NAME) VALUES (7, 'C')");
    auto rs = cn->Execute("SELECT * FROM PRODUCT");
    EXPECT_EQ(rs->GetFields()->Count(), 2);
    EXPECT_EQ(name(cn->Execute(text)), "C");
}
