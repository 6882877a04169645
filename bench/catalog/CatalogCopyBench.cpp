// The deep copy of a catalog (TCatalog.CopyCatalog at level 1, late bound so it runs in
// its transaction as the pages call it) of a generated 10,000-node catalog on SQLite with
// the real catalog schema, against the limit of the same work: the catalog row and the
// node rows copied with one INSERT ... SELECT per table in one transaction (which leaves
// the parent links pointing into the source tree; the copy has to map them). Each copy
// is deleted again outside the timing, so every run copies into the same database.
//
// The tree has nine top-level nodes and ten children per node (node i's parent is
// i / 10); every node on the last level is a category node.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "components/pellion/CatalogConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"

namespace ado = platform::ado;

namespace {

constexpr int kNodes = 10000;

struct Catalog {
    std::filesystem::path dir;
    std::string connectionString;

    Catalog()
    {
        dir = std::filesystem::temp_directory_path() / ("catalog-copy-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "catalog.db").close();
        connectionString = "Provider=SQLite;Data Source=" + (dir / "catalog.db").string();
        std::string create = std::string("'") + PORTALIX_DB_BIN + "' create catalog '" + connectionString + "' >/dev/null";
        if (std::system(create.c_str()) != 0)
            throw std::runtime_error("portalix-db could not create the catalog database");
        auto cn = ado::Connection::create();
        cn->Open(connectionString);
        cn->BeginTrans();
        cn->Execute("INSERT INTO CATALOG (CATALOGNAME, CATALOGDESCRIPTION, VERSION, ICONID, ACTIVE, APPROVALCATALOG) "
                    "VALUES (N'Generated', N'Generated catalog', N'1.0', 1, 1, 0)");
        cn->Execute("INSERT INTO PRODUCTCATEGORY (CATEGORYNAME) VALUES (N'Generated')");
        std::string sql;
        for (int node = 1; node <= kNodes; ++node) {
            int parent = node < 10 ? 0 : node / 10;
            bool leaf = node * 10 > kNodes;
            sql += std::string(sql.empty() ? "INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, SEQUENCE, "
                                             "NODETYPE, CATEGORYID, NODEURL, NODEDESCRIPTION) VALUES "
                                           : ", ") +
                   "(1, " + (parent ? std::to_string(parent) : "NULL") + ", N'Node " + std::to_string(node) + "', " +
                   std::to_string(node % 10) + ", " + (leaf ? "1, 1" : "0, NULL") + ", NULL, N'Description of node " +
                   std::to_string(node) + "')";
            if (node % 500 == 0) {
                cn->Execute(sql);
                sql.clear();
            }
        }
        if (!sql.empty())
            cn->Execute(sql);
        cn->CommitTrans();
        cn->Close();
        pellion::catalogConnectionVariable() = connectionString;
    }
    ~Catalog() { std::filesystem::remove_all(dir); }

    // Deletes every catalog but the source, with its nodes.
    void dropCopies() const
    {
        auto cn = ado::Connection::create();
        cn->Open(connectionString);
        cn->BeginTrans();
        cn->Execute("DELETE FROM CATALOGNODE WHERE CATALOGID <> 1");
        cn->Execute("DELETE FROM CATALOG WHERE CATALOGID <> 1");
        cn->CommitTrans();
        cn->Close();
    }
};

Catalog& catalog()
{
    static Catalog instance;
    return instance;
}

void BM_DeepCopy(benchmark::State& state)
{
    Catalog& c = catalog();
    for (auto _ : state) {
        platform::CreateObject("Pellion.TCatalog")->call("CopyCatalog", 1, int16_t(1), "");
        state.PauseTiming();
        c.dropCopies();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kNodes;
}

void BM_InsertSelectPerTable(benchmark::State& state)
{
    Catalog& c = catalog();
    for (auto _ : state) {
        auto cn = ado::Connection::create();
        cn->Open(c.connectionString);
        cn->BeginTrans();
        cn->Execute("INSERT INTO CATALOG (CATALOGNAME, ICONID, CATALOGDESCRIPTION, VERSION, ACTIVE, APPROVALCATALOG) "
                    "SELECT N'Copy Of Generated', ICONID, CATALOGDESCRIPTION, VERSION, 0, 1 FROM CATALOG WHERE "
                    "CATALOGID = 1");
        auto id = cn->Execute("SELECT MAX(CATALOGID) FROM CATALOG");
        std::string copy = std::to_string(platform::CLng(id->GetFields()->Item(0)->Value()));
        cn->Execute("INSERT INTO CATALOGNODE (CATALOGID, ICONID, PARENTNODEID, NODENAME, SEQUENCE, NODETYPE, NODEURL, "
                    "CATEGORYID, NODEDESCRIPTION) SELECT " + copy + ", ICONID, PARENTNODEID, NODENAME, SEQUENCE, "
                    "NODETYPE, NODEURL, CATEGORYID, NODEDESCRIPTION FROM CATALOGNODE WHERE CATALOGID = 1");
        cn->CommitTrans();
        cn->Close();
        state.PauseTiming();
        c.dropCopies();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kNodes;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Interleaved, so a drift of the machine's speed hits both alike.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BM_DeepCopy", BM_DeepCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_InsertSelectPerTable", BM_InsertSelectPerTable)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
