// Translation cost per statement, cold and cached, and the layer's overhead on the paging
// statement path against the same statement pre-translated on the SQLite C API.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "platform/ado/dialect/Dialect.h"

using namespace platform::ado::dialect;

namespace {

const char* const pagingStatement =
    "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) AND (P.NAME > N'Bolt' or "
    "(P.NAME = N'Bolt' and ((P.PRICE < N'25' or P.PRICE is null) or (P.PRICE = N'25' and P.PRODUCTID > N'117')))) "
    "ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC";

void TranslateCold(benchmark::State& state)
{
    for (auto _ : state) {
        clearTranslationCache();
        benchmark::DoNotOptimize(translateStatement(pagingStatement));
    }
}
BENCHMARK(TranslateCold);

void TranslateCached(benchmark::State& state)
{
    translateStatement(pagingStatement);
    for (auto _ : state)
        benchmark::DoNotOptimize(translateStatement(pagingStatement));
}
BENCHMARK(TranslateCached);

class Database {
public:
    Database()
    {
        sqlite3_open(":memory:", &db);
        registerSqlServerSemantics(db);
        sqlite3_exec(db, translate("CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50), "
                                   "PRICE MONEY, ACTIVE BIT)").c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE INDEX IX_NAME ON PRODUCT (NAME, PRICE, PRODUCTID)", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 20000; ++i) {
            std::string sql = "INSERT INTO PRODUCT VALUES (" + std::to_string(i) + ", 'Item " +
                              std::to_string(i % 997) + "', " + std::to_string(i % 50) + ", 1)";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~Database() { sqlite3_close(db); }
    void run(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        sqlite3_finalize(st);
    }
    sqlite3* db = nullptr;
};

Database& database()
{
    static Database d;
    return d;
}

void PagingPreTranslated(benchmark::State& state)
{
    std::string sql = translate(pagingStatement);
    for (auto _ : state)
        database().run(sql);
}
BENCHMARK(PagingPreTranslated);

void PagingThroughLayer(benchmark::State& state)
{
    for (auto _ : state)
        database().run(translateStatement(pagingStatement)->sql);
}
BENCHMARK(PagingThroughLayer);

}  // namespace

BENCHMARK_MAIN();
