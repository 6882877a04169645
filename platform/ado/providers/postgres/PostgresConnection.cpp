// A libpq connection to a PostgreSQL server.
#include "platform/ado/providers/postgres/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ado/Raise.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/HiddenColumn.h"
#include "platform/ado/dialect/KeyLock.h"
#include "platform/ado/dialect/PostgresSemantics.h"
#include "platform/ado/dialect/PostgresTranslator.h"
#include "platform/ado/dialect/Shape.h"
#include "platform/ado/providers/postgres/PostgresStatement.h"

namespace platform::ado::postgres {

namespace {
const char* sourceName = "Portalix PostgreSQL Provider";
const char* statementSavepoint = "portalix_statement";
// Built-in type numbers (pg_type.h) of the parameters of prepared shapes and key locks.
constexpr unsigned Int4Type = 23, Int8Type = 20, NumericType = 1700;
// The server takes at most this many parameters in a statement.
constexpr size_t maxParameters = 65535;
// What the connection keeps prepared on the server: a prepared statement holds memory in
// proportion to its parameters, so their sum is bounded as well as their number.
constexpr size_t maxPrepared = 1000;
constexpr size_t maxPreparedParameters = 16384;
// The channel of the notification the schema's event trigger sends after every change of
// a definition (dialect::postgresSemanticsSql).
const char* definitionsChannel = "portalix_definitions";

struct ResultHolder {
    PGresult* r;
    ~ResultHolder() { PQclear(r); }
};

// A query whose condition is "0=1" at its very end: it never has a row, only columns.
// (At the end, the WHERE is the query's own; a compound query is left out, since only its
// last operand would be empty.)
bool noRowsEver(std::string_view sql)
{
    size_t i = sql.find_last_not_of(" \t\r\n;");
    if (i == std::string::npos || sql[i] != '1')
        return false;
    std::string tail;
    for (++i; i > 0 && tail.size() < 8;) {
        char c = sql[--i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            tail.insert(tail.begin(), static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    if (tail != "WHERE0=1" || i == 0 || !std::strchr(" \t\r\n)", sql[i - 1]))
        return false;
    if (sql.size() < 7 || strncasecmp(sql.data(), "select ", 7) != 0)
        return false;
    std::string text(sql);
    for (const char* word : {"union", "except", "intersect"})
        if (strcasestr(text.c_str(), word))
            return false;
    return true;
}

// A default that is an integer constant as the catalog shows it: "0", "(1)", "'-1'::integer",
// "(-2)".
std::optional<int64_t> integerDefault(std::string text)
{
    for (const char* cast : {"::integer", "::smallint", "::bigint"})
        if (text.size() > std::strlen(cast) && text.compare(text.size() - std::strlen(cast), std::string::npos, cast) == 0)
            text.resize(text.size() - std::strlen(cast));
    while (text.size() >= 2 && ((text.front() == '(' && text.back() == ')') || (text.front() == '\'' && text.back() == '\'')))
        text = text.substr(1, text.size() - 2);
    size_t digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() - digits > 18 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The texts as libpq takes a statement's parameters; valid as long as the texts are.
std::vector<const char*> cStrings(const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const auto& t : texts)
        pointers.push_back(t.c_str());
    return pointers;
}

bool changesDefinitions(const std::string& sql)
{
    for (const char* ddl : {"create ", "alter ", "drop "})
        if (strncasecmp(sql.c_str(), ddl, std::strlen(ddl)) == 0)
            return true;
    return false;
}
}  // namespace

std::string numberPlaceholders(std::string_view sql, int& count)
{
    std::string out;
    out.reserve(sql.size() + 8);
    count = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t close = sql.find(c, i + 1);
            while (close != std::string_view::npos && close + 1 < sql.size() && sql[close + 1] == c)
                close = sql.find(c, close + 2);
            size_t end = close == std::string_view::npos ? sql.size() : close + 1;
            out.append(sql.substr(i, end - i));
            i = end - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, end - i));
            i = end - 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, end - i));
            i = end - 1;
        } else if (c == '?') {
            out += '$' + std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

void PostgresConnection::fail(PGresult* result) const
{
    std::string state = "HY000";
    std::string constraint;
    std::string message;
    if (result) {
        const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (s)
            state = s;
        const char* c = PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME);
        if (c)
            constraint = c;
        const char* m = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        message = m ? m : PQresultErrorMessage(result);
        PQclear(result);
    } else {
        message = PQerrorMessage(m_conn);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // The session is gone (the server ended it, a restart, the network): a failure of the
    // connection, not of the statement, whatever state the last words carried.
    if (PQstatus(m_conn) == CONNECTION_BAD || state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" ||
        state == "57P03")
        throw ProviderError(hr::E_FAIL, sourceName, "Communication link failure: " + message, 0, "08S01");
    if (state == "42703" || state == "42P01")
        m_descriptions.clear();  // a column or table changed under a kept description
    int32_t number = hr::E_FAIL;
    if (state == "23514" && constraint == dialect::PostgresWidthConstraint)
        number = hr::DataOverflow;  // a width domain's check: the value is too long
    else if (state.rfind("23", 0) == 0)
        number = hr::IntegrityViolation;
    else if (state == "55P03" || state == "57014" || state == "40P01")
        number = hr::Timeout;
    else if (state == "42501" || state == "25006")
        number = hr::PermissionDenied;
    else if (state.rfind("22", 0) == 0)
        number = state == "22001" ? hr::DataOverflow : static_cast<int32_t>(0x80040E07);
    else if (state.rfind("42", 0) == 0 || state.rfind("0A", 0) == 0 || state.rfind("25", 0) == 0 ||
             state.rfind("XX", 0) != 0)
        number = hr::ErrorsInCommand;
    if (number == hr::Timeout)
        message = "Timeout expired: " + message;
    else if (number == hr::DataOverflow)
        message = "String or binary data would be truncated (" + message + ")";
    throw ProviderError(number, sourceName, message, 0, state);
}

std::shared_ptr<PostgresConnection> PostgresConnection::open(const ConnectionString& cs, int32_t connectionTimeout)
{
    std::vector<std::string> keys, values;
    auto add = [&](const char* key, std::optional<std::string> value) {
        if (value && !value->empty()) {
            keys.push_back(key);
            values.push_back(std::move(*value));
        }
    };
    add("host", cs.get("Host") ? cs.get("Host") : cs.get("Server"));
    add("port", cs.get("Port"));
    add("dbname", cs.get("Database") ? cs.get("Database") : cs.get("Initial Catalog"));
    add("user", cs.get("User ID") ? cs.get("User ID") : cs.get("UID"));
    add("password", cs.get("Password") ? cs.get("Password") : cs.get("PWD"));
    add("connect_timeout", std::to_string(connectionTimeout > 0 ? connectionTimeout : 15));
    add("client_encoding", std::string("UTF8"));
    // Mode=Read: every transaction of the session is read-only, so a write fails clearly.
    auto mode = cs.get("Mode");
    bool readOnly = mode && strcasecmp(mode->c_str(), "Read") == 0;
    // Parallel plans without workers: a page of a list reads a few rows in index order, and
    // starting workers costs many times that; the index-ordered plan of a DISTINCT list is
    // a parallel one (Gather Merge), which the session then runs alone.
    add("options", std::string("-c DateStyle=ISO -c extra_float_digits=3 -c max_parallel_workers=0") +
                       (readOnly ? " -c default_transaction_read_only=on" : ""));
    add("application_name", std::string("Portalix"));
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].c_str());
        v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // libpq's message names the server and the user, never the password.
        std::string message = conn ? PQerrorMessage(conn) : "out of memory";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        PQfinish(conn);
        throw ProviderError(hr::E_FAIL, sourceName, "Cannot open the database: " + message, 0, "08001");
    }
    std::shared_ptr<PostgresConnection> c(new PostgresConnection(conn));
    c->ensureTypes();
    // Every change of a definition in the database, by any connection, is announced here:
    // the connection then drops the statements and descriptions it keeps.
    PQclear(PQexec(conn, (std::string("LISTEN ") + definitionsChannel).c_str()));
    c->setCommandTimeout(30);
    c->prepareSavepoints();
    return c;
}

