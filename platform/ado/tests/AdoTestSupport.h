// Helpers of the ADO tests: a temporary folder with a SQLite database made through the
// SQLite C API (so the layer under test is not used to set up what it is tested on).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"

namespace adotest {

// The error number the call raises, or 0 when it raises nothing.
inline int32_t raisedNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

inline std::string raisedText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e.description();
    }
    return {};
}

constexpr const char* schema = R"(
CREATE TABLE PRODUCT (
  PRODUCTID INTEGER PRIMARY KEY,
  NAME NVARCHAR(20) NOT NULL UNIQUE,
  PRICE MONEY,
  RATE DECIMAL(12,6),
  QTY SMALLINT,
  ACTIVE BIT DEFAULT 1,
  CREATED DATETIME,
  WEIGHT FLOAT,
  NOTE NTEXT,
  CODE NCHAR(3),
  STOCK INT,
  VERSION NVARCHAR(10) DEFAULT '1');
CREATE TABLE CATALOGNODEBYBP (CATALOGID INT, BUSINESSPARTNERID INT, NODEID INT);
CREATE TABLE CATALOGNODE (NODEID INTEGER PRIMARY KEY, CATALOGID INT, PARENTNODEID INT, NAME NVARCHAR(50));
)";

class Database : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-ado-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_path = m_dir + "/test.db";
        exec(schema);
    }

    void TearDown() override
    {
        platform::ado::ConnectionPool::clear();
        std::filesystem::remove_all(m_dir);
    }

    std::string connectionString() const { return "Provider=SQLite;Data Source=" + m_path; }

    std::shared_ptr<platform::ado::Connection> open() const
    {
        auto c = platform::ado::Connection::create();
        c->Open(connectionString());
        return c;
    }

    // Runs SQL on a handle of its own.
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

    // The first column of the first row as text ("NULL" for null), read through the C API.
    std::string scalar(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            out = "<none>";
            if (sqlite3_step(st) == SQLITE_ROW) {
                auto t = sqlite3_column_text(st, 0);
                out = t ? reinterpret_cast<const char*>(t) : "NULL";
                if (sqlite3_column_type(st, 0) == SQLITE_FLOAT)
                    out += " (real)";
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::string m_dir;
    std::string m_path;
};

}  // namespace adotest
