// A statement run on a PostgreSQL connection.
#include "platform/ado/providers/postgres/PostgresStatement.h"

#include <libpq-fe.h>
#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/ado/Raise.h"
#include "platform/ado/dialect/KeyLock.h"
#include "platform/ado/dialect/PostgresSemantics.h"
#include "platform/ado/dialect/PostgresTranslator.h"
#include "platform/ado/providers/postgres/PostgresConnection.h"

namespace platform::ado::postgres {

namespace {
// Built-in type numbers (pg_type.h).
constexpr unsigned BOOLOID = 16, BYTEAOID = 17, INT8OID = 20, INT2OID = 21, INT4OID = 23, TEXTOID = 25,
                   OIDOID = 26, FLOAT4OID = 700, FLOAT8OID = 701, BPCHAROID = 1042, VARCHAROID = 1043,
                   DATEOID = 1082, TIMESTAMPOID = 1114, TIMESTAMPTZOID = 1184, NUMERICOID = 1700, UUIDOID = 2950;

// Folds only ASCII a to z to upper case and leaves every other byte alone, so UTF-8 bytes of
// non-ASCII names pass through unchanged.
std::string upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A bound value as the key lock compares it: as its column of `type` reads it, numbers as
// numbers and anything else as text (or bytes).
std::string keyValue(const StoredValue& v, dialect::KeyLock::ColumnType type)
{
    // A null value, and any kind not listed, falls through to the lock's null form.
    switch (v.kind) {
    case StoredKind::Integer: return dialect::KeyLock::ofNumber(type, std::to_string(v.integer));
    case StoredKind::Real: {
        char buf[64];
        // The shortest text that reads back to the same double: 0.1 gives "0.1". setValue's
        // "%.17g" would give "0.10000000000000001" for the same bound value.
        auto written = std::to_chars(buf, buf + sizeof buf, v.real);  // the shortest form that reads back
        return dialect::KeyLock::ofNumber(type, std::string_view(buf, static_cast<size_t>(written.ptr - buf)));
    }
    case StoredKind::Text: return dialect::KeyLock::ofText(type, v.bytes);
    case StoredKind::Blob: return dialect::KeyLock::bytes(v.bytes);
    case StoredKind::Null: break;
    }
    return dialect::KeyLock::null();
}

// Any byte that is not a hex digit reads as 0.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
}  // namespace

PostgresStatement::PostgresStatement(std::shared_ptr<const PostgresConnection> connection, std::string sql,
                                     int parameterCount, bool returnsRows, bool hideIdentity)
    : m_connection(std::move(connection)),
      m_sql(std::move(sql)),
      m_parameterCount(parameterCount),
      m_returnsRows(returnsRows),
      m_hideIdentity(hideIdentity),
      m_values(static_cast<size_t>(parameterCount)),
      m_binary(static_cast<size_t>(parameterCount), 0),
      m_nulls(static_cast<size_t>(parameterCount), true)
{
    // With no text there is nothing to run: m_result stays null, so next() finds no rows and
    // changes() stays 0.
    if (m_sql.empty())
        m_executed = true;
}

PostgresStatement::~PostgresStatement() { PQclear(m_result); }

void PostgresStatement::bind(int index, const StoredValue& v)
{
    // The caller counts from 1 over the visible parameters only. The statement's own hidden ones
    // come first, so caller index 1 is slot m_hidden. Example: with 2 hidden parameters, bind(1)
    // sets slot 2, which the server sees as $3.
    if (index < 1 || index > parameterCount())
        throw ProviderError(hr::ErrorsInCommand, "Portalix PostgreSQL Provider",
                            "Parameter " + std::to_string(index) + " is out of range.", 0, "07009");
    setValue(static_cast<size_t>(index - 1 + m_hidden), v);
    if (!m_keyLock)
        return;
    // A key lock column fed by a "?" stores its 0-based parameter number. Its compared form is
    // refreshed on every bind, so the lock taken at the next run uses the latest value.
    for (size_t c = 0; c < m_keyLock->columns.size(); ++c) {
        const auto& column = m_keyLock->columns[c];
        if (column.source == dialect::KeyLock::Source::Parameter && column.index == static_cast<uint32_t>(index - 1))
            m_keyValues[c] = keyValue(v, m_keyTypes[c]);
    }
}

void PostgresStatement::lockKey(std::shared_ptr<const dialect::KeyLock> lock, std::vector<std::string> values,
                                std::vector<dialect::KeyLock::ColumnType> types)
{
    m_keyLock = std::move(lock);
    m_keyValues = std::move(values);
    // Padding to one entry per lock column keeps bind()'s m_keyValues[c] and m_keyTypes[c] in
    // range. Columns not given a value compare as null; columns not given a type count as Unknown.
    m_keyValues.resize(m_keyLock->columns.size(), dialect::KeyLock::null());
    m_keyTypes = std::move(types);
    m_keyTypes.resize(m_keyLock->columns.size(), dialect::KeyLock::ColumnType::Unknown);
}

// Hidden parameters are addressed directly from 1, with no m_hidden offset. They are the first
// m_hidden slots, filled by the connection and never by the caller.
void PostgresStatement::bindHidden(int index, const StoredValue& v) { setValue(static_cast<size_t>(index - 1), v); }

void PostgresStatement::bindHiddenText(int index, std::string_view text)
{
    auto i = static_cast<size_t>(index - 1);
    m_nulls[i] = false;
    m_binary[i] = 0;
    m_values[i].assign(text);
}

void PostgresStatement::usePrepared(std::string name, std::vector<unsigned> types)
{
    m_prepared = std::move(name);
    m_types = std::move(types);
    // From here on the first types.size() parameters are hidden. parameterCount() shrinks by that
    // many, and bind() shifts past them.
    m_hidden = static_cast<int>(m_types.size());
}

PGresult* PostgresStatement::runText(const std::string& sql)
{
    // The layer's own statements are prepared by their text under the key "O" plus the text, with
    // every parameter type inferred. Caller statements use the name given to usePrepared, which
    // may be empty.
    std::string name = m_own ? m_connection->preparedName("O" + sql, sql, {}) : m_prepared;
    const std::vector<unsigned>* types = m_types.empty() ? nullptr : &m_types;
    std::optional<dialect::KeyLock::Arguments> lock;
    if (m_keyLock)
        lock = m_keyLock->arguments(m_keyValues);
    // No prepared statement: the text itself goes to the server, with the declared types if any.
    if (name.empty())
        return m_connection->run(sql, m_values, m_binary, m_nulls, m_single, {}, types, lock ? &*lock : nullptr);
    try {
        // A prepared statement already fixes its parameter types, so none are passed.
        return m_connection->run(sql, m_values, m_binary, m_nulls, m_single, name, nullptr, lock ? &*lock : nullptr);
    } catch (const ProviderError& e) {
        // A table's columns changed under the prepared statement ("cached plan must not
        // change result type"), or it is gone: prepare again next time, run the text now.
        if (e.sqlState() != "0A000" && e.sqlState() != "26000")
            throw;
        // 26000 means the server no longer has the statement. 0A000 means it still has it, so
        // forgetPrepared is told it exists.
        m_connection->forgetPrepared(name, e.sqlState() != "26000");
        return m_connection->run(sql, m_values, m_binary, m_nulls, m_single, {}, types, lock ? &*lock : nullptr);
    }
}

void PostgresStatement::setValue(size_t i, const StoredValue& v)
{
    m_nulls[i] = v.kind == StoredKind::Null;
    // Only blobs go in binary form, so bytes pass unescaped. Every other kind goes as text that
    // the server parses.
    m_binary[i] = v.kind == StoredKind::Blob ? 1 : 0;
    switch (v.kind) {
    case StoredKind::Null: m_values[i].clear(); break;
    case StoredKind::Integer: m_values[i] = std::to_string(v.integer); break;
    case StoredKind::Real: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        m_values[i] = buf;
        break;
    }
    case StoredKind::Text:
    case StoredKind::Blob: m_values[i] = v.bytes; break;
    }
}