PostgresConnection::~PostgresConnection() { PQfinish(m_conn); }

void PostgresConnection::exec(const std::string& sql) const
{
    PGresult* r = PQexec(m_conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(r);
    PQclear(r);
}

void PostgresConnection::ensureTypes()
{
    // Made again when it is older, or when a superuser finds the event trigger missing
    // (objects made by a user who could not make it).
    ResultHolder have{PQexec(m_conn, "SELECT portalix_semantics_version(), EXISTS (SELECT 1 FROM pg_event_trigger "
                                     "WHERE evtname = 'portalix_definitions'), (SELECT rolsuper FROM pg_roles WHERE "
                                     "rolname = current_user)")};
    if (PQresultStatus(have.r) == PGRES_TUPLES_OK &&
        std::atoi(PQgetvalue(have.r, 0, 0)) >= dialect::PostgresSemanticsVersion &&
        (PQgetvalue(have.r, 0, 1)[0] == 't' || PQgetvalue(have.r, 0, 2)[0] != 't'))
        return;
    // A user without the right to create types still works on a database prepared by
    // someone who has it; a failure here shows when a statement needs what is missing.
    PGresult* r = PQexec(m_conn, dialect::postgresSemanticsSql().c_str());
    PQclear(r);
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

PGresult* PostgresConnection::run(const std::string& sql, const std::vector<std::string>& values,
                                  const std::vector<int>& binary, const std::vector<bool>& nulls, bool single,
                                  const std::string& prepared, const std::vector<unsigned>* types,
                                  const dialect::KeyLock::Arguments* keyLock) const
{
    m_insertedIdentity.reset();  // it belongs to the statement run last
    std::vector<const char*> v(values.size());
    std::vector<int> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        v[i] = nulls[i] ? nullptr : values[i].c_str();
        lengths[i] = static_cast<int>(values[i].size());
    }
    int n = static_cast<int>(values.size());
    const Oid* typeNumbers = types && !types->empty() ? types->data() : nullptr;
    bool wrap = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
    if (wrap && !prepared.empty())
        return runInSavepoint(
            [&] {
                return PQsendQueryPrepared(m_conn, prepared.c_str(), n, v.data(), lengths.data(), binary.data(), 0);
            },
            keyLock);
    if (wrap && (single || !values.empty()))
        return runInSavepoint(
            [&] {
                return PQsendQueryParams(m_conn, sql.c_str(), n, typeNumbers, v.data(), lengths.data(), binary.data(),
                                         0);
            },
            keyLock);
    if (wrap)
        exec(std::string("SAVEPOINT ") + statementSavepoint);
    PGresult* r = nullptr;
    if (wrap && keyLock) {
        // Several statements in one text: the lock goes first, on its own (a failed lock is
        // the result, and the statement does not run).
        const std::vector<std::string> lockValues = keyLock->texts();
        const std::vector<const char*> lockTexts = cStrings(lockValues);
        r = PQexecParams(m_conn, dialect::keyLockSql(keyLock->timestamps.size()).c_str(),
                         static_cast<int>(lockTexts.size()), nullptr, lockTexts.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            PQclear(r);
            r = nullptr;
        }
    }
    if (r == nullptr) {
        if (!prepared.empty())
            r = PQexecPrepared(m_conn, prepared.c_str(), n, v.data(), lengths.data(), binary.data(), 0);
        else if (values.empty())
            r = PQexec(m_conn, sql.c_str());  // may hold several statements
        else
            r = PQexecParams(m_conn, sql.c_str(), n, typeNumbers, v.data(), lengths.data(), binary.data(), 0);
    }
    auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (wrap) {
            PQclear(PQexec(m_conn, (std::string("ROLLBACK TO SAVEPOINT ") + statementSavepoint + "; RELEASE SAVEPOINT " +
                                    statementSavepoint).c_str()));
        }
        fail(r);
    }
    if (wrap) {
        try {
            exec(std::string("RELEASE SAVEPOINT ") + statementSavepoint);
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
    return r;
}

void PostgresConnection::prepareSavepoints() const
{
    std::string open = std::string("SAVEPOINT ") + statementSavepoint;
    std::string release = std::string("RELEASE SAVEPOINT ") + statementSavepoint;
    ResultHolder a{PQprepare(m_conn, "portalix_savepoint", open.c_str(), 0, nullptr)};
    ResultHolder b{PQprepare(m_conn, "portalix_release", release.c_str(), 0, nullptr)};
    ResultHolder c{PQprepare(m_conn, "portalix_key_lock", dialect::keyLockSql(0).c_str(), 1, &Int8Type)};
    m_savepointsPrepared = PQresultStatus(a.r) == PGRES_COMMAND_OK && PQresultStatus(b.r) == PGRES_COMMAND_OK &&
                           PQresultStatus(c.r) == PGRES_COMMAND_OK;
}

std::string PostgresConnection::preparedKeyLockName(size_t timestamps) const
{
    if (timestamps == 0)
        return m_savepointsPrepared ? "portalix_key_lock" : "";
    std::string name = "portalix_key_lock_" + std::to_string(timestamps);
    if (m_keyLocksPrepared.count(timestamps))
        return name;
    std::vector<Oid> types(timestamps + 1, 0);
    types[0] = Int8Type;
    ResultHolder r{PQprepare(m_conn, name.c_str(), dialect::keyLockSql(timestamps).c_str(), static_cast<int>(types.size()),
                             types.data())};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK)
        return "";
    m_keyLocksPrepared.insert(timestamps);
    return name;
}

std::vector<dialect::KeyLock::ColumnType> PostgresConnection::keyColumnTypes(const dialect::KeyLock& key) const
{
    using Type = dialect::KeyLock::ColumnType;
    auto found = m_keyColumnTypes.find(key.table);
    if (found == m_keyColumnTypes.end()) {
        // The base type of each column (a domain's own), as the WHERE compares it.
        const char* params[] = {key.table.c_str()};
        ResultHolder r{PQexecParams(
            m_conn,
            "SELECT a.attname, coalesce(b.typname, t.typname) FROM pg_class c "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type b ON t.typtype = 'd' AND b.oid = t.typbasetype "
            "WHERE c.relname = $1 AND pg_table_is_visible(c.oid)",
            1, nullptr, params, nullptr, nullptr, 0)};
        std::map<std::string, Type> columns;
        if (PQresultStatus(r.r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r.r); ++i) {
                const std::string type = PQgetvalue(r.r, i, 1);
                columns[PQgetvalue(r.r, i, 0)] =
                    type == "bpchar" || type == "varchar" || type == "text"                       ? Type::Text
                    : type == "int2" || type == "int4" || type == "int8" || type == "numeric"   ? Type::Number
                    : type == "float8" || type == "float4"                                      ? Type::Float
                    : type == "timestamp"                                                       ? Type::Timestamp
                                                                                                : Type::Unknown;
            }
        }
        found = m_keyColumnTypes.emplace(key.table, std::move(columns)).first;
    }
    std::vector<Type> types;
    types.reserve(key.columns.size());
    for (const auto& c : key.columns) {
        auto t = found->second.find(c.name);
        types.push_back(t == found->second.end() ? Type::Unknown : t->second);
    }
    return types;
}

