// Helpers of the ADO tests: each test runs on every provider, on a SQLite file in a
// temporary folder and on a private PostgreSQL cluster. The tables are made and the rows
// checked through the database's own C API (sqlite3, libpq), so the layer under test is
// not used to set up or check what it is tested on.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/PostgresSemantics.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "testing/RealPart.h"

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

// The number and description of the error the call raises ({0, ""} when it raises nothing).
inline std::pair<int32_t, std::string> raisedError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return {e.number(), e.description()};
    }
    return {0, {}};
}

// The tables on SQLite, as SQLite declares them.
constexpr const char* sqliteSchema = R"(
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

// The same tables in SQL Server's DDL, as the components' schema declares them; on
// PostgreSQL they are made from the dialect's translation.
constexpr const char* sqlServerSchema[] = {
    "CREATE TABLE PRODUCT (PRODUCTID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(20) NOT NULL UNIQUE, "
    "PRICE MONEY, RATE DECIMAL(12,6), QTY SMALLINT, ACTIVE BIT DEFAULT 1, CREATED DATETIME, WEIGHT FLOAT, "
    "NOTE NTEXT, CODE NCHAR(3), STOCK INT, VERSION NVARCHAR(10) DEFAULT '1')",
    "CREATE TABLE CATALOGNODEBYBP (CATALOGID INT, BUSINESSPARTNERID INT, NODEID INT)",
    "CREATE TABLE CATALOGNODE (NODEID INT PRIMARY KEY, CATALOGID INT, PARENTNODEID INT, NAME NVARCHAR(50))",
};

// What the checks below use on PostgreSQL that SQLite has built in.
constexpr const char* postgresCheckHelpers = R"(
CREATE FUNCTION test_concat(text, text, text) RETURNS text LANGUAGE sql IMMUTABLE AS
  'SELECT CASE WHEN $2 IS NULL THEN $1 WHEN $1 IS NULL THEN $2 ELSE $1 || $3 || $2 END';
CREATE FUNCTION test_concat(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT test_concat($1, $2, '','')';
CREATE AGGREGATE group_concat(text) (SFUNC = test_concat, STYPE = text);
CREATE AGGREGATE group_concat(text, text) (SFUNC = test_concat, STYPE = text);
CREATE FUNCTION ifnull(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';
)";

// The providers every database test runs on.
inline const auto providers = ::testing::Values(std::string("SQLite"), std::string("PostgreSQL"));
inline std::string providerName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

class Database : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (postgres()) {
            std::string why;
            m_cluster = PostgresCluster::instance(why);
            if (!m_cluster)
                PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
            ASSERT_TRUE(m_cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
            m_pg = PQconnectdb(m_cluster->libpqConnectionString().c_str());
            ASSERT_EQ(PQstatus(m_pg), CONNECTION_OK) << PQerrorMessage(m_pg);
            exec(platform::ado::dialect::postgresSemanticsSql());
            exec(postgresCheckHelpers);
            for (const char* table : sqlServerSchema)
                createTables(table);
            return;
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-ado-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_path = m_dir + "/test.db";
        exec(sqliteSchema);
    }

    void TearDown() override
    {
        platform::ado::ConnectionPool::clear();
        if (m_pg)
            PQfinish(m_pg);
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    bool postgres() const { return GetParam() == "PostgreSQL"; }

    // What the check expects on SQLite, and on PostgreSQL where the stored form differs
    // (SQLite keeps MONEY and DECIMAL as reals, PostgreSQL as exact numerics).
    const char* stored(const char* onSqlite, const char* onPostgres) const
    {
        return postgres() ? onPostgres : onSqlite;
    }

    std::string connectionString() const
    {
        return postgres() ? m_cluster->connectionString() : "Provider=SQLite;Data Source=" + m_path;
    }

    std::shared_ptr<platform::ado::Connection> open() const
    {
        auto c = platform::ado::Connection::create();
        c->Open(connectionString());
        return c;
    }

    // Makes tables written in SQL Server's DDL (which SQLite takes as written).
    void createTables(const std::string& ddl) const
    {
        if (postgres())
            exec(platform::ado::dialect::translate(ddl, platform::ado::dialect::Target::PostgreSQL));
        else
            exec(ddl);
    }

    // Runs SQL on a handle of its own.
    void exec(const std::string& sql) const
    {
        if (postgres()) {
            PGresult* r = PQexec(m_pg, sql.c_str());
            auto status = PQresultStatus(r);
            std::string message = PQresultErrorMessage(r);
            PQclear(r);
            ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << message << sql;
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    // The first column of the first row as text ("NULL" for null, " (real)" added to a
    // floating-point value), read through the C API.
    std::string scalar(const std::string& sql) const
    {
        if (postgres()) {
            PGresult* r = PQexec(m_pg, sql.c_str());
            std::string out = "<error>";
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                out = "<none>";
                if (PQntuples(r) > 0) {
                    out = PQgetisnull(r, 0, 0) ? "NULL" : PQgetvalue(r, 0, 0);
                    if (PQftype(r, 0) == 700 || PQftype(r, 0) == 701)  // float4, float8
                        out += " (real)";
                }
            } else {
                out += PQresultErrorMessage(r);
            }
            PQclear(r);
            return out;
        }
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

    PostgresCluster* m_cluster = nullptr;
    PGconn* m_pg = nullptr;
    std::string m_dir;
    std::string m_path;
};

}  // namespace adotest
