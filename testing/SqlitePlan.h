// The plans SQLite makes, for the tests that check a statement reads by index: a schema
// script run as the SQLite provider runs it, and a statement's plan one step a line.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ado/dialect/Dialect.h"

namespace portalix::test {

// Runs a SQL Server script on `db`, batch by batch at its GO lines, each translated as the
// provider translates it. Use under ASSERT_NO_FATAL_FAILURE.
inline void runSqlServerScript(sqlite3* db, const std::string& path)
{
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf() << "\nGO\n";
    std::string line, statement;
    while (std::getline(text, line)) {
        if (line != "GO" && line != "GO\r") {
            statement += line + "\n";
            continue;
        }
        if (statement.find_first_not_of(" \r\n\t") != std::string::npos) {
            std::string sql = platform::ado::dialect::translate(statement);
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db) << "\n" << sql;
        }
        statement.clear();
    }
}

// SQLite's plan of a statement already in SQLite's dialect, one step a line.
inline std::string queryPlan(sqlite3* db, const std::string& sqliteText)
{
    std::string explain = "EXPLAIN QUERY PLAN " + sqliteText;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << "\n"
                                                                                    << sqliteText;
    std::string out;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    return out;
}

}  // namespace portalix::test