// One statement between SAVEPOINT and RELEASE (after its key lock, when it has one), all
// sent in one pipeline so that the savepoint and the lock cost no extra round trips.
// Whatever fails (a send the client refuses, the lock, the statement, the release), every
// result is read and the pipeline left before the error is raised, and the savepoint is
// released or rolled back to: the connection stays in step with the server and the
// transaction usable.
PGresult* PostgresConnection::runInSavepoint(const std::function<int()>& send,
                                             const dialect::KeyLock::Arguments* keyLock) const
{
    std::string open = std::string("SAVEPOINT ") + statementSavepoint;
    std::string release = std::string("RELEASE SAVEPOINT ") + statementSavepoint;
    // The key lock: the hash of the key, then the texts of its timestamps.
    std::vector<std::string> lockValues;
    std::vector<const char*> lockTexts;
    std::string lockName, lockSql;
    if (keyLock) {
        lockValues = keyLock->texts();
        lockTexts = cStrings(lockValues);
        lockName = preparedKeyLockName(keyLock->timestamps.size());
        lockSql = dialect::keyLockSql(keyLock->timestamps.size());
    }
    // They go out as prepared statements of this connection: the server parses them once.
    auto sendOwn = [&](const std::string& name, const std::string& text, int parameters) {
        const char* const* values = parameters ? lockTexts.data() : nullptr;
        return !name.empty() ? PQsendQueryPrepared(m_conn, name.c_str(), parameters, values, nullptr, nullptr, 0)
                             : PQsendQueryParams(m_conn, text.c_str(), parameters, nullptr, values, nullptr, nullptr, 0);
    };
    const std::string savepointName = m_savepointsPrepared ? "portalix_savepoint" : "";
    const std::string releaseName = m_savepointsPrepared ? "portalix_release" : "";
    if (PQenterPipelineMode(m_conn) != 1)
        fail(nullptr);
    const int total = keyLock ? 4 : 3, statement = total - 2;
    int sent = 0;
    if (sendOwn(savepointName, open, 0) == 1 && ++sent &&
        (!keyLock || (sendOwn(lockName, lockSql, static_cast<int>(lockTexts.size())) == 1 && ++sent)) && send() == 1 &&
        ++sent && sendOwn(releaseName, release, 0) == 1)
        ++sent;
    std::string refused = sent < total ? PQerrorMessage(m_conn) : std::string();
    bool synced = PQpipelineSync(m_conn) == 1;
    PGresult* results[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < sent; ++i) {
        results[i] = PQgetResult(m_conn);
        while (PGresult* more = PQgetResult(m_conn))  // the end of this query's results
            PQclear(more);
    }
    while (synced) {
        PGresult* sync = PQgetResult(m_conn);
        if (!sync)
            break;
        bool done = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (done)
            break;
    }
    PQexitPipelineMode(m_conn);
    auto ok = [](PGresult* r) {
        auto status = PQresultStatus(r);
        return r && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
    };
    if (sent == total && std::all_of(results, results + total, ok)) {
        for (int i = 0; i < total; ++i)
            if (i != statement)
                PQclear(results[i]);
        return results[statement];
    }
    if (sent > 0 && ok(results[0]) && (sent < total || !ok(results[total - 1]))) {
        // The savepoint is open: give it up (rolled back to first when the statement failed).
        bool failed = PQtransactionStatus(m_conn) == PQTRANS_INERROR;
        PQclear(PQexec(m_conn, ((failed ? std::string("ROLLBACK TO SAVEPOINT ") + statementSavepoint + "; " : std::string()) +
                                release).c_str()));
    }
    PGresult* failed = nullptr;
    for (int i = 0; i < sent && !failed; ++i)
        if (!ok(results[i]))
            failed = results[i];
    for (PGresult* r : results)
        if (r != failed)
            PQclear(r);
    if (!failed && !refused.empty()) {
        // The client refused to send the statement (too many parameters, a lost connection).
        while (!refused.empty() && (refused.back() == '\n' || refused.back() == ' '))
            refused.pop_back();
        throw ProviderError(PQstatus(m_conn) == CONNECTION_OK ? hr::ErrorsInCommand : hr::E_FAIL, sourceName, refused, 0,
                            PQstatus(m_conn) == CONNECTION_OK ? "42000" : "08006");
    }
    fail(failed);
}

