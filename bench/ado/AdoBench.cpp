// The ADO layer against each database's C API, on SQLite and on a private PostgreSQL
// cluster (started as the ADO tests start theirs): a forward-only read of 100,000 rows,
// and inserts through AddNew/Update in one transaction against raw prepared inserts that
// read the new key back (100,000 rows on SQLite, 20,000 on PostgreSQL, where every row is
// a round trip); and an IN list of 10,000 and of 60,000 values on its first use, through
// the layer against its text run through the C API. Run: build/bin/ado_bench (the ratios of the Layer and Raw times, and the
// rows per second of each provider, are the figures). PostgreSQL is left out when its
// binaries are not installed.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/Dialect.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/Conversions.h"

using namespace platform;
using namespace platform::ado;

namespace {

constexpr int rowCount = 100000;
constexpr int sqliteInserts = 100000;
constexpr int postgresInserts = 20000;

const char* tables[] = {
    "CREATE TABLE PRODUCT (PRODUCTID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(50), QTY INT, WEIGHT FLOAT)",
    "CREATE TABLE TARGET (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(50), QTY INT, WEIGHT FLOAT)",
};

struct SqliteDatabase {
    std::string dir;
    std::string path;
    SqliteDatabase()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-ado-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        path = dir + "/bench.db";
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE PRODUCT (PRODUCTID INTEGER PRIMARY KEY, NAME NVARCHAR(50), QTY INT, WEIGHT FLOAT);"
                     "CREATE TABLE TARGET (ID INTEGER PRIMARY KEY, NAME NVARCHAR(50), QTY INT, WEIGHT FLOAT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO PRODUCT (NAME, QTY, WEIGHT) VALUES (?, ?, ?)", -1, &st, nullptr);
        for (int i = 0; i < rowCount; ++i) {
            std::string name = "Product number " + std::to_string(i);
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, i % 1000);
            sqlite3_bind_double(st, 3, i * 0.25);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~SqliteDatabase() { std::filesystem::remove_all(dir); }
    std::string connectionString() const { return "Provider=SQLite;Data Source=" + path; }
};

SqliteDatabase& sqlite()
{
    static SqliteDatabase d;
    return d;
}

// The tables made through the layer (translated DDL), the rows loaded in one statement.
struct PostgresDatabase {
    adotest::PostgresCluster* cluster = nullptr;
    PostgresDatabase()
    {
        std::string why;
        cluster = adotest::PostgresCluster::instance(why);
        if (!cluster)
            return;
        auto cn = Connection::create();
        cn->Open(cluster->connectionString());
        for (const char* t : tables)
            cn->Execute(t);
        cn->Execute("INSERT INTO PRODUCT (NAME, QTY, WEIGHT) SELECT 'Product number ' || (i - 1), (i - 1) % 1000, "
                    "(i - 1) * 0.25 FROM generate_series(1, " + std::to_string(rowCount) + ") AS g (i)");
        cn->Execute("ANALYZE");
        cn->Close();
    }
};

PostgresDatabase& postgres()
{
    static PostgresDatabase d;
    return d;
}

std::string connectionString(bool onPostgres)
{
    return onPostgres ? postgres().cluster->connectionString() : sqlite().connectionString();
}

const char* readSql = "SELECT PRODUCTID, NAME, QTY, WEIGHT FROM PRODUCT";

