// Statements that differ only in their values, run through their shared prepared shape on
// both providers: the values as written (never an internal number or byte taken for one),
// equal values shared only when they are one value, statements beyond what a shape takes
// run as text (inside a transaction too), what a connection keeps bounded, kept shapes and
// descriptions current after another connection (or psql) changes a table, and a
// statement that fails while it runs failing once, with the server's own message.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/select.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/providers/sqlite/SqliteConnection.h"
#include "platform/ado/tests/AdoTestSupport.h"
#include "platform/automation/Conversions.h"

using namespace platform;
using namespace platform::ado;
using adotest::raisedNumber;
using adotest::raisedText;

namespace {

class StatementShapeTest : public adotest::Database {
protected:
    // The values of the first column, joined by ",".
    static std::string values(const std::shared_ptr<Connection>& cn, const std::string& sql)
    {
        std::string out;
        auto rs = cn->Execute(sql);
        for (; !rs->AtEOF(); rs->MoveNext()) {
            Variant v = rs->GetFields()->Item(int32_t(0))->Value();
            out += (out.empty() ? "" : ",") + (v.isNull() ? std::string("NULL") : CStr(v));
        }
        return out;
    }

    // Changes a table as another program would: through the database's own client.
    void elsewhere(const std::string& sqlServerText) const
    {
        for (const auto& one : splitted(sqlServerText))
            createTables(one);
    }

    static std::vector<std::string> splitted(const std::string& text)
    {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t at = text.find(';'); from < text.size(); at = text.find(';', from)) {
            out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            from = at == std::string::npos ? text.size() : at + 1;
        }
        return out;
    }

    // PostgreSQL: waits until a connection of the test's own has heard the notification of
    // the change just made (the connections under test hear it at the same moment).
    void heardChange()
    {
        if (!postgres())
            return;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            PQconsumeInput(m_pg);
            bool heard = false;
            while (PGnotify* n = PQnotifies(m_pg)) {
                heard = true;
                PQfreemem(n);
            }
            if (heard) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(PQsocket(m_pg), &set);
            timeval wait{0, 100000};
            select(PQsocket(m_pg) + 1, &set, nullptr, nullptr, &wait);
        }
        ADD_FAILURE() << "no notification of the change arrived";
    }

    // Runs SQL through the psql program, as someone at a terminal would.
    bool psql(const std::string& sql) const
    {
        std::string file = m_dir.empty() ? std::filesystem::temp_directory_path().string() : m_dir;
        file += "/change-" + std::to_string(getpid()) + ".sql";
        std::ofstream(file) << sql;
        const char* bin = std::getenv("PORTALIX_PG_BIN");
        std::string command = std::string(bin ? bin : "/usr/lib/postgresql/15/bin") +
                              "/psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(m_cluster->port()) +
                              " -U postgres -d postgres -f " + file + " >/dev/null 2>&1";
        bool ok = std::system(command.c_str()) == 0;
        std::filesystem::remove(file);
        return ok;
    }

    void listen()
    {
        if (postgres())
            exec("LISTEN portalix_definitions");
    }
};

std::string inList(size_t n, size_t first = 1)
{
    std::string list;
    list.reserve(n * 8);
    for (size_t i = 0; i < n; ++i)
        list += (i ? "," : "") + std::to_string(first + i);
    return list;
}

}  // namespace

TEST_P(StatementShapeTest, ValuesAreTheLiteralsAsWritten)
{
    createTables("CREATE TABLE Z (ID INT PRIMARY KEY, I INT, N NVARCHAR(40))");
    auto cn = open();
    cn->Execute("INSERT INTO Z (ID, I, N) VALUES (1, 5, 'n')");
    // A literal equal to a number the shape once used inside, and a literal holding the byte
    // the shape once marked its places with.
    EXPECT_EQ(values(cn, "SELECT 7340019000000 AS X, ID FROM Z WHERE ID = 1"), "7340019000000");
    cn->Execute("UPDATE Z SET I = 6, N = LTRIM('\x01=0;') WHERE ID = 1");
    EXPECT_EQ(values(cn, "SELECT N FROM Z WHERE ID = 1"), "\x01=0;");
    cn->Execute("UPDATE Z SET I = 7, N = LTRIM('?1 $1 ?=0;') WHERE ID = 1 /* ?1 */");
    EXPECT_EQ(values(cn, "SELECT N FROM Z WHERE I = 7"), "?1 $1 ?=0;");
}

