// The two places where the SQLite provider lets the SQL dialect layer in: the text of
// every statement a caller sends passes prepareText before it is prepared, and every
// freshly opened database handle passes setupHandle before it is used.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace platform::ado::sqlite {

// The caller's SQL text turned into the SQL SQLite runs; a text of several statements
// raises the dialect's error.
std::string prepareText(std::string_view sql);

// Settings and functions of a new handle: WAL journal, the busy timeout, foreign keys.
void setupHandle(sqlite3* db);

}  // namespace platform::ado::sqlite
