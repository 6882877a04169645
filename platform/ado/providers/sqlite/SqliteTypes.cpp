// Typing of SQLite result columns by their declared types.
#include "platform/ado/providers/sqlite/SqliteTypes.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace platform::ado::sqlite {

namespace {
// A declared type split into its upper-case name and up to two numeric arguments. a is -1 when
// absent and -2 for MAX; b is -1 when absent.
struct Declared {
    std::string name;  // upper case, without the arguments
    int a = -1, b = -1;
    bool identity = false;
};

Declared parse(std::string_view text)
{
    Declared d;
    std::string up;
    for (char c : text)
        up.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // IDENTITY and its seed and step are cut out first so they are not taken for the type's
    // arguments: "INT IDENTITY(1,1)" becomes "INT ", name INT. A '(' starting within ten
    // characters of IDENTITY is its list; otherwise only the word's 8 characters go.
    if (auto p = up.find("IDENTITY"); p != std::string::npos) {
        d.identity = true;
        auto close = up.find(')', p);
        auto open = up.find('(', p);
        up.erase(p, open != std::string::npos && open < p + 10 && close != std::string::npos ? close + 1 - p : 8);
    }
    // Only the first parenthesised list is kept; an unclosed one runs to the end of the text.
    auto open = up.find('(');
    std::string args;
    if (open != std::string::npos) {
        auto close = up.find(')', open);
        args = up.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        up.erase(open, close == std::string::npos ? std::string::npos : close + 1 - open);
    }
    // collapse blanks: "DOUBLE  PRECISION" -> "DOUBLE PRECISION"
    std::string name;
    for (char c : up) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!name.empty() && name.back() != ' ')
                name.push_back(' ');
        } else {
            name.push_back(c);
        }
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    d.name = name;
    if (!args.empty()) {
        auto comma = args.find(',');
        std::string first = args.substr(0, comma);
        // atoi gives 0 for non-numeric text, which the callers treat as no size. "DECIMAL(12,6)"
        // gives a=12, b=6, and "NVARCHAR(MAX)" gives a=-2.
        d.a = first.find("MAX") != std::string::npos ? -2 : std::atoi(first.c_str());
        if (comma != std::string::npos)
            d.b = std::atoi(args.substr(comma + 1).c_str());
    }
    return d;
}

// Marks the column as typed by its declaration; 255 is stored for precision or scale when none is
// passed.
void set(ColumnInfo& c, DataTypeEnum type, int32_t size, int precision = 255, int scale = 255)
{
    c.type = type;
    c.definedSize = size;
    c.precision = static_cast<uint8_t>(precision);
    c.numericScale = static_cast<uint8_t>(scale);
    c.typedByValue = false;
}

// The defined size of every unbounded text and binary column.
constexpr int32_t longSize = 1073741823;
}  // namespace