TEST_P(StatementShapeTest, DecimalsAreOneValueOnlyDigitForDigit)
{
    createTables("CREATE TABLE K (ID INT PRIMARY KEY, AMOUNT MONEY, V DECIMAL(38,20))");
    auto cn = open();
    cn->Execute("INSERT INTO K (ID, AMOUNT, V) VALUES (1, 123456789012345.1234, 0.1)");
    cn->Execute("INSERT INTO K (ID, AMOUNT, V) VALUES (2, 123456789012345.1235, 0.10000000000000000001)");
    cn->Execute("INSERT INTO K (ID, AMOUNT, V) VALUES (3, 1, 1)");
    // SQLite keeps both as the same double, as it reads both literals; PostgreSQL keeps
    // every digit. Either way each literal is its own value.
    EXPECT_EQ(values(cn, "SELECT ID FROM K WHERE AMOUNT = 123456789012345.1234 OR AMOUNT = 123456789012345.1235 "
                         "ORDER BY ID"),
              "1,2");
    EXPECT_EQ(values(cn, "SELECT ID FROM K WHERE V = 0.1 OR V = 0.10000000000000000001 ORDER BY ID"), "1,2");
    EXPECT_EQ(values(cn, postgres() ? "SELECT ID FROM K WHERE V = 0.10000000000000000001 AND V <> 0.1"
                                    : "SELECT ID FROM K WHERE V = 0.10000000000000000001 AND ID = 2"),
              "2");
    cn->Execute("DELETE FROM K WHERE AMOUNT <> 123456789012345.1234 AND AMOUNT <> 123456789012345.1235");
    EXPECT_EQ(values(cn, "SELECT ID FROM K ORDER BY ID"), "1,2");
}

TEST_P(StatementShapeTest, MoreValuesThanAShapeTakesRunAsTextAndTheTransactionGoesOn)
{
    createTables("CREATE TABLE K (ID INT PRIMARY KEY)");
    auto cn = open();
    for (size_t n : {size_t(66000), size_t(70000)}) {
        cn->Execute("DELETE FROM K");
        cn->BeginTrans();
        cn->Execute("INSERT INTO K (ID) VALUES (1)");
        EXPECT_EQ(values(cn, "SELECT ID FROM K WHERE ID IN (" + inList(n) + ")"), "1") << n;
        cn->Execute("INSERT INTO K (ID) VALUES (2)");
        cn->CommitTrans();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM K"), "2") << n;
    }
}

TEST_P(StatementShapeTest, WhatAConnectionKeepsIsBoundedByItsCost)
{
    createTables("CREATE TABLE K (ID INT PRIMARY KEY)");
    auto cn = open();
    cn->Execute("INSERT INTO K (ID) VALUES (1)");
    // IN lists of 2,000 to 2,999 values, each a shape of its own.
    auto run = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            EXPECT_EQ(values(cn, "SELECT ID FROM K WHERE ID IN (" + inList(2000 + i * 37 % 1000) + ")"), "1");
    };
    if (postgres()) {
        run(0, 40);
        auto kept = std::stol(values(cn, "SELECT COUNT(*) FROM pg_prepared_statements"));
        EXPECT_LE(kept, 12) << "prepared statements kept after 40 large shapes";
        return;
    }
    run(0, 8);
    auto after8 = sqlite3_memory_used();
    run(8, 40);
    auto after40 = sqlite3_memory_used();
    EXPECT_LT(after40 - after8, 2 * 1024 * 1024) << "memory kept grew by " << after40 - after8;
}