void ReadLayer(benchmark::State& state, bool onPostgres)
{
    auto cn = Connection::create();
    cn->Open(connectionString(onPostgres));
    for (auto _ : state) {
        auto rs = Recordset::create();
        rs->Open(Variant(readSql), Variant(cn));  // server-side, forward-only, read-only
        const auto& fields = rs->GetFields();
        const auto& id = fields->Item(int32_t(0));
        const auto& name = fields->Item(int32_t(1));
        const auto& qty = fields->Item(int32_t(2));
        const auto& weight = fields->Item(int32_t(3));
        int64_t sum = 0;
        size_t chars = 0;
        double total = 0;
        for (; !rs->AtEOF(); rs->MoveNext()) {
            sum += id->Value().asLong() + qty->Value().asLong();
            chars += name->Value().asString().size();
            total += weight->Value().asDouble();
        }
        benchmark::DoNotOptimize(sum + chars + total);
        rs->Close();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void ReadRawSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(sqlite().path.c_str(), &db);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, readSql, -1, &st, nullptr);
        int64_t sum = 0;
        size_t chars = 0;
        double total = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 2);
            // A caller keeps the text it reads, as a Variant does.
            std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                             static_cast<size_t>(sqlite3_column_bytes(st, 1)));
            chars += name.size();
            total += sqlite3_column_double(st, 3);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum + chars + total);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void ReadRawPostgres(benchmark::State& state)
{
    PGconn* conn = PQconnectdb(postgres().cluster->libpqConnectionString().c_str());
    for (auto _ : state) {
        PGresult* r = PQexec(conn, readSql);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQerrorMessage(conn));
            PQclear(r);
            break;
        }
        int64_t sum = 0;
        size_t chars = 0;
        double total = 0;
        for (int row = 0, rows = PQntuples(r); row < rows; ++row) {
            sum += std::atoll(PQgetvalue(r, row, 0)) + std::atoll(PQgetvalue(r, row, 2));
            std::string name(PQgetvalue(r, row, 1), static_cast<size_t>(PQgetlength(r, row, 1)));
            chars += name.size();
            total += std::strtod(PQgetvalue(r, row, 3), nullptr);
        }
        PQclear(r);
        benchmark::DoNotOptimize(sum + chars + total);
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void InsertLayer(benchmark::State& state, bool onPostgres)
{
    int rows = onPostgres ? postgresInserts : sqliteInserts;
    auto cn = Connection::create();
    cn->Open(connectionString(onPostgres));
    for (auto _ : state) {
        cn->Execute("DELETE FROM TARGET");
        cn->BeginTrans();
        auto rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM TARGET WHERE 0=1"), Variant(cn), adOpenKeyset, adLockOptimistic);
        const auto& fields = rs->GetFields();
        const auto& name = fields->Item(int32_t(1));
        const auto& qty = fields->Item(int32_t(2));
        const auto& weight = fields->Item(int32_t(3));
        for (int i = 0; i < rows; ++i) {
            rs->AddNew();
            name->setValue(Variant("Product number " + std::to_string(i)));
            qty->setValue(Variant(int32_t(i % 1000)));
            weight->setValue(Variant(i * 0.25));
            rs->Update();
        }
        rs->Close();
        cn->CommitTrans();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void InsertRawSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(sqlite().path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "DELETE FROM TARGET; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO TARGET (NAME, QTY, WEIGHT) VALUES (?, ?, ?)", -1, &st, nullptr);
        int64_t keys = 0;
        for (int i = 0; i < sqliteInserts; ++i) {
            std::string name = "Product number " + std::to_string(i);
            sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, i % 1000);
            sqlite3_bind_double(st, 3, i * 0.25);
            sqlite3_step(st);
            sqlite3_reset(st);
            keys += sqlite3_last_insert_rowid(db);  // the caller wants the new key too
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(keys);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * sqliteInserts);
}

void InsertRawPostgres(benchmark::State& state)
{
    PGconn* conn = PQconnectdb(postgres().cluster->libpqConnectionString().c_str());
    PQclear(PQprepare(conn, "ins", "INSERT INTO target (name, qty, weight) VALUES ($1, $2, $3) RETURNING id", 3,
                      nullptr));
    for (auto _ : state) {
        PQclear(PQexec(conn, "DELETE FROM target"));
        PQclear(PQexec(conn, "BEGIN"));
        int64_t keys = 0;
        for (int i = 0; i < postgresInserts; ++i) {
            std::string name = "Product number " + std::to_string(i);
            std::string qty = std::to_string(i % 1000);
            std::string weight = std::to_string(i * 0.25);
            const char* values[] = {name.c_str(), qty.c_str(), weight.c_str()};
            PGresult* r = PQexecPrepared(conn, "ins", 3, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                state.SkipWithError(PQerrorMessage(conn));
                PQclear(r);
                break;
            }
            keys += std::atoll(PQgetvalue(r, 0, 0));  // the caller wants the new key too
            PQclear(r);
        }
        PQclear(PQexec(conn, "COMMIT"));
        benchmark::DoNotOptimize(keys);
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * postgresInserts);
}

