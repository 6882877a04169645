// An open SQLite database handle.
#include "platform/ado/providers/sqlite/SqliteConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <climits>
#include <cstring>
#include <functional>
#include <strings.h>

#include "platform/ado/Raise.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/HiddenColumn.h"
#include "platform/ado/dialect/Shape.h"
#include "platform/ado/providers/sqlite/SqliteSetup.h"
#include "platform/ado/providers/sqlite/SqliteStatement.h"

namespace platform::ado::sqlite {

namespace {
const char* sourceName = "Portalix SQLite Provider";
constexpr size_t maxCached = 64;
// Statements by text and by shape: a caller's statements that carry their values inline
// share their shape's entry, so a few dozen entries hold a whole program's statements.
constexpr size_t maxRecent = 64;
// What the kept statements may cost together, in the values of their shapes: a statement
// with thousands of values holds memory in proportion, so their number alone bounds little.
constexpr size_t maxKeptPlaces = 16384;
// A text statement this long holds its values in the prepared statement; it is rarely run
// again, so it is not kept.
constexpr size_t maxPreparedTextKept = 16 * 1024;

bool isTrue(const std::optional<std::string>& v)
{
    return v && (strcasecmp(v->c_str(), "true") == 0 || strcasecmp(v->c_str(), "yes") == 0 || *v == "1");
}

bool changesSchema(sqlite3_stmt* st)
{
    if (sqlite3_stmt_readonly(st) || sqlite3_column_count(st) != 0)
        return false;
    const char* text = sqlite3_sql(st);
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    for (const char* ddl : {"CREATE", "DROP", "ALTER"})
        if (strncasecmp(text, ddl, strlen(ddl)) == 0)
            return true;
    return false;
}

// Blanks, comments and semicolons only: the end of a batch.
bool onlyBlank(const char* p, const char* end)
{
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            const char* close = static_cast<const char*>(memmem(p + 2, static_cast<size_t>(end - p - 2), "*/", 2));
            p = close ? close + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// The one table all origin columns come from, or empty.
std::string singleTable(sqlite3_stmt* st)
{
    std::string table;
    int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        const char* t = sqlite3_column_table_name(st, i);
        if (!t)
            continue;
        if (table.empty())
            table = t;
        else if (strcasecmp(table.c_str(), t) != 0)
            return {};
    }
    return table;
}

std::string upperText(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// A default that is an integer constant: "0", "(1)", "-2".
std::optional<int64_t> integerDefault(std::string_view text)
{
    auto trim = [&] {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
    };
    trim();
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = text.substr(1, text.size() - 2);
        trim();
    }
    bool negative = !text.empty() && (text.front() == '-' || text.front() == '+');
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t v = std::stoll(std::string(digits));
    return text.front() == '-' ? -v : v;
}

}  // namespace

ProviderError SqliteConnection::errorOf(sqlite3* db, int rc, std::string_view context)
{
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.empty())
        message = std::string(context) + ": " + message;
    int32_t number = hr::E_FAIL;
    std::string state = "HY000";
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        number = hr::IntegrityViolation;
        state = "23000";
        break;
    case SQLITE_ERROR:
    case SQLITE_RANGE:
        number = hr::ErrorsInCommand;
        state = "42000";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        number = hr::Timeout;
        state = "HYT00";
        message = "Timeout expired: the database is locked by another connection (" + message + ")";
        break;
    case SQLITE_READONLY:
        number = hr::PermissionDenied;
        state = "25006";
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        number = hr::E_FAIL;
        state = "08001";
        break;
    case SQLITE_TOOBIG:
        number = hr::DataOverflow;
        state = "22001";
        break;
    case SQLITE_MISMATCH:
        number = static_cast<int32_t>(0x80040E07);
        state = "22018";
        break;
    default: break;
    }
    return ProviderError(number, sourceName, message, extended, state);
}

void SqliteConnection::fail(sqlite3* db, int rc, std::string_view context) { throw errorOf(db, rc, context); }

void SqliteConnection::failStatement(int rc, bool inside)
{
    ProviderError error = errorOf(m_db, rc);
    if (inside && sqlite3_get_autocommit(m_db)) {
        // SQLite rolled the whole transaction back. One that a savepoint of the layer began
        // was the layer's own; the caller's waits for the caller's end.
        if (m_ownScope.empty())
            m_ended = std::make_shared<const ProviderError>(error);
        m_ownScope.clear();
    }
    throw error;
}

void SqliteConnection::refuseWhileEnded() const
{
    if (m_ended)
        throw *m_ended;
}