// Another connection, another program (the database's own client) or psql changes a table:
// the next statement of every connection uses the new definition, its kept shapes and
// kept descriptions included.
TEST_P(StatementShapeTest, KeptShapesFollowADefinitionChangedElsewhere)
{
    listen();
    const struct {
        const char* before;
        const char* after;
        const char* statement;  // run before and after the change
        const char* afterStatement;
        const char* check;
        const char* expected;
    } cases[] = {
        {"CREATE TABLE K (ID INT PRIMARY KEY, CODE INT)",
         "DROP TABLE K; CREATE TABLE K (ID INT PRIMARY KEY, CODE NVARCHAR(10))",
         "INSERT INTO K (ID, CODE) VALUES (1, '0042')", "INSERT INTO K (ID, CODE) VALUES (2, '0042')",
         "SELECT CODE FROM K WHERE ID = 2", "0042"},
        {"CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(10))",
         "DROP TABLE K; CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(50))",
         "INSERT INTO K (ID, NAME) VALUES (1, 'short')", "INSERT INTO K (ID, NAME) VALUES (2, 'a name of thirty characters...')",
         "SELECT NAME FROM K WHERE ID = 2", "a name of thirty characters..."},
        {"CREATE TABLE K (ID INT PRIMARY KEY, D DATETIME)",
         "DROP TABLE K; CREATE TABLE K (ID INT PRIMARY KEY, D NVARCHAR(20))",
         "INSERT INTO K (ID, D) VALUES (1, '2020-01-04')", "INSERT INTO K (ID, D) VALUES (2, '2020-01-05')",
         "SELECT D FROM K WHERE ID = 2", "2020-01-05"},
        {"CREATE TABLE K (ID INT PRIMARY KEY, Q INT)",
         "DROP TABLE K; CREATE TABLE K (ID INT PRIMARY KEY, Q NVARCHAR(10)); INSERT INTO K (ID, Q) VALUES (1, '0042'); "
         "INSERT INTO K (ID, Q) VALUES (2, '42')",
         "SELECT ID FROM K WHERE Q = '0042'", "SELECT ID FROM K WHERE Q = '0042'", nullptr, "1"},
    };
    for (const char* how : {"connection", "client", "psql"}) {
        if (std::string(how) == "psql" && !postgres())
            continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(how) + ": " + c.after);
            elsewhere("DROP TABLE IF EXISTS K");
            heardChange();
            elsewhere(c.before);
            heardChange();
            auto cn = open();
            values(cn, "SELECT COUNT(*) FROM K WHERE ID = 1");
            cn->Execute(c.statement);
            if (std::string(how) == "connection") {
                auto other = open();
                for (const auto& one : splitted(c.after))
                    other->Execute(one);
                other->Close();
            } else if (std::string(how) == "client") {
                elsewhere(c.after);
            } else {
                std::string sql;
                for (const auto& one : splitted(c.after))
                    sql += dialect::translate(one, dialect::Target::PostgreSQL) + ";\n";
                ASSERT_TRUE(psql(sql));
            }
            heardChange();
            if (c.check) {
                cn->Execute(c.afterStatement);
                EXPECT_EQ(scalar(c.check), c.expected);
            } else {
                EXPECT_EQ(values(cn, c.afterStatement), c.expected);
            }
            cn->Close();
        }
    }
}

