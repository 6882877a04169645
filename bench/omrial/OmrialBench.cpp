// Key-paged reads against OFFSET paging on a 100,000-row table with an index on the sort
// and key fields: the page after row 50,000 should cost about what page 1 costs. OFFSET
// paging is written in SQLite's own LIMIT form, which the dialect passes through.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "components/omrial/DRecordset.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"

namespace ado = platform::ado;
using omrial::DRecordset;
using omrial::NavigationState;

namespace {

constexpr int kRows = 100000;
const std::string kQuery = "SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P";

struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<ado::Connection> cn;
    NavigationState at50000;

    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("omrial-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "bench.db").close();
        cn = ado::Connection::create();
        cn->Open("Provider=SQLite;Data Source=" + (dir / "bench.db").string());
        cn->Execute("CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NULL, PRICE FLOAT NULL)");
        cn->Execute("CREATE INDEX IX_PRODUCT_NAME ON PRODUCT (NAME, PRODUCTID)");
        cn->BeginTrans();
        for (int id = 1; id <= kRows; ++id)
            cn->Execute("INSERT INTO PRODUCT (PRODUCTID, NAME, PRICE) VALUES (" + std::to_string(id) + ", N'Item " +
                        std::to_string((id * 7919) % 20000) + "', " + std::to_string(id % 100) + ".5)");
        cn->CommitTrans();
        // The edge row: row 50,000 in NAME, PRODUCTID order.
        auto rs = cn->Execute("SELECT NAME, PRODUCTID FROM PRODUCT ORDER BY NAME, PRODUCTID LIMIT 1 OFFSET 49999");
        at50000.action = omrial::NavNext;
        at50000.firstRecord = 50001;
        at50000.sortFields = "P.NAME";
        at50000.pageNumber = 5000;
        at50000.edgeValues = {platform::CStr(rs->GetFields()->Item(0)->Value()),
                              platform::CStr(rs->GetFields()->Item(1)->Value())};
    }
    ~Fixture()
    {
        cn->Close();
        std::filesystem::remove_all(dir);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void readPage(const std::string& state)
{
    auto r = platform::makeObject<DRecordset>();
    r->Initialize(nullptr, 1, fixture().cn);
    r->SetDefaultSortFields("P.NAME");
    r->SetState(state);
    r->SetPageSize(10);
    r->OpenRS(kQuery, "P.PRODUCTID");
    benchmark::DoNotOptimize(r->GetStateNext());
}

void BM_KeyPagedFirstPage(benchmark::State& state)
{
    fixture();  // the table is built outside the timed loop
    for (auto _ : state)
        readPage("");
}

void BM_KeyPagedAtRow50000(benchmark::State& state)
{
    std::string text = fixture().at50000.encode();
    for (auto _ : state)
        readPage(text);
}

void BM_OffsetPagedAtRow50000(benchmark::State& state)
{
    for (auto _ : state) {
        auto rs = fixture().cn->Execute(kQuery + " ORDER BY P.NAME, P.PRODUCTID LIMIT 10 OFFSET 50000");
        benchmark::DoNotOptimize(rs->GetRows());
    }
}

}  // namespace

BENCHMARK(BM_KeyPagedFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPagedAtRow50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetPagedAtRow50000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
