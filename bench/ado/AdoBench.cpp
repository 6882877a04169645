// The ADO layer against the SQLite C API: a forward-only read of 100,000 rows, and
// 100,000 inserts through AddNew/Update in one transaction against raw prepared inserts.
// Run: build/bin/ado_bench (the ratios of the Layer and Raw times are the figures).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

using namespace platform;
using namespace platform::ado;

namespace {

constexpr int rowCount = 100000;

struct Files {
    std::string dir;
    std::string path;
    Files()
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
    ~Files() { std::filesystem::remove_all(dir); }
    std::string connectionString() const { return "Provider=SQLite;Data Source=" + path; }
};

Files& files()
{
    static Files f;
    return f;
}

const char* readSql = "SELECT PRODUCTID, NAME, QTY, WEIGHT FROM PRODUCT";

void ReadLayer(benchmark::State& state)
{
    auto cn = Connection::create();
    cn->Open(files().connectionString());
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

void ReadRaw(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(files().path.c_str(), &db);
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

void InsertLayer(benchmark::State& state)
{
    auto cn = Connection::create();
    cn->Open(files().connectionString());
    for (auto _ : state) {
        cn->Execute("DELETE FROM TARGET");
        cn->BeginTrans();
        auto rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM TARGET WHERE 0=1"), Variant(cn), adOpenKeyset, adLockOptimistic);
        const auto& fields = rs->GetFields();
        const auto& name = fields->Item(int32_t(1));
        const auto& qty = fields->Item(int32_t(2));
        const auto& weight = fields->Item(int32_t(3));
        for (int i = 0; i < rowCount; ++i) {
            rs->AddNew();
            name->setValue(Variant("Product number " + std::to_string(i)));
            qty->setValue(Variant(int32_t(i % 1000)));
            weight->setValue(Variant(i * 0.25));
            rs->Update();
        }
        rs->Close();
        cn->CommitTrans();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void InsertRaw(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(files().path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "DELETE FROM TARGET; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO TARGET (NAME, QTY, WEIGHT) VALUES (?, ?, ?)", -1, &st, nullptr);
        int64_t keys = 0;
        for (int i = 0; i < rowCount; ++i) {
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
    state.SetItemsProcessed(state.iterations() * rowCount);
}

}  // namespace

BENCHMARK(ReadLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