void PostgresStatement::preload(PGresult* result)
{
    // The kept description replaces any earlier result. m_rows is 0, so next() returns false at
    // once, while the result's fields still give columns().
    PQclear(m_result);
    m_result = result;
    m_executed = true;
    m_preloaded = true;
    m_rows = 0;
}

void PostgresStatement::execute()
{
    if (m_executed)
        return;
    m_executed = true;
    // An insert first tries the text with the RETURNING clause. Error 42703 (an unknown column,
    // here the table has no identity column) is swallowed and leaves m_result null, so the plain
    // text runs below.
    if (!m_returning.empty()) {
        try {
            m_result = runText(m_sql + m_returning);
        } catch (const ProviderError& e) {
            if (e.sqlState() != "42703")  // no identity column
                throw;
        }
        if (m_result) {
            // The identity is taken only when exactly one non-null row came back. For a multi-row
            // insert the previous identity stays.
            if (PQntuples(m_result) == 1 && !PQgetisnull(m_result, 0, 0))
                m_connection->insertedIdentity(std::strtoll(PQgetvalue(m_result, 0, 0), nullptr, 10));
            const char* n = PQcmdTuples(m_result);
            m_changes = n && *n ? std::strtoll(n, nullptr, 10) : 0;
            PQclear(m_result);
            // The RETURNING rows were the layer's, not the caller's. With m_result null, next()
            // returns false and describe() reports no columns.
            m_result = nullptr;  // the caller's statement returns no rows
            return;
        }
    }
    m_result = runText(m_sql);
    m_rows = PQntuples(m_result);
    // The count of changed rows is read only for commands. A query keeps 0.
    if (PQresultStatus(m_result) == PGRES_COMMAND_OK) {
        const char* n = PQcmdTuples(m_result);
        m_changes = n && *n ? std::strtoll(n, nullptr, 10) : 0;
    }
}