std::string PostgresConnection::preparedName(const std::string& key, const std::string& text,
                                             const std::vector<unsigned>& types) const
{
    auto found = m_prepared.find(key);
    if (found != m_prepared.end()) {
        m_preparedUse.splice(m_preparedUse.begin(), m_preparedUse, found->second.use);
        return found->second.name;
    }
    size_t cost = types.size();
    if (cost > maxPreparedParameters / 4)
        return {};  // run once, not kept
    makeRoom(cost);
    std::string name = "portalix_" + std::to_string(++m_preparedCount);
    int n = static_cast<int>(types.size());
    try {
        PGresult* r;
        if (PQtransactionStatus(m_conn) == PQTRANS_INTRANS) {
            // A failed prepare would end the transaction: it gets a savepoint of its own.
            r = runInSavepoint([&] { return PQsendPrepare(m_conn, name.c_str(), text.c_str(), n, types.data()); });
        } else {
            r = PQprepare(m_conn, name.c_str(), text.c_str(), n, types.data());
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                fail(r);
        }
        PQclear(r);
    } catch (const ProviderError& e) {
        // Only a statement the server cannot prepare (a parameter it cannot type, an
        // operator it does not find: errors of class 42) runs as its text, which then
        // reports its own error. Any other failure (a lock waited for in vain, a lost
        // connection) is the statement's own and is not run again.
        if (e.sqlState().rfind("42", 0) != 0)
            throw;
        name.clear();
        cost = 0;
    }
    auto added = m_prepared.emplace(key, Prepared{name, cost, {}}).first;
    m_preparedUse.push_front(&added->first);
    added->second.use = m_preparedUse.begin();
    m_preparedParameters += cost;
    return name;
}

