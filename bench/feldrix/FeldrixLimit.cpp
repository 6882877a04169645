// The insert limit of the loader benchmark: the rows a load added to the catalog database,
// inserted again into a fresh copy of the seeded database with one prepared statement per
// table, bound values and one transaction. Same schema, indexes, collations and triggers
// as the load wrote into; only the time of the inserts and the commit is counted.
//
//   feldrix_limit sqlite LOADED.db TARGET.db
//   feldrix_limit postgres "LOADED conninfo" "TARGET conninfo"
//
// TARGET must be a copy of the seeded database the load started from: a row counts as added
// when its row id is above the highest one TARGET holds. Prints the seconds, the rows and
// the CPU seconds of this process (on PostgreSQL the server's work is not among them).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/dialect/Dialect.h"

namespace {

struct Table {
    std::string name;
    std::vector<std::string> columns;
    // Row by row, column by column; sqlite: the values as copies, postgres: text or none.
    std::vector<sqlite3_value*> sqliteValues;
    std::vector<std::optional<std::string>> texts;
    size_t rows = 0;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "feldrix_limit: %s\n", what.c_str());
    std::exit(1);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// User and system CPU seconds of this process so far.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

sqlite3* openSqlite(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(std::string("cannot open ") + path);
    // As the provider sets up its handles.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    platform::ado::dialect::registerSqlServerSemantics(db);
    return db;
}

void check(sqlite3* db, int rc, const std::string& what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(what + ": " + sqlite3_errmsg(db));
}

int64_t sqliteScalar(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), sql);
    int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

