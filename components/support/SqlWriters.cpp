// The Lib_SQL table writers and the statement texts they and the existence test send.
#include <memory>
#include <optional>

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/SqlStatements.h"
#include "components/support/Utilities.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace support {

using namespace platform;

namespace sqlstatement {

namespace {

// Plain ASCII ranges that do not depend on the locale, so letters outside A-Z and a-z are refused.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isPlainPart(std::string_view part)
{
    // Each part must start with a letter or underscore: "Users" and "_tmp2" pass, "2x" and an
    // empty part fail.
    if (part.empty() || !(isAsciiLetter(part[0]) || part[0] == '_'))
        return false;
    for (char c : part)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return false;
    return true;
}

// A dictionary key as the column name it stands for.
std::string columnName(const Variant& key)
{
    // A key that is not text becomes an empty name, which requireIdentifier refuses as a column.
    return requireIdentifier(key.isString() ? std::string_view(key.asString()) : std::string_view(), "column");
}

// Turns values into literals. The Unicode form makes its one Utilities object when the
// first literal is needed; it goes away with the builder.
class LiteralWriter {
public:
    explicit LiteralWriter(Literals kind) : m_kind(kind) {}

    std::string operator()(const Variant& value)
    {
        // The plain form goes straight to Gen_SqlValue; only the Unicode form needs the Utilities
        // object.
        if (m_kind == Literals::Plain)
            return Gen_SqlValue(value);
        std::string text = CStr(value);  // Null raises: a Unicode writer cannot write it
        if (!m_utilities)
            m_utilities = std::make_unique<Utilities>();
        // SQLEncodeStr wraps the text in N'...', so numbers and dates are sent as text in this
        // form too.
        return m_utilities->SQLEncodeStr(text);
    }

private:
    Literals m_kind;
    std::unique_ptr<Utilities> m_utilities;
};

// name=literal pieces joined by `separator`, in the dictionary's key order.
std::string pairs(const Dictionary& entries, std::string_view separator, LiteralWriter& literal)
{
    std::string text;
    bool first = true;
    // Example: keys Name with "x" and Id with 3, joined by " AND " in the plain form, give
    // Name=N'x' AND Id=3.
    for (const auto& entry : entries.entries()) {
        if (!first)
            text += separator;
        first = false;
        text += columnName(entry.key);
        text += "=";
        text += literal(entry.item);
    }
    return text;
}

}  // namespace

std::string requireIdentifier(std::string_view name, std::string_view what)
{
    size_t dot = name.find('.');
    // Only the first dot splits, so "dbo.Users" passes while "a.b.c" fails because "b.c" still
    // holds a dot, and ".x" fails on its empty owner part.
    bool plain = dot == std::string_view::npos
                     ? isPlainPart(name)
                     : isPlainPart(name.substr(0, dot)) && isPlainPart(name.substr(dot + 1));
    if (!plain)
        throw Error(-1, "Lib_SQL",
                    "The " + std::string(what) + " name '" + std::string(name) +
                        "' is not a plain identifier (letters, digits and underscore, optionally one owner prefix "
                        "with a dot).");
    return std::string(name);
}

std::string insertStatement(std::string_view table, const Dictionary& fields, Literals literals)
{
    LiteralWriter literal(literals);
    std::string columns, values;
    bool first = true;
    // Columns and values grow in the same loop, so the nth column meets the nth value in the
    // dictionary's key order.
    for (const auto& entry : fields.entries()) {
        if (!first) {
            columns += ",";
            values += ",";
        }
        first = false;
        columns += columnName(entry.key);
        values += literal(entry.item);
    }
    // The table is checked after the columns, so with both wrong the column error is raised.
    // Example: Name with "x" and Age with 3 on table T give INSERT T(Name,Age) VALUES (N'x',3).
    return "INSERT " + requireIdentifier(table, "table") + "(" + columns + ") VALUES (" + values + ")";
}

std::string updateStatement(std::string_view table, const Dictionary& fields, const Dictionary& keys, Literals literals)
{
    LiteralWriter literal(literals);
    // The table is checked first, then the assigned columns, then the key columns; the first bad
    // name raises.
    std::string name = requireIdentifier(table, "table");
    std::string assignments = pairs(fields, ",", literal);
    return "UPDATE " + name + " SET " + assignments + " WHERE " + pairs(keys, " AND ", literal);
}

std::string deleteStatement(std::string_view table, const Dictionary& keys, Literals literals)
{
    LiteralWriter literal(literals);
    std::string name = requireIdentifier(table, "table");
    return "DELETE FROM " + name + " WHERE " + pairs(keys, " AND ", literal);
}

std::string existsStatement(std::string_view table, std::string_view column, const Variant& value)
{
    std::string name = requireIdentifier(table, "table");
    std::string col = requireIdentifier(column, "column");
    // The value always takes the plain literal form; both names are checked before it is written.
    return "SELECT * FROM " + name + " WHERE (" + col + "=" + Gen_SqlValue(value) + ")";
}

}  // namespace sqlstatement