void PostgresConnection::makeRoom(size_t cost) const
{
    if (m_prepared.size() < maxPrepared && m_preparedParameters + cost <= maxPreparedParameters)
        return;
    // Room for a quarter more at once: the statements given up go in one round trip.
    while (!m_preparedUse.empty() &&
           (m_prepared.size() >= maxPrepared * 3 / 4 || m_preparedParameters + cost > maxPreparedParameters * 3 / 4)) {
        auto victim = m_prepared.find(*m_preparedUse.back());
        m_preparedUse.pop_back();
        m_preparedParameters -= victim->second.parameters;
        if (!victim->second.name.empty())
            m_unused.push_back(std::move(victim->second.name));
        m_prepared.erase(victim);
    }
    deallocateUnused();
}

void PostgresConnection::deallocateUnused() const
{
    // A failed transaction runs nothing until it ends; the names wait for the next statement.
    if (m_unused.empty() || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
        return;
    // Inside a transaction in a savepoint of their own, so that a name the server does not
    // know after all fails nothing else.
    bool inside = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
    std::string sql = inside ? "SAVEPOINT portalix_deallocate; " : "";
    for (const auto& name : m_unused)
        sql += "DEALLOCATE " + name + "; ";
    if (inside)
        sql += "RELEASE SAVEPOINT portalix_deallocate";
    m_unused.clear();
    PGresult* r = PQexec(m_conn, sql.c_str());
    bool failed = PQresultStatus(r) != PGRES_COMMAND_OK;
    PQclear(r);
    if (failed && inside)
        PQclear(PQexec(m_conn, "ROLLBACK TO SAVEPOINT portalix_deallocate; RELEASE SAVEPOINT portalix_deallocate"));
}

void PostgresConnection::forgetPrepared(const std::string& name, bool exists) const
{
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->second.name == name) {
            m_preparedUse.erase(it->second.use);
            m_preparedParameters -= it->second.parameters;
            m_prepared.erase(it);
            break;
        }
    }
    if (exists)
        m_unused.push_back(name);
    deallocateUnused();
}

void PostgresConnection::forgetDefinitions() const
{
    m_descriptions.clear();
    m_origins.clear();
    m_keyColumnTypes.clear();
    for (auto& [key, prepared] : m_prepared)
        if (!prepared.name.empty())
            m_unused.push_back(std::move(prepared.name));
    m_prepared.clear();
    m_preparedUse.clear();
    m_preparedParameters = 0;
    deallocateUnused();
}

void PostgresConnection::noticeDefinitionChanges() const
{
    // Reads what the server sent unasked (no round trip): the notifications of changed
    // definitions come in as soon as they are committed, while this connection is idle.
    if (PQconsumeInput(m_conn) == 0)
        return;
    bool changed = false;
    while (PGnotify* n = PQnotifies(m_conn)) {
        changed = true;
        PQfreemem(n);
    }
    if (changed)
        forgetDefinitions();
    else
        deallocateUnused();
}

std::unique_ptr<ProviderStatement> PostgresConnection::prepareShape(std::string_view sql)
{
    if (noRowsEver(sql))
        return nullptr;  // described once, by its text
    auto shape = dialect::statementShape(sql);
    if (!shape)
        return nullptr;
    // Equal values may shape the translation (the key-set paging condition repeats its edge
    // value to give an index its range), and a value may go to several places: each place
    // is a parameter of its own, typed by the server from its own context. More places
    // than the server takes, and the text runs as it is.
    auto t = dialect::shapeStatement(*shape, dialect::Target::PostgreSQL);
    if (!t || t->order.size() > maxParameters || changesDefinitions(t->sql))
        return nullptr;
    std::string signature;
    std::vector<unsigned> types;
    types.reserve(t->order.size());
    signature.reserve(t->order.size());
    for (uint32_t k : t->order) {
        const auto& v = shape->values[k];
        unsigned type = 0;  // text: the server types it from its context, as a literal
        switch (v.kind) {
        case dialect::ShapeValue::Kind::Integer: type = v.integer <= INT32_MAX ? Int4Type : Int8Type; break;
        case dialect::ShapeValue::Kind::Decimal:
        case dialect::ShapeValue::Kind::Float: type = NumericType; break;  // every digit as written
        default: break;
        }
        types.push_back(type);
        signature += type == Int4Type ? '4' : type == Int8Type ? '8' : type == NumericType ? 'n' : 'u';
    }
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        m_locked.clear();
    else if (!t->lockTables.empty())
        lockTables(t->lockTables);
    std::string name = preparedName("S" + t->sql + '\x01' + signature, t->sql, types);
    if (name.empty())
        return nullptr;
    int count = static_cast<int>(types.size());
    auto st = std::make_unique<PostgresStatement>(shared_from_this(), t->sql, count, t->returnsRows);
    st->oneStatement();
    st->usePrepared(name, std::move(types));
    std::string scratch;
    for (size_t i = 0; i < t->order.size(); ++i)
        st->bindHiddenText(static_cast<int>(i) + 1, shape->value(t->order[i], scratch));
    attachKeyLock(*st, *t, &*shape);
    return st;
}

