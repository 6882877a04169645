// One ConvertAmount with the home currency already held against a plain multiplication
// of the same Currency value by the same rate: what a price conversion costs on top of
// the arithmetic. The common database is a fresh SQLite file made and seeded by
// portalix-db (the euro as home currency, open-ended rates).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/currency/Currency.h"
#include "platform/automation/DateTime.h"

namespace {

struct Database {
    std::filesystem::path home;
    Database()
    {
        home = std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "var");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        std::string cs = "Provider=SQLite;Data Source=" + (home / "var" / "common.db").string();
        for (const char* command : {"create", "seed"})
            if (std::system((std::string(PORTALIX_DB_BIN) + " " + command + " common \"" + cs + "\" >/dev/null").c_str()) != 0)
                std::abort();
        corvane::setThreadConnectionString(cs);
    }
    ~Database() { std::filesystem::remove_all(home); }
};

Database& database()
{
    static Database db;
    return db;
}

const platform::Currency kAmount = platform::Currency::fromDouble(1234.5678);
const platform::Date kDay = platform::DateSerial(2026, 6, 15);

// From the home currency into another: one currency and two rate rows are read.
void BM_ConvertAmountFromHome(benchmark::State& state)
{
    database();
    auto currency = platform::makeObject<corvane::Currency>();
    currency->ConvertAmount("EUR", "USD", kAmount, kDay);  // holds the home currency
    for (auto _ : state)
        benchmark::DoNotOptimize(currency->ConvertAmount("EUR", "USD", kAmount, kDay));
}
BENCHMARK(BM_ConvertAmountFromHome)->Unit(benchmark::kMicrosecond);

// Between two other currencies: two currencies and three rate rows.
void BM_ConvertAmountCross(benchmark::State& state)
{
    database();
    auto currency = platform::makeObject<corvane::Currency>();
    currency->ConvertAmount("GBP", "USD", kAmount, kDay);
    for (auto _ : state)
        benchmark::DoNotOptimize(currency->ConvertAmount("GBP", "USD", kAmount, kDay));
}
BENCHMARK(BM_ConvertAmountCross)->Unit(benchmark::kMicrosecond);

// The same Currency value times the same rate, rounded back to a Currency.
void BM_PlainMultiplication(benchmark::State& state)
{
    double rate = 1.085;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rate);
        benchmark::DoNotOptimize(platform::Currency::fromDouble(kAmount.toDouble() * rate));
    }
}
BENCHMARK(BM_PlainMultiplication)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