// An IN list of n values on its first use: through the layer (which takes the values out
// as a shape, or runs the text where the shape would be too large), against the same text
// translated by the dialect and run through the C API. Each round has other values and an
// empty translation cache, so nothing is reused from the round before.
std::string inListSql(int n, int round)
{
    std::string sql = "SELECT PRODUCTID FROM PRODUCT WHERE PRODUCTID IN (";
    sql.reserve(static_cast<size_t>(n) * 7 + 64);
    for (int i = 0; i < n; ++i)
        sql += (i ? "," : "") + std::to_string((i * 7 + round) % rowCount + 1);
    return sql + ")";
}

void InListLayer(benchmark::State& state, bool onPostgres, int n)
{
    auto cn = Connection::create();
    cn->Open(connectionString(onPostgres));
    int round = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string sql = inListSql(n, ++round);
        dialect::clearTranslationCache();
        state.ResumeTiming();
        auto rs = cn->Execute(sql);
        for (; !rs->AtEOF(); rs->MoveNext())
            ++rows;
        rs->Close();
    }
    benchmark::DoNotOptimize(rows);
    state.SetItemsProcessed(state.iterations() * n);
}

void InListText(benchmark::State& state, bool onPostgres, int n)
{
    sqlite3* db = nullptr;
    PGconn* conn = nullptr;
    if (onPostgres) {
        conn = PQconnectdb(postgres().cluster->libpqConnectionString().c_str());
    } else {
        sqlite3_open(sqlite().path.c_str(), &db);
        dialect::registerSqlServerSemantics(db);
    }
    int round = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string sql = inListSql(n, ++round);
        dialect::clearTranslationCache();
        state.ResumeTiming();
        if (onPostgres) {
            PGresult* r = PQexec(conn, dialect::translate(sql, dialect::Target::PostgreSQL).c_str());
            rows += PQntuples(r);
            PQclear(r);
        } else {
            std::string text = dialect::translate(sql);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                rows += sqlite3_column_int(st, 0) > 0;
            sqlite3_finalize(st);
        }
    }
    benchmark::DoNotOptimize(rows);
    if (conn)
        PQfinish(conn);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("ReadLayer/SQLite", ReadLayer, false)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("ReadRaw/SQLite", ReadRawSqlite)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("InsertLayer/SQLite", InsertLayer, false)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("InsertRaw/SQLite", InsertRawSqlite)->Unit(ms)->UseRealTime();
    std::string why;
    bool onPostgres = adotest::PostgresCluster::instance(why) != nullptr;
    for (int n : {10000, 60000}) {
        for (bool pg : {false, true}) {
            if (pg && !onPostgres)
                continue;
            std::string suffix = std::to_string(n) + (pg ? "/PostgreSQL" : "/SQLite");
            benchmark::RegisterBenchmark(("InListLayer/" + suffix).c_str(), InListLayer, pg, n)->Unit(ms)->UseRealTime();
            benchmark::RegisterBenchmark(("InListText/" + suffix).c_str(), InListText, pg, n)->Unit(ms)->UseRealTime();
        }
    }
    if (adotest::PostgresCluster::instance(why)) {
        benchmark::RegisterBenchmark("ReadLayer/PostgreSQL", ReadLayer, true)->Unit(ms)->UseRealTime();
        benchmark::RegisterBenchmark("ReadRaw/PostgreSQL", ReadRawPostgres)->Unit(ms)->UseRealTime();
        benchmark::RegisterBenchmark("InsertLayer/PostgreSQL", InsertLayer, true)->Unit(ms)->UseRealTime();
        benchmark::RegisterBenchmark("InsertRaw/PostgreSQL", InsertRawPostgres)->Unit(ms)->UseRealTime();
    } else {
        std::fprintf(stderr, "PostgreSQL left out: %s\n", why.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ConnectionPool::clear();
    return 0;
}