std::shared_ptr<SqliteConnection> SqliteConnection::open(const ConnectionString& cs, int32_t connectionTimeout)
{
    auto path = cs.get("Data Source");
    if (!path || path->empty())
        raise(hr::InvalidArgument, "ADODB.Connection",
              "The connection string names no database: 'Provider=SQLite;Data Source=PATH' expected.");
    bool readOnly = false;
    if (auto mode = cs.get("Mode"))
        readOnly = strcasecmp(mode->c_str(), "Read") == 0;
    bool create = isTrue(cs.get("Create"));
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    if (!create && *path != ":memory:") {
        struct stat st{};
        if (::stat(path->c_str(), &st) != 0)
            throw ProviderError(hr::E_FAIL, sourceName, "Cannot open database '" + *path + "': the file does not exist.",
                                SQLITE_CANTOPEN, "08001");
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path->c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "Cannot open database '" + *path + "': " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw ProviderError(hr::E_FAIL, sourceName, message, rc, "08001");
    }
    sqlite3_extended_result_codes(db, 1);
    std::shared_ptr<SqliteConnection> c(new SqliteConnection(db));
    // Reading the schema proves the file is a database before anyone relies on it.
    sqlite3_busy_timeout(db, (connectionTimeout > 0 ? connectionTimeout : 15) * 1000);
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, "Cannot open database '" + *path + "'");
    setupHandle(db);
    return c;
}

SqliteConnection::~SqliteConnection()
{
    for (auto& [sql, slot] : m_cache)
        sqlite3_finalize(slot.statement);
    for (auto& recent : m_recent)
        sqlite3_finalize(recent.slot.statement);
    sqlite3_finalize(m_schemaVersion);
    sqlite3_finalize(m_readReal);
    sqlite3_close_v2(m_db);
}

sqlite3_stmt* SqliteConnection::compile(std::string_view sql, const char** tail)
{
    sqlite3_stmt* st = nullptr;
    bool inside = !sqlite3_get_autocommit(m_db);
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &st, tail);
    if (rc != SQLITE_OK)
        failStatement(rc, inside);
    return st;
}

std::unique_ptr<ProviderStatement> SqliteConnection::prepare(std::string_view sql, bool withRowIdentity)
{
    // Another connection's schema change needs no check here: SQLite prepares a statement
    // anew at its first step when the schema it was prepared on has changed, and a
    // statement's columns are described only after that step (SqliteStatement::columnSet).
    // Statements with values are kept by their shape; the others by their text.
    if (m_ended) {
        // The caller's rollback ends what the database rolled back already; any other
        // statement, a commit too, fails as the transaction did.
        if (dialect::isTransactionStatement(sql) &&
            dialect::translateCallerStatement(sql)->action == dialect::Action::RollbackTransaction) {
            m_ended.reset();
            return std::make_unique<SqliteStatement>(shared_from_this(), nullptr, false);
        }
        refuseWhileEnded();
    }
    if (auto shaped = prepareShape(sql, withRowIdentity))
        return shaped;
    bool keep = sql.size() <= maxPreparedTextKept;
    std::string key;
    if (keep) {
        key = (withRowIdentity ? "1" : "0") + std::string(sql);
        if (auto reused = reuseRecent(key))
            return reused;
    }
    std::string text = prepareText(sql);  // refuses a text of several statements
    bool single = keep;
    const char* p = text.c_str();
    const char* end = p + text.size();
    sqlite3_stmt* st = nullptr;
    // A definition with its triggers runs its statements in turn; the last one is handed back
    // unexecuted.
    for (;;) {
        const char* tail = nullptr;
        st = compile(std::string_view(p, static_cast<size_t>(end - p)), &tail);
        if (!st)
            raise(hr::ErrorsInCommand, sourceName, "The command text holds no statement.");
        // Kept statements would prepare again by themselves, but one that read a dropped
        // or replaced table should fail as a new one would: start over after a change.
        if (changesSchema(st))
            forgetRecent();
        if (onlyBlank(tail, end))
            break;
        single = false;
        bool inside = !sqlite3_get_autocommit(m_db);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            failStatement(rc, inside);
        }
        sqlite3_finalize(st);
        p = tail;
    }
    if (withRowIdentity) {
        if (sqlite3_stmt* withId = withIdentity(st)) {
            sqlite3_finalize(st);
            return single ? keepRecent(std::move(key), withId, true)
                          : std::make_unique<SqliteStatement>(shared_from_this(), withId, true);
        }
    }
    return single ? keepRecent(std::move(key), st, false)
                  : std::make_unique<SqliteStatement>(shared_from_this(), st, false);
}