void applyDeclaredType(ColumnInfo& c, std::string_view declaredType)
{
    // Until a known name matches, the column stays adVariant and typed by its values, as it does
    // for an empty or unrecognized declaration.
    c.typedByValue = true;
    c.type = adVariant;
    if (declaredType.empty())
        return;
    Declared d = parse(declaredType);
    const std::string& n = d.name;
    // IDENTITY marks the column auto-increment whatever its type name.
    if (d.identity)
        c.autoIncrement = true;
    // MAX picks the unbounded type at longSize. Otherwise the bounded type takes the declared
    // length, or defaultSize when there is none: NVARCHAR(20) is adVarWChar of 20, and NCHAR is
    // adWChar of 1.
    auto text = [&](DataTypeEnum bounded, DataTypeEnum unbounded, int32_t defaultSize) {
        if (d.a == -2)
            set(c, unbounded, longSize);
        else
            set(c, bounded, d.a > 0 ? d.a : defaultSize);
    };
    // Exact names are tried before the substring rules, so BIGINT or NTEXT never fall to the INT
    // or TEXT rule. DECIMAL(12,6) gets precision 12 and scale 6, or 18 and 0 when they are absent,
    // and VARBINARY(MAX) becomes long binary. The substring rules follow SQLite's affinity order
    // with INT first, so a name such as POINT types as adInteger. A name matching none of the
    // rules stays adVariant.
    if (n == "INT" || n == "INTEGER" || n == "MEDIUMINT")
        set(c, adInteger, 4, 10);
    else if (n == "SMALLINT")
        set(c, adSmallInt, 2, 5);
    else if (n == "TINYINT")
        set(c, adUnsignedTinyInt, 1, 3);
    else if (n == "BIGINT")
        set(c, adBigInt, 8, 19);
    else if (n == "BIT" || n == "BOOLEAN" || n == "BOOL")
        set(c, adBoolean, 2);
    else if (n == "NVARCHAR" || n == "NATIONAL CHARACTER VARYING" || n == "NATIONAL VARCHAR")
        text(adVarWChar, adLongVarWChar, 1);
    else if (n == "NCHAR" || n == "NATIONAL CHARACTER" || n == "NATIONAL CHAR")
        text(adWChar, adLongVarWChar, 1);
    else if (n == "VARCHAR" || n == "CHARACTER VARYING" || n == "VARYING CHARACTER")
        text(adVarChar, adLongVarChar, 1);
    else if (n == "CHAR" || n == "CHARACTER")
        text(adChar, adLongVarChar, 1);
    else if (n == "NTEXT" || n == "TEXT" || n == "CLOB")
        set(c, adLongVarWChar, longSize);
    else if (n == "DATETIME" || n == "SMALLDATETIME" || n == "DATETIME2" || n == "TIMESTAMP")
        set(c, adDBTimeStamp, 16, 23, 3);
    else if (n == "DATE")
        set(c, adDBDate, 6, 10, 0);
    else if (n == "TIME")
        set(c, adDBTime, 6, 8, 0);
    else if (n == "FLOAT" || n == "DOUBLE" || n == "DOUBLE PRECISION" || n == "REAL")
        set(c, adDouble, 8, 15);
    else if (n == "MONEY" || n == "SMALLMONEY")
        set(c, adCurrency, 8, 19, 4);
    else if (n == "DECIMAL" || n == "NUMERIC" || n == "DEC")
        set(c, adNumeric, 19, d.a > 0 ? d.a : 18, d.b >= 0 ? d.b : 0);
    else if (n == "UNIQUEIDENTIFIER" || n == "GUID")
        set(c, adGUID, 16);
    else if (n == "BLOB" || n == "IMAGE")
        set(c, adLongVarBinary, longSize);
    else if (n == "VARBINARY")
        set(c, d.a == -2 ? adLongVarBinary : adVarBinary, d.a > 0 ? d.a : longSize);
    else if (n == "BINARY")
        set(c, adBinary, d.a > 0 ? d.a : 1);
    else if (n.find("INT") != std::string::npos)  // SQLite's own affinity rules for other names
        set(c, adInteger, 4, 10);
    else if (n.find("CHAR") != std::string::npos || n.find("CLOB") != std::string::npos ||
             n.find("TEXT") != std::string::npos)
        set(c, adLongVarWChar, longSize);
    else if (n.find("REAL") != std::string::npos || n.find("FLOA") != std::string::npos ||
             n.find("DOUB") != std::string::npos)
        set(c, adDouble, 8, 15);
}

ColumnInfo describeColumn(sqlite3_stmt* st, int index)
{
    ColumnInfo c;
    // Column names and declared types can be null; both fall back to empty, and an empty
    // declaration leaves the column typed by value.
    const char* name = sqlite3_column_name(st, index);
    c.name = name ? name : "";
    const char* decl = sqlite3_column_decltype(st, index);
    applyDeclaredType(c, decl ? decl : "");
    const char* table = sqlite3_column_table_name(st, index);
    const char* origin = sqlite3_column_origin_name(st, index);
    const char* db = sqlite3_column_database_name(st, index);
    // Table and origin are null for an expression column, which then carries only its name and
    // declared type.
    if (table && origin) {
        c.baseTable = table;
        c.baseColumn = origin;
        const char* declType = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoInc = 0;
        // The table's metadata gives nullability, key and autoincrement; if the lookup fails,
        // those fields keep their ColumnInfo defaults.
        if (sqlite3_table_column_metadata(sqlite3_db_handle(st), db, table, origin, &declType, &collation, &notNull,
                                          &primaryKey, &autoInc) == SQLITE_OK) {
            c.nullable = !notNull;
            c.key = primaryKey != 0;
            // An INTEGER PRIMARY KEY is the row id: the database generates it.
            if (autoInc || (primaryKey && declType && sqlite3_stricmp(declType, "INTEGER") == 0))
                c.autoIncrement = true;
        }
    }
    return c;
}

}  // namespace platform::ado::sqlite
