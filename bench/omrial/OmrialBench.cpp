// Key-paged reads against OFFSET paging on a 100,000-row table with an index on the sort
// and key fields, on SQLite and on a private PostgreSQL cluster (started as the ADO tests
// start theirs; left out when PostgreSQL is not installed): the page after row 50,000
// should cost about what page 1 costs. OFFSET paging is written in the LIMIT form both
// databases share, which the dialect passes through.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "components/omrial/DRecordset.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/ConnectionPool.h"
#include "testing/PostgresCluster.h"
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

    explicit Fixture(bool onPostgres)
    {
        cn = ado::Connection::create();
        if (onPostgres) {
            std::string why;
            cn->Open(adotest::PostgresCluster::instance(why)->connectionString());
        } else {
            dir = std::filesystem::temp_directory_path() / ("omrial-bench-" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            std::ofstream(dir / "bench.db").close();
            cn->Open("Provider=SQLite;Data Source=" + (dir / "bench.db").string());
        }
        cn->Execute("CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NULL, PRICE FLOAT NULL)");
        cn->Execute("CREATE INDEX IX_PRODUCT_NAME ON PRODUCT (NAME, PRODUCTID)");
        cn->BeginTrans();
        // A thousand rows a statement, so that loading stays quick over a network connection.
        for (int first = 1; first <= kRows; first += 1000) {
            std::string sql = "INSERT INTO PRODUCT (PRODUCTID, NAME, PRICE) VALUES ";
            for (int id = first; id < first + 1000 && id <= kRows; ++id)
                sql += (id == first ? "(" : ", (") + std::to_string(id) + ", N'Item " +
                       std::to_string((id * 7919) % 20000) + "', " + std::to_string(id % 100) + ".5)";
            cn->Execute(sql);
        }
        cn->CommitTrans();
        if (onPostgres)
            cn->Execute("ANALYZE PRODUCT");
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
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

Fixture& fixture(bool onPostgres)
{
    static Fixture sqlite(false);
    if (!onPostgres)
        return sqlite;
    static Fixture postgres(true);
    return postgres;
}

void readPage(Fixture& f, const std::string& state)
{
    auto r = platform::makeObject<DRecordset>();
    r->Initialize(nullptr, 1, f.cn);
    r->SetDefaultSortFields("P.NAME");
    r->SetState(state);
    r->SetPageSize(10);
    r->OpenRS(kQuery, "P.PRODUCTID");
    benchmark::DoNotOptimize(r->GetStateNext());
}

void BM_KeyPagedFirstPage(benchmark::State& state, bool onPostgres)
{
    Fixture& f = fixture(onPostgres);  // the table is built outside the timed loop
    for (auto _ : state)
        readPage(f, "");
}

void BM_KeyPagedAtRow50000(benchmark::State& state, bool onPostgres)
{
    Fixture& f = fixture(onPostgres);
    std::string text = f.at50000.encode();
    for (auto _ : state)
        readPage(f, text);
}

void BM_OffsetPagedAtRow50000(benchmark::State& state, bool onPostgres)
{
    Fixture& f = fixture(onPostgres);
    for (auto _ : state) {
        auto rs = f.cn->Execute(kQuery + " ORDER BY P.NAME, P.PRODUCTID LIMIT 10 OFFSET 50000");
        benchmark::DoNotOptimize(rs->GetRows());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string why;
    bool withPostgres = adotest::PostgresCluster::instance(why) != nullptr;
    if (!withPostgres)
        std::fprintf(stderr, "PostgreSQL left out: %s\n", why.c_str());
    for (bool onPostgres : {false, true}) {
        if (onPostgres && !withPostgres)
            continue;
        std::string provider = onPostgres ? "/PostgreSQL" : "/SQLite";
        auto us = benchmark::kMicrosecond;
        benchmark::RegisterBenchmark(("BM_KeyPagedFirstPage" + provider).c_str(), BM_KeyPagedFirstPage, onPostgres)
            ->Unit(us)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_KeyPagedAtRow50000" + provider).c_str(), BM_KeyPagedAtRow50000, onPostgres)
            ->Unit(us)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_OffsetPagedAtRow50000" + provider).c_str(), BM_OffsetPagedAtRow50000,
                                     onPostgres)
            ->Unit(us)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