sqlite3_stmt* SqliteConnection::withIdentity(sqlite3_stmt* st)
{
    if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0 || singleTable(st).empty())
        return nullptr;
    std::string own = sqlite3_sql(st);
    auto at = dialect::hiddenColumnPlace(own);
    if (!at)
        return nullptr;
    std::string rewritten = own.substr(0, *at) + ", _rowid_ " + own.substr(*at);
    sqlite3_stmt* withId = nullptr;
    if (sqlite3_prepare_v2(m_db, rewritten.c_str(), static_cast<int>(rewritten.size()), &withId, nullptr) == SQLITE_OK &&
        withId && sqlite3_column_count(withId) == sqlite3_column_count(st) + 1)
        return withId;
    sqlite3_finalize(withId);
    return nullptr;
}

std::unique_ptr<ProviderStatement> SqliteConnection::prepareShape(std::string_view sql, bool withRowIdentity)
{
    auto shape = dialect::statementShape(sql);
    // More values than the library takes as parameters: the text runs as it is.
    if (!shape || shape->values.size() > static_cast<size_t>(sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1)))
        return nullptr;
    // The kept statement's key is the shape's, with whether it reads the row identity in
    // front (written in place: the shape has room for it).
    shape->key.insert(0, withRowIdentity ? "S1" : "S0");
    auto st = reuseRecent(shape->key);
    if (!st) {
        std::string key = shape->key;
        shape->key.erase(0, 2);
        auto text = dialect::shapeTranslation(*shape);
        if (!text)
            return nullptr;
        const char* tail = nullptr;
        sqlite3_stmt* compiled = nullptr;
        int rc = sqlite3_prepare_v2(m_db, text->c_str(), static_cast<int>(text->size()), &compiled, &tail);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            fail(m_db, rc);  // a lock waited for in vain: the text would wait as long again
        if (rc != SQLITE_OK || !compiled || !onlyBlank(tail, text->c_str() + text->size()) ||
            sqlite3_bind_parameter_count(compiled) != static_cast<int>(shape->values.size()) || changesSchema(compiled)) {
            // The text reports its own error, or runs as it is.
            sqlite3_finalize(compiled);
            return nullptr;
        }
        bool identity = false;
        if (withRowIdentity) {
            if (sqlite3_stmt* withId = withIdentity(compiled)) {
                sqlite3_finalize(compiled);
                compiled = withId;
                identity = true;
            }
        }
        st = keepRecent(std::move(key), compiled, identity, static_cast<int>(shape->values.size()));
    }
    auto* statement = static_cast<SqliteStatement*>(st.get());
    std::string scratch;
    for (size_t i = 0; i < shape->values.size(); ++i) {
        const auto& v = shape->values[i];
        int index = static_cast<int>(i) + 1;
        switch (v.kind) {
        case dialect::ShapeValue::Kind::Integer: statement->bindHiddenInteger(index, v.integer); break;
        case dialect::ShapeValue::Kind::Text: statement->bindHiddenText(index, shape->value(i, scratch)); break;
        default: statement->bindHiddenReal(index, literalReal(shape->value(i, scratch))); break;
        }
    }
    return st;
}

std::unique_ptr<ProviderStatement> SqliteConnection::reuseRecent(const std::string& key)
{
    auto found = m_recentIndex.find(key);
    if (found == m_recentIndex.end() || found->second->slot.busy)
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, found->second);
    CacheSlot& slot = found->second->slot;
    slot.busy = true;
    return std::make_unique<SqliteStatement>(shared_from_this(), slot.statement, slot.identityColumn, &slot,
                                             slot.hiddenParameters);
}