int runSqlite(const char* loadedPath, const char* targetPath)
{
    sqlite3* loaded = openSqlite(loadedPath);
    sqlite3* target = openSqlite(targetPath);
    std::vector<Table> tables;
    sqlite3_stmt* st = nullptr;
    check(loaded, sqlite3_prepare_v2(loaded, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                                     -1, &st, nullptr), "tables");
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.push_back(Table{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}, {}, {}, 0});
    sqlite3_finalize(st);

    size_t total = 0;
    for (auto& t : tables) {
        int64_t seeded = sqliteScalar(target, "SELECT IFNULL(MAX(_rowid_), 0) FROM " + quoted(t.name));
        std::string sql = "SELECT * FROM " + quoted(t.name) + " WHERE _rowid_ > " + std::to_string(seeded) +
                          " ORDER BY _rowid_";
        check(loaded, sqlite3_prepare_v2(loaded, sql.c_str(), -1, &st, nullptr), sql);
        int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i)
            t.columns.emplace_back(sqlite3_column_name(st, i));
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                t.sqliteValues.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
            ++t.rows;
        }
        sqlite3_finalize(st);
        total += t.rows;
    }

    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    check(target, sqlite3_exec(target, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
    for (auto& t : tables) {
        if (t.rows == 0)
            continue;
        std::string names, marks;
        for (const auto& c : t.columns) {
            names += (names.empty() ? "" : ", ") + quoted(c);
            marks += marks.empty() ? "?" : ", ?";
        }
        std::string sql = "INSERT INTO " + quoted(t.name) + " (" + names + ") VALUES (" + marks + ")";
        check(target, sqlite3_prepare_v2(target, sql.c_str(), -1, &st, nullptr), sql);
        size_t n = t.columns.size();
        for (size_t r = 0; r < t.rows; ++r) {
            for (size_t i = 0; i < n; ++i)
                sqlite3_bind_value(st, static_cast<int>(i) + 1, t.sqliteValues[r * n + i]);
            check(target, sqlite3_step(st), sql);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    check(target, sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr), "commit");
    double elapsed = seconds(start);
    std::printf("%.3f %zu %.3f\n", elapsed, total, cpuSeconds() - cpu);
    for (auto& t : tables)
        for (auto* v : t.sqliteValues)
            sqlite3_value_free(v);
    sqlite3_close(loaded);
    sqlite3_close(target);
    return 0;
}

PGconn* openPostgres(const char* conninfo)
{
    PGconn* c = PQconnectdb(conninfo);
    if (PQstatus(c) != CONNECTION_OK)
        fail(std::string("cannot connect: ") + PQerrorMessage(c));
    return c;
}

PGresult* query(PGconn* c, const std::string& sql, ExecStatusType wanted = PGRES_TUPLES_OK)
{
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != wanted)
        fail(sql + ": " + PQerrorMessage(c));
    return r;
}

int runPostgres(const char* loadedInfo, const char* targetInfo)
{
    PGconn* loaded = openPostgres(loadedInfo);
    PGconn* target = openPostgres(targetInfo);
    std::vector<Table> tables;
    PGresult* r = query(loaded, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'");
    for (int i = 0; i < PQntuples(r); ++i)
        tables.push_back(Table{PQgetvalue(r, i, 0), {}, {}, {}, 0});
    PQclear(r);

    size_t total = 0;
    for (auto& t : tables) {
        // Generated columns take no values; identities are copied as they are.
        r = query(loaded, "SELECT attname, attgenerated FROM pg_attribute WHERE attrelid = '" + quoted(t.name) +
                              "'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
        std::string list;
        bool hasRowid = false;
        for (int i = 0; i < PQntuples(r); ++i) {
            std::string name = PQgetvalue(r, i, 0);
            hasRowid = hasRowid || name == "portalix_rowid";
            if (*PQgetvalue(r, i, 1) != '\0')
                continue;
            t.columns.push_back(name);
            list += (list.empty() ? "" : ", ") + quoted(name);
        }
        PQclear(r);
        if (!hasRowid)
            continue;  // not a table of the schema
        r = query(target, "SELECT COALESCE(MAX(portalix_rowid), 0) FROM " + quoted(t.name));
        std::string seeded = PQgetvalue(r, 0, 0);
        PQclear(r);
        r = query(loaded, "SELECT " + list + " FROM " + quoted(t.name) + " WHERE portalix_rowid > " + seeded +
                              " ORDER BY portalix_rowid");
        size_t n = t.columns.size();
        t.rows = static_cast<size_t>(PQntuples(r));
        for (size_t row = 0; row < t.rows; ++row)
            for (size_t i = 0; i < n; ++i)
                t.texts.push_back(PQgetisnull(r, static_cast<int>(row), static_cast<int>(i))
                                      ? std::nullopt
                                      : std::optional<std::string>(PQgetvalue(r, static_cast<int>(row), static_cast<int>(i))));
        PQclear(r);
        total += t.rows;
    }

    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    PQclear(query(target, "BEGIN", PGRES_COMMAND_OK));
    for (auto& t : tables) {
        if (t.rows == 0)
            continue;
        std::string names, marks;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            names += (i ? ", " : "") + quoted(t.columns[i]);
            marks += (i ? ", $" : "$") + std::to_string(i + 1);
        }
        std::string sql = "INSERT INTO " + quoted(t.name) + " (" + names + ") OVERRIDING SYSTEM VALUE VALUES (" + marks + ")";
        std::string name = "insert_" + t.name;
        r = PQprepare(target, name.c_str(), sql.c_str(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(sql + ": " + PQerrorMessage(target));
        PQclear(r);
        size_t n = t.columns.size();
        std::vector<const char*> values(n);
        for (size_t row = 0; row < t.rows; ++row) {
            for (size_t i = 0; i < n; ++i) {
                const auto& v = t.texts[row * n + i];
                values[i] = v ? v->c_str() : nullptr;
            }
            r = PQexecPrepared(target, name.c_str(), static_cast<int>(n), values.data(), nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                fail(sql + ": " + PQerrorMessage(target));
            PQclear(r);
        }
    }
    PQclear(query(target, "COMMIT", PGRES_COMMAND_OK));
    double elapsed = seconds(start);
    std::printf("%.3f %zu %.3f\n", elapsed, total, cpuSeconds() - cpu);
    PQfinish(loaded);
    PQfinish(target);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "sqlite") != 0 && std::strcmp(argv[1], "postgres") != 0)) {
        std::fprintf(stderr, "usage: feldrix_limit sqlite|postgres LOADED TARGET\n");
        return 2;
    }
    return std::strcmp(argv[1], "sqlite") == 0 ? runSqlite(argv[2], argv[3]) : runPostgres(argv[2], argv[3]);
}
