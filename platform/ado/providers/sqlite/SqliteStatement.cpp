// A prepared SQLite statement.
#include "platform/ado/providers/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include "platform/ado/providers/sqlite/SqliteConnection.h"
#include "platform/ado/providers/sqlite/SqliteTypes.h"

namespace platform::ado::sqlite {

// A null statement starts out done, so next() returns false at once, columns are never stepped for
// and changes() stays 0.
SqliteStatement::SqliteStatement(std::shared_ptr<SqliteConnection> connection, sqlite3_stmt* statement,
                                 bool identityColumn, void* cacheSlot, int hiddenParameters)
    : m_connection(std::move(connection)),
      m_statement(statement),
      m_identityColumn(identityColumn),
      m_hidden(hiddenParameters),
      m_cacheSlot(cacheSlot),
      m_done(statement == nullptr)
{
}

SqliteStatement::~SqliteStatement()
{
    // A statement taken from the connection's cache goes back to its slot through recycle; only a
    // statement prepared without a slot is finalized here.
    if (m_cacheSlot)
        SqliteConnection::recycle(*static_cast<SqliteConnection::CacheSlot*>(m_cacheSlot));
    else
        sqlite3_finalize(m_statement);
}

// The hidden leading parameters are not the caller's: with 2 hidden and 5 placeholders in all, the
// caller sees 3.
int SqliteStatement::parameterCount() const { return sqlite3_bind_parameter_count(m_statement) - m_hidden; }

// Caller index 1 becomes SQLite index 1 + m_hidden, so with two hidden parameters it binds
// placeholder 3.
void SqliteStatement::bind(int index, const StoredValue& v) { bindHidden(index + m_hidden, v); }

void SqliteStatement::bindHidden(int index, const StoredValue& v)
{
    int rc = SQLITE_OK;
    switch (v.kind) {
    case StoredKind::Null: rc = sqlite3_bind_null(m_statement, index); break;
    case StoredKind::Integer: rc = sqlite3_bind_int64(m_statement, index, v.integer); break;
    case StoredKind::Real: rc = sqlite3_bind_double(m_statement, index, v.real); break;
    case StoredKind::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the StoredValue need not live until the
        // step.
        rc = sqlite3_bind_text64(m_statement, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case StoredKind::Blob:
        rc = sqlite3_bind_blob64(m_statement, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    // Any bind error, such as an index out of range, goes to SqliteConnection::fail together with
    // the connection's handle.
    check(rc);
}

void SqliteStatement::bindHiddenText(int index, std::string_view text)
{
    check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindHiddenInteger(int index, int64_t value) { check(sqlite3_bind_int64(m_statement, index, value)); }

void SqliteStatement::bindHiddenReal(int index, double value) { check(sqlite3_bind_double(m_statement, index, value)); }

void SqliteStatement::check(int rc)
{
    if (rc != SQLITE_OK)
        SqliteConnection::fail(m_connection->handle(), rc);
}

bool SqliteStatement::next()
{
    // A row already stepped by columnSet() is handed out once before stepping further, so
    // describing the columns loses no row.
    if (m_ahead) {
        m_ahead = false;
        return m_aheadRow;
    }
    return step();
}

bool SqliteStatement::step()
{
    if (m_done)
        return false;
    m_connection->refuseWhileEnded();
    m_stepped = true;
    // This is read before stepping because a failed step can end the open transaction itself.
    // failStatement is told whether a transaction was open when the step began.
    bool inside = !sqlite3_get_autocommit(m_connection->handle());
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc == SQLITE_DONE) {
        // A read-only statement reports 0, because sqlite3_changes64 still holds the count of the
        // last write on the handle.
        m_changes = sqlite3_stmt_readonly(m_statement) ? 0 : sqlite3_changes64(m_connection->handle());
        return false;
    }
    // The reset leaves the statement reusable after the error. m_done stays set, so later next()
    // calls return false.
    sqlite3_reset(m_statement);
    m_connection->failStatement(rc, inside);
}

const std::vector<ColumnInfo>& SqliteStatement::columns() { return columnSet()->columns(); }

std::shared_ptr<const ColumnSet> SqliteStatement::columnSet()
{
    if (m_columns)
        return m_columns;
    // The first step prepares the statement anew when another connection changed the
    // schema since it was prepared: only then do its columns tell the table as it is.
    if (!m_stepped) {
        m_aheadRow = step();
        m_ahead = true;
    }
    // A kept statement keeps its description until the schema changes under it.
    auto* slot = static_cast<SqliteConnection::CacheSlot*>(m_cacheSlot);
    // The reprepare counter tells whether the cached description still fits: a slot described at
    // count 0 is reused until a schema change raises the count to 1.
    int prepared = slot ? sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_REPREPARE, 0) : 0;
    if (slot && slot->columns && slot->describedAt == prepared) {
        m_columns = slot->columns;
        return m_columns;
    }
    // The hidden identity column, last of all, is left out of the caller's description.
    int n = sqlite3_column_count(m_statement) - (m_identityColumn ? 1 : 0);
    std::vector<ColumnInfo> columns;
    columns.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        columns.push_back(describeColumn(m_statement, i));
    m_connection->describeOmitted(columns);
    m_columns = std::make_shared<const ColumnSet>(std::move(columns));
    // The description is stored with the counter it was taken at, for the next use of the cached
    // statement.
    if (slot) {
        slot->columns = m_columns;
        slot->describedAt = prepared;
    }
    return m_columns;
}

StoredView SqliteStatement::column(int index)
{
    StoredView v;
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        v.kind = StoredKind::Integer;
        v.integer = sqlite3_column_int64(m_statement, index);
        break;
    case SQLITE_FLOAT:
        v.kind = StoredKind::Real;
        v.real = sqlite3_column_double(m_statement, index);
        break;
    case SQLITE_TEXT: {
        v.kind = StoredKind::Text;
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        // A zero-length text can come back as a null pointer, and the empty literal keeps the view
        // valid. The bytes belong to SQLite and hold only until the next step, reset or finalize.
        v.bytes = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(m_statement, index)));
        break;
    }
    case SQLITE_BLOB: {
        v.kind = StoredKind::Blob;
        auto p = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        v.bytes = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(m_statement, index)));
        break;
    }
    // SQLITE_NULL leaves the default StoredView.
    default: break;
    }
    return v;
}

std::optional<int64_t> SqliteStatement::rowIdentity()
{
    // The identity is read from the last column, and only when it holds an integer; a NULL there
    // gives no identity.
    int last = sqlite3_column_count(m_statement) - 1;
    if (!m_identityColumn || sqlite3_column_type(m_statement, last) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(m_statement, last);
}

// This counts every result column, the hidden identity column included.
bool SqliteStatement::returnsRows() const { return sqlite3_column_count(m_statement) > 0; }

}  // namespace platform::ado::sqlite