std::unique_ptr<ProviderStatement> SqliteConnection::keepRecent(std::string key, sqlite3_stmt* st, bool identityColumn,
                                                                int hiddenParameters)
{
    if (changesSchema(st))
        return std::make_unique<SqliteStatement>(shared_from_this(), st, identityColumn, nullptr, hiddenParameters);
    if (m_recentIndex.count(key))  // the kept one is in use
        return std::make_unique<SqliteStatement>(shared_from_this(), st, identityColumn, nullptr, hiddenParameters);
    size_t cost = static_cast<size_t>(hiddenParameters);
    while (m_recent.size() >= maxRecent || m_keptPlaces + cost > maxKeptPlaces) {
        auto victim = std::find_if(m_recent.rbegin(), m_recent.rend(), [](const Recent& r) { return !r.slot.busy; });
        if (victim == m_recent.rend())
            return std::make_unique<SqliteStatement>(shared_from_this(), st, identityColumn, nullptr, hiddenParameters);
        m_keptPlaces -= static_cast<size_t>(victim->slot.hiddenParameters);
        sqlite3_finalize(victim->slot.statement);
        m_recentIndex.erase(victim->key);
        m_recent.erase(std::next(victim).base());
    }
    m_keptPlaces += cost;
    CacheSlot slot;
    slot.statement = st;
    slot.busy = true;
    slot.identityColumn = identityColumn;
    slot.hiddenParameters = hiddenParameters;
    m_recent.push_front(Recent{std::move(key), std::move(slot)});
    m_recentIndex.emplace(m_recent.front().key, m_recent.begin());
    return std::make_unique<SqliteStatement>(shared_from_this(), st, identityColumn, &m_recent.front().slot,
                                             hiddenParameters);
}

int64_t SqliteConnection::schemaVersion()
{
    if (!m_schemaVersion && sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &m_schemaVersion, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_schemaVersion);
        m_schemaVersion = nullptr;
        return -2;  // never equal to a kept version: nothing is reused
    }
    int64_t version = sqlite3_step(m_schemaVersion) == SQLITE_ROW ? sqlite3_column_int64(m_schemaVersion, 0) : -2;
    sqlite3_reset(m_schemaVersion);
    return version;
}

double SqliteConnection::literalReal(std::string_view literal)
{
    // SQLite reads a decimal or exponent literal with its own conversion, which is not the
    // correctly rounded one for every text (17 digits and more, values past the range of a
    // double): the text is read by that conversion, as CAST reads a text, rather than by
    // another one that would agree almost always.
    if (!m_readReal && sqlite3_prepare_v2(m_db, "SELECT CAST(?1 AS REAL)", -1, &m_readReal, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_readReal);
        m_readReal = nullptr;
        fail(m_db, sqlite3_errcode(m_db));
    }
    sqlite3_bind_text64(m_readReal, 1, literal.data(), literal.size(), SQLITE_STATIC, SQLITE_UTF8);
    int rc = sqlite3_step(m_readReal);
    double value = rc == SQLITE_ROW ? sqlite3_column_double(m_readReal, 0) : 0;
    sqlite3_reset(m_readReal);
    sqlite3_clear_bindings(m_readReal);
    if (rc != SQLITE_ROW)
        fail(m_db, rc);
    return value;
}

void SqliteConnection::forgetRecent()
{
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        if (it->slot.busy) {
            ++it;
            continue;
        }
        m_keptPlaces -= static_cast<size_t>(it->slot.hiddenParameters);
        sqlite3_finalize(it->slot.statement);
        m_recentIndex.erase(it->key);
        it = m_recent.erase(it);
    }
}

std::unique_ptr<ProviderStatement> SqliteConnection::prepareOwn(const std::string& sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.busy) {
        it->second.busy = true;
        return std::make_unique<SqliteStatement>(shared_from_this(), it->second.statement, false, &it->second);
    }
    sqlite3_stmt* st = compile(sql, nullptr);
    if (it != m_cache.end() || m_cache.size() >= maxCached)
        return std::make_unique<SqliteStatement>(shared_from_this(), st, false);
    CacheSlot fresh;
    fresh.statement = st;
    fresh.busy = true;
    auto& slot = m_cache.emplace(sql, std::move(fresh)).first->second;
    return std::make_unique<SqliteStatement>(shared_from_this(), st, false, &slot);
}