void PostgresConnection::attachKeyLock(PostgresStatement& statement, const dialect::Translation& t,
                                       const dialect::Shape* shape) const
{
    if (!t.keyLock)
        return;
    using dialect::KeyLock;
    std::vector<KeyLock::ColumnType> types = keyColumnTypes(*t.keyLock);
    std::vector<std::string> values;
    values.reserve(t.keyLock->columns.size());
    std::string scratch;
    for (size_t i = 0; i < t.keyLock->columns.size(); ++i) {
        const auto& c = t.keyLock->columns[i];
        bool text = c.compare == KeyLock::Compare::Text;
        if (c.source == KeyLock::Source::Literal) {
            values.push_back(text ? KeyLock::ofText(types[i], c.written) : KeyLock::ofNumber(types[i], c.written));
        } else if (c.source == KeyLock::Source::Place && shape && c.index < shape->values.size()) {
            std::string_view v = shape->value(c.index, scratch);
            values.push_back(text ? KeyLock::ofText(types[i], v)
                                  : KeyLock::ofNumber(types[i], (c.negated ? "-" : "") + std::string(v)));
        } else {
            values.push_back(KeyLock::null());  // a "?": its bound value replaces it
        }
    }
    statement.lockKey(t.keyLock, std::move(values), std::move(types));
}

const ColumnOrigin* PostgresConnection::origin(unsigned tableOid, int columnNumber) const
{
    if (tableOid == 0 || columnNumber <= 0)
        return nullptr;
    auto key = std::make_pair(tableOid, columnNumber);
    auto it = m_origins.find(key);
    if (it != m_origins.end())
        return it->second.get();
    std::string oid = std::to_string(tableOid), num = std::to_string(columnNumber);
    const char* params[] = {oid.c_str(), num.c_str()};
    ResultHolder r{PQexecParams(
        m_conn,
        "SELECT c.relname, a.attname, t.typname, a.attidentity <> '', a.attnotnull, "
        "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY (i.indkey)), "
        "a.attgenerated <> '', EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = c.oid "
        "AND NOT g.tgisinternal AND g.tgname <> 'portalix_bits') OR t.typdefaultbin IS NOT NULL, "
        "pg_get_expr(d.adbin, d.adrelid) "
        "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
        "WHERE c.oid = $1::oid AND a.attnum = $2::int2",
        2, nullptr, params, nullptr, nullptr, 0)};
    std::unique_ptr<ColumnOrigin> o;
    if (PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) == 1) {
        o = std::make_unique<ColumnOrigin>();
        o->table = PQgetvalue(r.r, 0, 0);
        o->column = PQgetvalue(r.r, 0, 1);
        o->typeName = PQgetvalue(r.r, 0, 2);
        o->identity = PQgetvalue(r.r, 0, 3)[0] == 't';
        o->notNull = PQgetvalue(r.r, 0, 4)[0] == 't';
        o->key = PQgetvalue(r.r, 0, 5)[0] == 't';
        // Left out of an INSERT: Null without a default (the bits trigger keeps Null), an
        // integer default into an integer or bit column as written; anything else, and any
        // table with a trigger of its own, is read back.
        bool generated = PQgetvalue(r.r, 0, 6)[0] == 't';
        bool trigger = PQgetvalue(r.r, 0, 7)[0] == 't';  // or a default of the column's domain
        if (!o->identity && !generated && !trigger) {
            if (PQgetisnull(r.r, 0, 8)) {
                o->omitted = ColumnInfo::Omitted::Null;
            } else {
                auto v = integerDefault(PQgetvalue(r.r, 0, 8));
                bool integer = o->typeName == "int2" || o->typeName == "int4" || o->typeName == "int8";
                bool bit = o->typeName == dialect::PostgresBitDomain;
                if (v && (integer || (bit && (*v == 0 || *v == 1)))) {
                    o->omitted = ColumnInfo::Omitted::Constant;
                    o->omittedInteger = *v;
                }
            }
        }
    }
    return m_origins.emplace(key, std::move(o)).first->second.get();
}