bool PostgresStatement::next()
{
    execute();
    // m_row starts at -1 and each call moves one row on. With 2 rows the calls give true (row 0),
    // true (row 1), then false. After that m_row stays at m_rows, so later calls stay false.
    if (!m_result || m_row >= m_rows)
        return false;
    ++m_row;
    return m_row < m_rows;
}

void PostgresStatement::describe()
{
    m_described = true;
    execute();
    if (!m_result)
        return;
    int n = PQnfields(m_result);
    for (int f = 0; f < n; ++f) {
        std::string name = PQfname(m_result, f);
        // Only the first field with the row identity name becomes m_identityField; any later one
        // with that name is also dropped. Dropped fields get no entry in m_fieldOf, so visible
        // column indexes skip them.
        if (m_hideIdentity && strcasecmp(name.c_str(), dialect::PostgresRowIdentity) == 0) {
            if (m_identityField < 0)
                m_identityField = f;
            continue;
        }
        ColumnInfo c;
        c.name = upper(name);
        unsigned type = PQftype(m_result, f);
        int mod = PQfmod(m_result, f);
        std::string declared;
        // A field that is not a plain table column (an expression, a table oid of 0) has no
        // origin. Its nullable, key and base names then keep ColumnInfo's defaults.
        if (const ColumnOrigin* o = m_connection->origin(PQftable(m_result, f), PQftablecol(m_result, f))) {
            c.baseTable = o->table;
            c.baseColumn = o->column;
            c.key = o->key;
            c.autoIncrement = o->identity;
            c.nullable = !o->notNull;
            c.omitted = o->omitted;
            if (o->omitted == ColumnInfo::Omitted::Constant)
                c.omittedValue = StoredValue::ofInteger(o->omittedInteger);
            declared = o->typeName;
        }
        switch (type) {
        case BOOLOID: c.type = adBoolean; c.definedSize = 2; break;
        case INT2OID:
            // A smallint column declared with the bit domain reads as a boolean.
            c.type = declared == dialect::PostgresBitDomain ? adBoolean : adSmallInt;
            c.definedSize = 2;
            c.precision = 5;
            break;
        case INT4OID: c.type = adInteger; c.definedSize = 4; c.precision = 10; break;
        case OIDOID:
        case INT8OID: c.type = adBigInt; c.definedSize = 8; c.precision = 19; break;
        case FLOAT4OID: c.type = adSingle; c.definedSize = 4; c.precision = 7; break;
        case FLOAT8OID: c.type = adDouble; c.definedSize = 8; c.precision = 15; break;
        case NUMERICOID:
            // A numeric type modifier is ((precision << 16) | scale) + 4. numeric(19,4) gives 19 *
            // 65536 + 4 + 4, which decodes to precision 19, scale 4 and is typed as currency. An
            // unconstrained numeric has a modifier below 4 and is described as 38,10.
            if (mod >= 4) {
                c.precision = static_cast<uint8_t>(((mod - 4) >> 16) & 0xffff);
                c.numericScale = static_cast<uint8_t>((mod - 4) & 0xffff);
            } else {
                c.precision = 38;
                c.numericScale = 10;
            }
            c.type = c.precision == 19 && c.numericScale == 4 ? adCurrency : adNumeric;
            c.definedSize = c.type == adCurrency ? 8 : 19;
            break;
        case DATEOID: c.type = adDBDate; c.definedSize = 6; break;
        case TIMESTAMPOID:
        case TIMESTAMPTZOID: c.type = adDBTimeStamp; c.definedSize = 16; c.precision = 23; c.numericScale = 3; break;
        case BYTEAOID: c.type = adLongVarBinary; c.definedSize = 2147483647; break;
        case UUIDOID: c.type = adGUID; c.definedSize = 16; break;
        case BPCHAROID:
        case VARCHAROID:
            c.type = adVarWChar;
            // A character type modifier is its length + 4: varchar(50) has 54, giving 50. Without
            // a length the width is taken as 4000.
            c.definedSize = mod > 4 ? mod - 4 : 4000;
            // The text domains of translated tables carry the declared type and width.
            if (declared == dialect::PostgresTextDomain) {
                c.type = adLongVarWChar;
                c.definedSize = 1073741823;
            } else if (declared.rfind("portalix_nvarchar_", 0) == 0 || declared.rfind("portalix_nchar_", 0) == 0) {
                // Index 10 is the first letter after the nchar/nvarchar split: 'c' in the nchar
                // prefix, 'v' in the nvarchar one. The width is the number after the last
                // underscore; for example a domain ending in "_20" gives 20.
                c.type = declared[10] == 'c' ? adWChar : adVarWChar;
                c.definedSize = std::atoi(declared.c_str() + declared.rfind('_') + 1);
            }
            break;
        case TEXTOID: c.type = adVarWChar; c.definedSize = 4000; break;
        default:
            c.type = adVarWChar;
            // Unknown types are shown as text in the server's own form.
            c.typedByValue = true;
            break;
        }
        m_columns.push_back(std::move(c));
        m_fieldOf.push_back(f);
        m_typeOf.push_back(type);
    }
}

