// SqliteTypes: the ADO description of a SQLite result column. SQLite keeps whatever
// type name a table declares, so the SQL Server names of the schema (NVARCHAR(50), BIT,
// DATETIME, MONEY, DECIMAL(18,4), INT IDENTITY ...) decide the ADO type, size, precision
// and scale; a column without a declared type (an expression) is typed by its values.
#pragma once

#include <string_view>

#include "platform/ado/Provider.h"

struct sqlite3_stmt;

namespace platform::ado::sqlite {

// Sets type, typedByValue, definedSize, precision and numericScale from a declared type.
void applyDeclaredType(ColumnInfo& column, std::string_view declaredType);

// Name, type and origin (table, column, key) of result column `index`.
ColumnInfo describeColumn(sqlite3_stmt* statement, int index);

}  // namespace platform::ado::sqlite