TEST_P(StatementShapeTest, KeptDescriptionsFollowADefinitionChangedElsewhere)
{
    listen();
    const struct {
        const char* after;
        const char* field;
        Variant value;
    } cases[] = {
        {"CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(50))", "NAME", Variant("a name of thirty characters...")},
        {"CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(10), CODE NVARCHAR(10))", "CODE", Variant("0042")},
        {"CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(10), EXTRA INT)", "EXTRA", Variant(int32_t(7))},
        {"CREATE TABLE K (ID INT PRIMARY KEY, TITLE NVARCHAR(10))", "TITLE", Variant("renamed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        elsewhere("DROP TABLE IF EXISTS K");
        elsewhere("CREATE TABLE K (ID INT PRIMARY KEY, NAME NVARCHAR(10), CODE INT)");
        heardChange();
        auto cn = open();
        auto add = [&](int32_t id, const char* field, const Variant& value) {
            auto rs = Recordset::create();
            rs->Open(Variant("SELECT * FROM K WHERE 0=1"), Variant(cn), adOpenKeyset, adLockOptimistic, adCmdText);
            rs->AddNew();
            rs->GetFields()->Item(std::string_view("ID"))->setValue(Variant(id));
            rs->GetFields()->Item(std::string_view(field))->setValue(value);
            rs->Update();
            rs->Close();
        };
        add(1, "NAME", Variant("first"));
        elsewhere("DROP TABLE K; " + std::string(c.after));
        heardChange();
        add(2, c.field, c.value);
        EXPECT_EQ(scalar(std::string("SELECT ") + c.field + " FROM K WHERE ID = 2"), CStr(c.value));
        cn->Close();
    }
}

// A statement that waits for a lock in vain fails once, with the server's own word for it:
// it is not run again as text (only one the server cannot prepare would be). Its runs are
// counted where each shows, however long it waits: on PostgreSQL a statement trigger takes a
// number of a sequence each time the statement starts (no rollback gives a number back),
// and the statement then waits for the row another session holds; on SQLite the handle
// reports each statement it starts.
TEST_P(StatementShapeTest, AStatementThatFailsWhileItRunsFailsOnceWithTheServersMessage)
{
    createTables("CREATE TABLE K (ID INT PRIMARY KEY, CODE INT)");
    exec("INSERT INTO K (ID, CODE) VALUES (5, 1)");
    if (postgres())
        exec("CREATE SEQUENCE k_runs; CREATE FUNCTION k_run() RETURNS trigger LANGUAGE plpgsql AS "
             "'BEGIN PERFORM nextval(''k_runs''); RETURN NULL; END'; "
             "CREATE TRIGGER k_runs BEFORE UPDATE ON k FOR EACH STATEMENT EXECUTE FUNCTION k_run()");
    auto cn = open();
    cn->setCommandTimeout(1);
    sqlite3* holder = nullptr;
    int updates = 0;  // SQLite: the UPDATEs the handle started
    if (!postgres()) {
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto& handle = dynamic_cast<sqlite::SqliteConnection&>(cn->provider());
        sqlite3_trace_v2(
            handle.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* count, void* statement, void*) {
                if (std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).find("UPDATE") != std::string::npos)
                    ++*static_cast<int*>(count);
                return 0;
            },
            &updates);
    }
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "alone");
        updates = 0;
        if (postgres()) {
            exec("SELECT setval('k_runs', 1, false)");
            exec("BEGIN; SELECT ID FROM k WHERE ID = 5 FOR UPDATE");
        }
        if (transaction && postgres())
            cn->BeginTrans();
        std::string description = raisedText([&] { cn->Execute("UPDATE K SET CODE = 2 WHERE ID = 5"); });
        EXPECT_NE(description.find(postgres() ? "lock timeout" : "locked"), std::string::npos) << description;
        if (postgres()) {
            exec("ROLLBACK");
            EXPECT_EQ(scalar("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM k_runs"), "1");
            if (transaction)
                cn->Execute("SELECT COUNT(*) FROM PRODUCT");  // the transaction goes on
        } else {
            EXPECT_EQ(updates, 1);
        }
        if (transaction && postgres())
            cn->RollbackTrans();
        EXPECT_EQ(scalar("SELECT CODE FROM K WHERE ID = 5"), "1");
    }
    if (!postgres()) {
        sqlite3_trace_v2(dynamic_cast<sqlite::SqliteConnection&>(cn->provider()).handle(), 0, nullptr, nullptr);
        sqlite3_close(holder);
    }
    cn->Execute("UPDATE K SET CODE = 3 WHERE ID = 5");
    EXPECT_EQ(scalar("SELECT CODE FROM K WHERE ID = 5"), "3");
}