void SqliteConnection::describeOmitted(std::vector<ColumnInfo>& columns)
{
    auto query = [&](const char* sql, const std::string& argument, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        if (!argument.empty())
            sqlite3_bind_text(st, 1, argument.c_str(), static_cast<int>(argument.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    };
    int64_t version = schemaVersion();
    for (auto& c : columns) {
        if (c.baseTable.empty() || c.baseColumn.empty())
            continue;
        std::string table = upperText(c.baseTable);
        Omissions& o = m_omissions[table];
        if (o.schemaVersion != version) {
            o.columns.clear();
            o.schemaVersion = version;
            // The dialect's own triggers only bring bit and date values into their form;
            // any other trigger could change anything, so then every column is read back.
            bool otherTrigger = false;
            bool ok = query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE", table,
                            [&](sqlite3_stmt* st) {
                                std::string name = upperText(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                                if (name != table + "_SQLSERVER_VALUES_INSERT" && name != table + "_SQLSERVER_VALUES_UPDATE")
                                    otherTrigger = true;
                            });
            if (ok && !otherTrigger) {
                query("SELECT name, type, dflt_value, hidden, pk FROM pragma_table_xinfo(?1)", c.baseTable,
                      [&](sqlite3_stmt* st) {
                          std::string name = upperText(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                          const char* typeText = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                          std::string type = upperText(typeText ? typeText : "");
                          std::pair<ColumnInfo::Omitted, StoredValue> what{ColumnInfo::Omitted::Unknown, StoredValue()};
                          bool plain = sqlite3_column_int(st, 3) == 0 && sqlite3_column_int(st, 4) == 0;
                          if (plain && sqlite3_column_type(st, 2) == SQLITE_NULL) {
                              what.first = ColumnInfo::Omitted::Null;
                          } else if (plain) {
                              // Integer constants into number columns store as written; bits
                              // only as 0 or 1, which the dialect's trigger leaves alone.
                              auto v = integerDefault(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                              bool number = type.find("CHAR") == std::string::npos &&
                                            type.find("TEXT") == std::string::npos &&
                                            type.find("CLOB") == std::string::npos &&
                                            type.find("DATE") == std::string::npos &&
                                            type.find("TIME") == std::string::npos &&
                                            type.find("REAL") == std::string::npos &&
                                            type.find("FLOA") == std::string::npos &&
                                            type.find("DOUB") == std::string::npos &&
                                            type.find("DEC") == std::string::npos &&
                                            type.find("NUM") == std::string::npos &&
                                            type.find("MONEY") == std::string::npos && !type.empty();
                              bool bit = type.rfind("BIT", 0) == 0;
                              if (v && number && (!bit || *v == 0 || *v == 1)) {
                                  what.first = ColumnInfo::Omitted::Constant;
                                  what.second = StoredValue::ofInteger(*v);
                              }
                          }
                          o.columns[name] = std::move(what);
                      });
            }
        }
        auto found = o.columns.find(upperText(c.baseColumn));
        if (found != o.columns.end()) {
            c.omitted = found->second.first;
            c.omittedValue = found->second.second;
        }
    }
}

void SqliteConnection::recycle(CacheSlot& slot)
{
    sqlite3_reset(slot.statement);
    sqlite3_clear_bindings(slot.statement);
    slot.busy = false;
}

std::string SqliteConnection::quoteName(std::string_view name) const
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

int64_t SqliteConnection::lastInsertIdentity() const { return sqlite3_last_insert_rowid(m_db); }

void SqliteConnection::exec(const char* sql)
{
    refuseWhileEnded();
    bool inside = !sqlite3_get_autocommit(m_db);
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failStatement(rc, inside);
}

void SqliteConnection::begin(IsolationLevelEnum)
{
    // SQLite isolates every transaction fully; taking the write lock at once keeps two
    // writers from deadlocking on the upgrade from read to write.
    exec("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() { exec("COMMIT"); }

void SqliteConnection::rollback()
{
    if (m_ended) {
        m_ended.reset();  // the database rolled back already
        return;
    }
    exec("ROLLBACK");
}

bool SqliteConnection::inTransaction() const { return m_ended || sqlite3_get_autocommit(m_db) == 0; }

void SqliteConnection::savepoint(const std::string& name)
{
    bool opens = sqlite3_get_autocommit(m_db);
    exec(("SAVEPOINT " + name).c_str());
    if (opens)
        m_ownScope = name;
}

void SqliteConnection::releaseSavepoint(const std::string& name)
{
    exec(("RELEASE " + name).c_str());
    if (name == m_ownScope)
        m_ownScope.clear();
}

void SqliteConnection::rollbackToSavepoint(const std::string& name) { exec(("ROLLBACK TO " + name).c_str()); }

void SqliteConnection::setCommandTimeout(int32_t seconds)
{
    sqlite3_busy_timeout(m_db, seconds <= 0 ? INT_MAX : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000));
}

bool SqliteConnection::resetForReuse()
{
    if (sqlite3_next_stmt(m_db, nullptr) != nullptr) {
        // Only cached statements may remain; they are reset and hold no locks.
        for (sqlite3_stmt* st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st))
            if (sqlite3_stmt_busy(st))
                return false;
    }
    if (inTransaction())
        rollback();
    setCommandTimeout(30);
    return true;
}

}  // namespace platform::ado::sqlite