std::string PostgresConnection::typeName(unsigned typeOid) const
{
    auto it = m_typeNames.find(typeOid);
    if (it != m_typeNames.end())
        return it->second;
    std::string oid = std::to_string(typeOid);
    const char* params[] = {oid.c_str()};
    ResultHolder r{PQexecParams(m_conn, "SELECT typname FROM pg_type WHERE oid = $1::oid", 1, nullptr, params, nullptr,
                                nullptr, 0)};
    std::string name = PQresultStatus(r.r) == PGRES_TUPLES_OK && PQntuples(r.r) == 1 ? PQgetvalue(r.r, 0, 0) : "";
    m_typeNames[typeOid] = name;
    return name;
}

std::unique_ptr<ProviderStatement> PostgresConnection::prepare(std::string_view sql, bool withRowIdentity)
{
    noticeDefinitionChanges();
    // Statements that differ only in their values share one prepared statement.
    if (!withRowIdentity)
        if (auto shaped = prepareShape(sql))
            return shaped;
    auto t = dialect::translateCallerStatement(sql, dialect::Target::PostgreSQL);
    auto self = shared_from_this();
    switch (t->action) {
    case dialect::Action::BeginTransaction:
        begin(m_pendingLevel);
        return std::make_unique<PostgresStatement>(self, std::string(), 0, false);
    case dialect::Action::CommitTransaction:
        commit();
        return std::make_unique<PostgresStatement>(self, std::string(), 0, false);
    case dialect::Action::RollbackTransaction:
        rollback();
        return std::make_unique<PostgresStatement>(self, std::string(), 0, false);
    case dialect::Action::SetIsolationLevel:
        // Applies to the transactions begun from now on, as on SQL Server.
        m_pendingLevel = t->detail == "READ UNCOMMITTED"  ? adXactReadUncommitted
                         : t->detail == "REPEATABLE READ" ? adXactRepeatableRead
                         : t->detail == "SERIALIZABLE"    ? adXactSerializable
                                                          : adXactReadCommitted;
        if (inTransaction())
            exec("SET TRANSACTION ISOLATION LEVEL " + t->detail);
        return std::make_unique<PostgresStatement>(self, std::string(), 0, false);
    case dialect::Action::NoEffect: return std::make_unique<PostgresStatement>(self, std::string(), 0, false);
    default: break;
    }
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        m_locked.clear();  // whatever ended the transaction gave its locks up
    else if (!t->lockTables.empty())
        lockTables(t->lockTables);
    int count = 0;
    std::string text = numberPlaceholders(t->sql, count);
    if (changesDefinitions(text)) {
        // A prepared statement keeps the types its parameters had, and a description the
        // columns: both start over (the event trigger tells the other connections).
        forgetDefinitions();
    }
    bool noRows = count == 0 && t->single && noRowsEver(text);
    auto identityAt = withRowIdentity && count == 0 ? dialect::hiddenColumnPlace(text) : std::nullopt;
    if (identityAt) {
        // Try reading the hidden row identity too, after the caller's columns; a query
        // without one runs as written.
        std::string withIdentity =
            text.substr(0, *identityAt) + ", " + dialect::PostgresRowIdentity + " " + text.substr(*identityAt);
        try {
            if (noRows)
                return described(withIdentity, true, true);
            auto st = std::make_unique<PostgresStatement>(self, withIdentity, 0, true);
            if (t->single)
                st->oneStatement();
            attachKeyLock(*st, *t);
            st->execute();
            return st;
        } catch (const ProviderError& e) {
            if (e.sqlState() != "42703" && e.sqlState() != "42702" && e.sqlState() != "42803")
                throw;
        }
    }
    if (noRows)
        return described(text, t->returnsRows, true);
    auto st = std::make_unique<PostgresStatement>(self, text, count, t->returnsRows);
    if (t->single)
        st->oneStatement();
    attachKeyLock(*st, *t);
    return st;
}

std::unique_ptr<ProviderStatement> PostgresConnection::described(const std::string& text, bool returnsRows, bool single)
{
    auto st = std::make_unique<PostgresStatement>(shared_from_this(), text, 0, returnsRows);
    if (single)
        st->oneStatement();
    auto found = m_descriptions.find(text);
    if (found != m_descriptions.end()) {
        if (PGresult* copy = PQcopyResult(found->second.get(), PG_COPYRES_ATTRS)) {
            st->preload(copy);
            return st;
        }
    }
    st->execute();
    const PGresult* r = st->result();
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 0)
        if (PGresult* copy = PQcopyResult(r, PG_COPYRES_ATTRS))
            m_descriptions[text] = std::shared_ptr<PGresult>(copy, PQclear);
    return st;
}

void PostgresConnection::lockTables(const std::string& locks)
{
    // The translation writes each lock as "LOCK TABLE name IN mode MODE; ".
    static const std::string end = " MODE; ";
    std::string wanted;
    std::vector<std::string> taken;
    for (size_t start = 0; start < locks.size();) {
        size_t at = locks.find(end, start);
        size_t stop = at == std::string::npos ? locks.size() : at + end.size();
        std::string one = locks.substr(start, stop - start);
        if (!m_locked.count(one)) {
            wanted += one;
            taken.push_back(std::move(one));
        }
        start = stop;
    }
    if (wanted.empty())
        return;
    PQclear(run(wanted, {}, {}, {}, taken.size() == 1));  // waits for the lock up to the command timeout
    m_locked.insert(taken.begin(), taken.end());
}