const std::vector<ColumnInfo>& PostgresStatement::columns()
{
    if (!m_described)
        describe();
    return m_columns;
}

StoredView PostgresStatement::column(int index)
{
    if (!m_described)
        describe();
    StoredView v;
    // Before the first next(), past the last row, or for a column index out of range, the view
    // stays empty, as for a null.
    if (!m_result || m_row < 0 || m_row >= m_rows || index < 0 || index >= static_cast<int>(m_fieldOf.size()))
        return v;
    int f = m_fieldOf[static_cast<size_t>(index)];
    if (PQgetisnull(m_result, m_row, f))
        return v;
    const char* text = PQgetvalue(m_result, m_row, f);
    size_t length = static_cast<size_t>(PQgetlength(m_result, m_row, f));
    switch (m_typeOf[static_cast<size_t>(index)]) {
    case BOOLOID:
        v.kind = StoredKind::Integer;
        // Booleans come back as 't' or 'f' in text results and are read as 1 or 0.
        v.integer = text[0] == 't' ? 1 : 0;
        break;
    case INT2OID:
    case INT4OID:
    case INT8OID:
    case OIDOID:
        v.kind = StoredKind::Integer;
        v.integer = std::strtoll(text, nullptr, 10);
        break;
    case FLOAT4OID:
    case FLOAT8OID:
        v.kind = StoredKind::Real;
        v.real = std::strtod(text, nullptr);
        break;
    case BYTEAOID:
        m_cell.clear();
        // Only the hex form "\x..." is decoded, two digits per byte. Other forms, and a trailing
        // lone digit, add nothing. The bytes live in m_cell, so the view holds only until the next
        // bytea cell is read.
        if (length >= 2 && text[0] == '\\' && text[1] == 'x')
            for (size_t i = 2; i + 1 < length; i += 2)
                m_cell.push_back(static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
        v.kind = StoredKind::Blob;
        v.bytes = m_cell;
        break;
    default:
        v.kind = StoredKind::Text;
        // The view points into the result, which the statement owns until it is destroyed or
        // preload() replaces it.
        v.bytes = std::string_view(text, length);
        break;
    }
    return v;
}

std::optional<int64_t> PostgresStatement::rowIdentity()
{
    if (!m_described)
        describe();
    // The identity exists only when describe() found the hidden field, which needs hideIdentity.
    // Otherwise, and off a row, the result is empty.
    if (m_identityField < 0 || !m_result || m_row < 0 || m_row >= m_rows ||
        PQgetisnull(m_result, m_row, m_identityField))
        return std::nullopt;
    return std::strtoll(PQgetvalue(m_result, m_row, m_identityField), nullptr, 10);
}

}  // namespace platform::ado::postgres
