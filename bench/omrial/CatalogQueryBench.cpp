// The category list of the buyer pages on a category of 100,000 products, generated into
// the components' test catalog: page 500 should cost about what page 1 costs, since each
// page starts after the edge row of the page before instead of counting rows up to it.
// Runs on SQLite, or with --postgres on the private PostgreSQL cluster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "components/omrial/CatalogQuery.h"
#include "components/omrial/DRecordset.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "testing/ComponentTest.h"

using omrial::CatalogQuery;
using portalix::test::Provider;

namespace {

constexpr int kProducts = 100000;
constexpr int32_t kPageSize = 20;
const platform::Date kDay = platform::DateSerial(2025, 6, 1);

struct Fixture {
    portalix::test::ComponentDatabases dbs;
    int32_t category = 0;  // the generated category
    std::string page500;   // the state text that reads page 500
    std::string why;

    explicit Fixture(Provider provider)
    {
        why = dbs.prepare(provider);
        if (!why.empty())
            return;
        auto cn = platform::ado::Connection::create();
        cn->Open(dbs.connectionString("catalog"));
        cn->BeginTrans();
        cn->Execute("INSERT INTO PRODUCTCATEGORY (CATEGORYNAME, BUSINESSPARTNERID, SUPPLIERCATALOGID, VERSION) "
                    "VALUES (N'Generated', 1, N'ALP-OFFICE', N'1.0')");
        auto rs = cn->Execute("SELECT MAX(CATEGORYID) FROM PRODUCTCATEGORY");
        category = platform::CLng(rs->value(0));
        rs->Close();
        // A thousand rows a statement, so that loading stays quick over a network connection.
        for (int first = 1; first <= kProducts; first += 1000) {
            std::string sql = "INSERT INTO PRODUCT (BUSINESSPARTNERID, PRODUCTDESCRIPTION, PARTNUMBER, "
                              "PRODUCTEFFECTIVITYDATE, DISABLED) VALUES ";
            for (int n = first; n < first + 1000; ++n)
                sql += (n == first ? "(1, N'Generated product " : ", (1, N'Generated product ") + std::to_string(n) +
                       "', N'B-" + std::to_string(n) + "', {d '2024-01-01'}, " + (n % 10 == 0 ? "1" : "0") + ")";
            cn->Execute(sql);
        }
        cn->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) "
                    "SELECT PRODUCTID, " + std::to_string(category) + ", PRODUCTID FROM PRODUCT "
                    "WHERE PARTNUMBER LIKE N'B-%'");
        cn->CommitTrans();
        if (provider == Provider::PostgreSQL)
            cn->Execute("ANALYZE");
        cn->Close();
        // Walk to page 500 the way a user would, outside the timed loop.
        for (int page = 1; page < 500; ++page) {
            CatalogQuery q;
            page500 = q.GetCatalogProducts(nullptr, page500, kPageSize, category, "abuyer", kDay)->GetStateNext();
        }
    }
};

void readPage(CatalogQuery& q, int32_t category, const std::string& state)
{
    auto rs = q.GetCatalogProducts(nullptr, state, kPageSize, category, "abuyer", kDay);
    benchmark::DoNotOptimize(rs->GetStateNext());
}

// One object per provider, as one page request would use it: the configuration is read once.
void BM_CategoryPage(benchmark::State& state, int32_t category, const std::string& page)
{
    CatalogQuery q;
    for (auto _ : state)
        readPage(q, category, page);
}

}  // namespace

int main(int argc, char** argv)
{
    // One provider a run (the fixture's installation holds one provider's databases, and the
    // benchmark library runs once a process): SQLite, or PostgreSQL with --postgres.
    Provider provider = Provider::SQLite;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--postgres")
            provider = Provider::PostgreSQL;
    benchmark::Initialize(&argc, argv);
    std::string name = provider == Provider::SQLite ? "SQLite" : "PostgreSQL";
    Fixture f(provider);
    if (!f.why.empty()) {
        std::fprintf(stderr, "%s left out: %s\n", name.c_str(), f.why.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark(("BM_CategoryPage1/" + name).c_str(), BM_CategoryPage, f.category, std::string())
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_CategoryPage500/" + name).c_str(), BM_CategoryPage, f.category, f.page500)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