namespace {

// One shape for every writer: result object, statement, execute, close, vote; on any
// failure close, vote abort and raise with the writer's name.
template <class Build>
ObjectPtr writeTable(const char* method, ConnectionPtr& connection, Build build)
{
    try {
        // The result object is made before the statement is built, so a failure to create it
        // closes the connection and votes abort with no SQL sent.
        ObjectPtr result = Gen_GetComponent("Traxis.ResultObject");
        // Built inside the try, so a refused identifier or a Null in the Unicode form also closes
        // the connection and votes abort.
        std::string sql = build();
        if (!connection)
            raiseStandard(err::ObjectVariableNotSet);
        connection->Execute(sql);
        // The connection is closed before the vote; the caller's pointer ends unset on both paths.
        Sql_CloseConnection(connection);
        MTS_SetComplete();
        return result;
    } catch (...) {
        try {
            Sql_CloseConnection(connection);
        } catch (...) {
            connection.reset();  // the failure being reported wins over a failing close
        }
        // Abort is voted even when the statement never reached the server.
        MTS_SetAbort();
        Err_Raise(method);
        throw;
    }
}

}  // namespace

ObjectPtr Sql_InsertTable(std::string_view table, Dictionary& fields, ConnectionPtr& connection)
{
    // The lambda captures by reference; writeTable calls it before returning, while the arguments
    // are still alive.
    return writeTable("Sql_InsertTable", connection, [&] {
        return sqlstatement::insertStatement(table, fields, sqlstatement::Literals::Plain);
    });
}

ObjectPtr Sql_InsertTableUnicode(std::string_view table, Dictionary& fields, ConnectionPtr& connection)
{
    return writeTable("Sql_InsertTableUnicode", connection, [&] {
        return sqlstatement::insertStatement(table, fields, sqlstatement::Literals::Unicode);
    });
}

ObjectPtr Sql_UpdateTable(std::string_view table, Dictionary& fields, Dictionary& keys, ConnectionPtr& connection)
{
    return writeTable("Sql_UpdateTable", connection, [&] {
        return sqlstatement::updateStatement(table, fields, keys, sqlstatement::Literals::Plain);
    });
}

ObjectPtr Sql_UpdateTableUnicode(std::string_view table, Dictionary& fields, Dictionary& keys,
                                 ConnectionPtr& connection)
{
    return writeTable("Sql_UpdateTableUnicode", connection, [&] {
        return sqlstatement::updateStatement(table, fields, keys, sqlstatement::Literals::Unicode);
    });
}

ObjectPtr Sql_DeleteTableUnicode(std::string_view table, Dictionary& keys, ConnectionPtr& connection)
{
    return writeTable("Sql_DeleteTableUnicode", connection, [&] {
        // Deletion exists only in the Unicode form, so every key value is sent as N'...' text.
        return sqlstatement::deleteStatement(table, keys, sqlstatement::Literals::Unicode);
    });
}

}  // namespace support
