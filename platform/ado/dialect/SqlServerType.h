// SqlServerType: what SQL Server reports about a column type, from the type a translated
// table declares in SQLite.
//
// The translator keeps SQL Server's type names in the SQLite schema ("NVARCHAR(50)",
// "DATETIME", "MONEY"), except that an identity column is SQLite's "INTEGER PRIMARY KEY
// AUTOINCREMENT" (a plain INTEGER column is declared "INT"); sp_columns and the provider
// read the types back through this table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ado::dialect {

struct SqlServerType {
    std::string name;             // "nvarchar", "int identity", "datetime", ...
    int dataType = 0;             // ODBC type code (sp_columns DATA_TYPE)
    int precision = 0;            // characters for text, digits for numbers
    int length = 0;               // bytes
    std::optional<int> scale;
    std::optional<int> radix;
    int sqlDataType = 0;
    std::optional<int> datetimeSub;
    std::optional<int> octetLength;  // text types only
    int ssDataType = 0;
    bool identity = false;
};

std::optional<SqlServerType> describeDeclaredType(std::string_view declaredType);

}  // namespace platform::ado::dialect