std::unique_ptr<ProviderStatement> PostgresConnection::prepareOwn(const std::string& sql)
{
    noticeDefinitionChanges();
    int count = 0;
    std::string text = numberPlaceholders(sql, count);
    bool rows = strncasecmp(text.c_str(), "select", 6) == 0;
    auto st = std::make_unique<PostgresStatement>(shared_from_this(), text, count, rows, false);
    st->oneStatement();
    st->prepareOnServer();
    // The layer's inserts hand the new row's identity back with the insert itself, which
    // saves the round trip of asking for it afterwards.
    if (strncasecmp(text.c_str(), "insert into ", 12) == 0)
        st->returnIdentity(std::string(" RETURNING ") + dialect::PostgresRowIdentity);
    return st;
}

void PostgresConnection::insertedIdentity(int64_t identity) const { m_insertedIdentity = identity; }

std::string PostgresConnection::quoteName(std::string_view name) const
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::string PostgresConnection::rowIdentityName() const { return dialect::PostgresRowIdentity; }

std::string PostgresConnection::sameValueCondition(const std::string& quotedColumn) const
{
    // The value takes the column's type, so the column's own equality decides (a float read
    // back as "0.1" and bound as "0.10000000000000001" is the same value; text compares as
    // every other comparison of the column does, as on SQL Server).
    return quotedColumn + " IS NOT DISTINCT FROM ?";
}

int64_t PostgresConnection::lastInsertIdentity() const
{
    if (m_insertedIdentity) {
        int64_t identity = *m_insertedIdentity;
        m_insertedIdentity.reset();
        return identity;
    }
    try {
        ResultHolder r{run("SELECT lastval()", {}, {}, {}, true)};
        return std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    } catch (const ProviderError&) {
        return 0;  // no sequence used yet on this connection
    }
}

void PostgresConnection::begin(IsolationLevelEnum level)
{
    const char* iso = "READ COMMITTED";
    if (level == adXactReadUncommitted)
        iso = "READ UNCOMMITTED";
    else if (level == adXactRepeatableRead)
        iso = "REPEATABLE READ";
    else if (level == adXactSerializable)
        iso = "SERIALIZABLE";
    m_locked.clear();
    exec(std::string("BEGIN ISOLATION LEVEL ") + iso);
}

void PostgresConnection::commit()
{
    m_locked.clear();
    exec("COMMIT");
}

void PostgresConnection::rollback()
{
    m_locked.clear();
    exec("ROLLBACK");
}

bool PostgresConnection::inTransaction() const { return PQtransactionStatus(m_conn) != PQTRANS_IDLE; }
// Outside a transaction a savepoint scope is a transaction of its own, as on SQLite (a
// scope left over from one that ended without its release ended with it).
void PostgresConnection::savepoint(const std::string& name)
{
    if (!inTransaction()) {
        m_locked.clear();
        exec("BEGIN");
        m_implicitScope = name;
        return;
    }
    exec("SAVEPOINT " + name);
}

void PostgresConnection::releaseSavepoint(const std::string& name)
{
    if (name == m_implicitScope) {
        m_implicitScope.clear();
        m_locked.clear();
        if (inTransaction())
            exec("COMMIT");
        return;
    }
    exec("RELEASE SAVEPOINT " + name);
}

void PostgresConnection::rollbackToSavepoint(const std::string& name)
{
    m_locked.clear();
    if (name == m_implicitScope) {
        exec("ROLLBACK");
        return;
    }
    exec("ROLLBACK TO SAVEPOINT " + name);
}

void PostgresConnection::setCommandTimeout(int32_t seconds)
{
    long ms = seconds <= 0 ? 0 : static_cast<long>(seconds) * 1000;
    if (ms == m_lockTimeout && !inTransaction())
        return;
    exec("SET lock_timeout = " + std::to_string(ms));
    // Set inside a transaction, a rollback would take the setting back.
    m_lockTimeout = inTransaction() ? -1 : ms;
}

bool PostgresConnection::alive()
{
    // An idle session has nothing to read but what the server sends of its own accord: a
    // changed setting, or the notice that it ends the session and then the end of the stream.
    for (int reads = 0; PQstatus(m_conn) == CONNECTION_OK; ++reads) {
        pollfd ready{PQsocket(m_conn), POLLIN, 0};
        int n = ::poll(&ready, 1, 0);
        if (n == 0)
            return true;
        if (n < 0 || reads == 16 || PQconsumeInput(m_conn) == 0)
            return false;
        PQisBusy(m_conn);  // takes in what arrived
    }
    return false;
}

bool PostgresConnection::resetForReuse()
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    if (inTransaction())
        PQclear(PQexec(m_conn, "ROLLBACK"));
    m_implicitScope.clear();
    m_locked.clear();
    try {
        setCommandTimeout(30);
    } catch (const ProviderError&) {
        return false;
    }
    return PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

}  // namespace platform::ado::postgres