INSTANTIATE_TEST_SUITE_P(Providers, StatementShapeTest, adotest::providers, adotest::providerName);

// SQLite reads a number literal with a conversion of its own, which is not the correctly
// rounded one for every text: a value bound in a literal's place is what SQLite reads from
// the same text, past the range of a double and for decimals of many digits too.
class SqliteNumberLiteralTest : public StatementShapeTest {};

TEST_P(SqliteNumberLiteralTest, ABoundNumberIsWhatSqliteReadsFromTheSameText)
{
    // Each literal goes into Z through the layer (its shape, the literal bound) and into T
    // through the C API as text; their rows must be equal bit for bit.
    createTables("CREATE TABLE Z (ID INT PRIMARY KEY, F FLOAT)");
    createTables("CREATE TABLE T (ID INT PRIMARY KEY, F FLOAT)");
    std::vector<std::string> literals = {"1e400", "-1e400", "1.7976931348623159e308", "1.7976931348623157e308",
                                         "-1.7976931348623158e308", "1e-400", "4.9e-324", "2.4703282292062328e-324",
                                         "101.54060004865340975337", "375.328420137660288", "0.1", "12.50",
                                         "123456789012345678901234567890.5", ".5e1", "0.000000000000000000001"};
    // Random decimals of 15 to 23 digits, the point anywhere among them.
    std::mt19937_64 random(76);
    for (int i = 0; i < 20000; ++i) {
        std::string digits(15 + random() % 9, '0');
        for (char& d : digits)
            d = static_cast<char>('0' + random() % 10);
        digits[0] = static_cast<char>('1' + random() % 9);
        digits.insert(1 + random() % (digits.size() - 1), ".");
        literals.push_back(std::move(digits));
    }
    auto cn = open();
    cn->BeginTrans();
    std::string asText = "BEGIN;";
    for (size_t i = 0; i < literals.size(); ++i) {
        const std::string values = " (ID, F) VALUES (" + std::to_string(i) + ", " + literals[i] + ")";
        cn->Execute("INSERT INTO Z" + values);
        asText += "INSERT INTO T" + values + ";";
    }
    cn->CommitTrans();
    exec(asText + "COMMIT;");
    const std::string differing = "SELECT COUNT(*) FROM Z JOIN T ON T.ID = Z.ID WHERE Z.F IS NOT T.F";
    EXPECT_EQ(scalar(differing), "0") << "first: literal " << scalar("SELECT MIN(Z.ID) FROM Z JOIN T ON T.ID = Z.ID "
                                                                     "WHERE Z.F IS NOT T.F");

    // The same literals in other places: a changed value, and conditions, each against the
    // C API's answer to the text the dialect makes of the same statement.
    for (const char* literal : {"1e400", "-1e400", "1.7976931348623159e308", "101.54060004865340975337",
                                "375.328420137660288"}) {
        SCOPED_TRACE(literal);
        const std::string set = std::string(" SET F = ") + literal + " WHERE ID = 4";
        cn->Execute("UPDATE Z" + set);
        exec("UPDATE T" + set);
        EXPECT_EQ(scalar(differing), "0");
        for (const std::string condition : {"F < ", "F > ", "F = ", "-F <= "}) {
            const std::string count = "SELECT COUNT(*) FROM Z WHERE " + condition + literal;
            EXPECT_EQ(values(cn, count), scalar(dialect::translate(count))) << count;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteNumberLiteralTest, ::testing::Values(std::string("SQLite")),
                         adotest::providerName);
