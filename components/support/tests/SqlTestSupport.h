// A SQLite database in a temporary folder for the Lib_SQL tests, set up and read back
// through the SQLite C API so that the layer under test checks against the file itself.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ado/ConnectionPool.h"
#include "RecordingLog.h"

namespace supporttest {

// Three tables are created in every fresh database. CURRENCYCODE is CURRENCY's primary key, and
// that is what makes a second insert of the same code fail in the writers' tests.
constexpr const char* schema = R"(
CREATE TABLE CURRENCY (
  CURRENCYCODE NVARCHAR(3) NOT NULL PRIMARY KEY,
  DESCRIPTION NVARCHAR(50),
  DECIMALS INT,
  RATE FLOAT,
  ACTIVE BIT,
  CREATED DATETIME);
CREATE TABLE OFFICE (OFFICEID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50), CURRENCYCODE NVARCHAR(3));
CREATE TABLE TEXTS (ID INT NOT NULL PRIMARY KEY, VALUE NTEXT);
)";

class Database : public ::testing::Test {
protected:
    // Runs before each test. It clears the shared recording-log state first, so entries from
    // earlier tests never count. mkdtemp rewrites the XXXXXX in place, which is why tmpl.data() is
    // passed. If it fails, ASSERT_NE returns from SetUp before any path is set.
    void SetUp() override
    {
        g_entries.clear();
        g_logFails = false;
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-support-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_path = m_dir + "/common.db";
        exec(schema);
    }

    void TearDown() override
    {
        // The pool is cleared before the folder is removed, so no pooled connection to this test's
        // file outlives it or is reused by the next test.
        platform::ado::ConnectionPool::clear();
        std::filesystem::remove_all(m_dir);
    }

    std::string connectionString() const { return "Provider=SQLite;Data Source=" + m_path; }

    // Opens a new connection for each call, so nothing stays open on the file between steps. The
    // error text is copied before sqlite3_free releases it. The assertion comes after
    // sqlite3_close, so the handle is closed even when the statement fails.
    void exec(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    // The first column of each row, as text ("NULL" for null), joined with "|".
    std::string column(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        std::string out;
        // A statement that does not prepare gives "<error: ...>" as the result instead of failing
        // the test, so a wrong query shows SQLite's message in the comparison. sqlite3_finalize
        // accepts the null statement left on that path.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        } else {
            bool first = true;
            while (sqlite3_step(st) == SQLITE_ROW) {
                if (!first)
                    out += "|";
                first = false;
                auto t = sqlite3_column_text(st, 0);
                // The text is copied with its byte count, so the value is taken whole rather than
                // cut at the first zero byte.
                out += t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0)) : "NULL";
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::string m_dir;
    std::string m_path;
};

}  // namespace supporttest
