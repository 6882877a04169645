// The statement corpus: every statement form the components send, with sample values,
// translated and run on the schema of db/ (every table in one database). A line of statements.txt is
// a statement; "!refused | statement" must be refused by the translator (SQL Server refuses
// it too); "!skipped reason | statement" is listed with the reason it is not run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Error.h"

using namespace platform::ado::dialect;

namespace {

// The whole file; one that cannot be read fails the test.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs every statement of a translation; constraint failures count as run (they are about
// the sample values, not the dialect).
std::string execute(sqlite3* db, const std::string& sql)
{
    const char* tail = sql.c_str();
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK)
            return sqlite3_errmsg(db);
        if (!st)
            break;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        std::string err = rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT ? "" : sqlite3_errmsg(db);
        sqlite3_finalize(st);
        if (!err.empty())
            return err;
    }
    return {};
}

class Corpus : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        registerSqlServerSemantics(m_db);
        std::string text;
        for (const char* file : {"catalog.sql", "common.sql", "backend.sql"})
            text += readFile(std::string(SCHEMA_DIR) + "/" + file) + "\nGO\n";
        ASSERT_GT(text.size(), 1000u) << "the schema files are missing from " << SCHEMA_DIR;
        std::istringstream schema(text);
        std::string line, statement;
        while (std::getline(schema, line)) {
            if (line == "GO" || line == "GO\r") {
                if (statement.find_first_not_of(" \n\t") != std::string::npos) {
                    std::string err = execute(m_db, translate(statement));
                    ASSERT_EQ(err, "") << statement;
                }
                statement.clear();
            } else if (line.rfind("--", 0) != 0) {
                statement += line + "\n";
            }
        }
    }
    void TearDown() override { sqlite3_close(m_db); }
    sqlite3* m_db = nullptr;
};

TEST_F(Corpus, EveryStatementRunsOrIsListedWithItsReason)
{
    std::istringstream corpus(readFile(std::string(DIALECT_TEST_DATA) + "/statements.txt"));
    std::string line;
    std::vector<std::string> failures;
    int number = 0, ran = 0;
    while (std::getline(corpus, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (line.rfind("!skipped", 0) == 0) {
            if (line.find(" | ") == std::string::npos || line.size() < 12)
                failures.push_back(where + "a skipped statement needs a reason");
            continue;
        }
        bool refused = line.rfind("!refused | ", 0) == 0;
        std::string text = refused ? line.substr(11) : line;
        try {
            auto t = translateStatement(text);
            if (refused) {
                failures.push_back(where + "translated what must be refused: " + text);
                continue;
            }
            std::string err = execute(m_db, t->action == Action::Execute ? t->sql : translate(text));
            if (!err.empty())
                failures.push_back(where + text + "\n    as: " + t->sql + "\n    -> " + err);
            else
                ++ran;
        } catch (const platform::Error& e) {
            if (!refused)
                failures.push_back(where + text + "\n    -> " + e.description());
        }
    }
    std::string all;
    for (const auto& f : failures)
        all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " statements failed:\n" << all;
    EXPECT_GT(ran, 300);
}

}  // namespace
