// The product batch over generated documents on the real catalog schema: products per
// second should not fall as the document grows (each product's cost is its own, not a walk
// over the document). Baseline: the same rows written with plain statements, one
// transaction per product (BM_PlainProductWrites), so the ratio shows what the import's
// reading, checking and splitting add. 2,000 and 8,000 products on SQLite; with
// --postgres, 100 and 400 on a private PostgreSQL cluster the benchmark starts, where
// every statement is a round trip.
//
//   productxml_bench [--postgres] [benchmark options]
//
// Each product has a row (description, part numbers, unit, GTIN, a quantity) and two
// property values; the unit is given by its description, so each product asks for it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/SafeArray.h"
#include "testing/PostgresCluster.h"

namespace ado = platform::ado;
namespace fs = std::filesystem;

namespace {

std::string partNumber(int i) { return "B-" + std::to_string(i); }

bool onPostgres = false;

struct Home {
    fs::path dir;
    std::string connectionString;
    std::map<int, std::string> documents;  // product count -> file name in the import folder

    Home()
    {
        dir = fs::temp_directory_path() / ("productxml-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "var");
        fs::create_directories(dir / "XMLDownload");
        ::setenv("PORTALIX_HOME", dir.c_str(), 1);
        if (onPostgres) {
            std::string why;
            auto* cluster = portalix::test::PostgresCluster::instance(why);
            if (!cluster || !cluster->psql("CREATE DATABASE productxml_catalog")) {
                std::fprintf(stderr, "PostgreSQL cannot run: %s\n", why.c_str());
                std::exit(1);
            }
            connectionString = cluster->connectionString("productxml_catalog");
        } else {
            connectionString = "Provider=SQLite;Data Source=" + (dir / "var" / "catalog.db").string();
        }
        std::string create = std::string("'") + PORTALIX_DB_BIN + "' create catalog '" + connectionString + "' >/dev/null";
        if (std::system(create.c_str()) != 0)
            throw std::runtime_error("portalix-db could not create the catalog database");
        std::ofstream(dir / "config" / "server.ini") << "[CONNECTIONSTRINGS]\nPellion=" << connectionString << "\n";
        pellion::catalogConnectionVariable() = connectionString;
        auto cn = ado::Connection::create();
        cn->Open(connectionString);
        cn->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES (N'C62', N'Piece')");
        cn->Close();
    }
    ~Home() { fs::remove_all(dir); }

    const std::string& document(int products)
    {
        auto& name = documents[products];
        if (name.empty()) {
            name = "products-" + std::to_string(products) + ".xml";
            std::ofstream out(dir / "XMLDownload" / name);
            out << "<Catalog>\n";
            for (int i = 1; i <= products; ++i)
                out << "<Product buyfrompartnumber=\"" << partNumber(i) << "\"><PRODUCTDESCRIPTION>Item " << i
                    << "</PRODUCTDESCRIPTION><PARTNUMBER>P-" << i << "</PARTNUMBER><MFRPARTNUMBER>M-" << i
                    << "</MFRPARTNUMBER><UNIT>Piece</UNIT><GTIN>" << 400000 + i
                    << "</GTIN><MINORDERQTY>2</MINORDERQTY><Colour>blue</Colour><Grade>" << i % 7
                    << "</Grade></Product>\n";
            out << "</Catalog>\n";
        }
        return name;
    }

    void clear()
    {
        auto cn = ado::Connection::create();
        cn->Open(connectionString);
        cn->Execute("DELETE FROM PRODUCTPROPVALUE");
        cn->Execute("DELETE FROM PRODUCT");
        cn->Close();
    }
};

Home& home()
{
    static Home h;
    pellion::catalogConnectionVariable() = h.connectionString;
    return h;
}

void BM_ProductBatch(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    Home& h = home();
    const std::string location = h.document(products);
    std::vector<platform::Variant> numbers;
    for (int i = 1; i <= products; ++i)
        numbers.emplace_back(partNumber(i));
    // The time box stays out of the measurement: every product is imported.
    pellion::xmlimport::ScopedImportClock still([] { return std::chrono::steady_clock::time_point{}; });
    for (auto _ : state) {
        state.PauseTiming();
        h.clear();
        auto import = platform::CreateObject("Pellion.ProductXML");
        platform::Variant args[] = {platform::Variant("bench/\\" + location), platform::Variant(true),
                                    platform::Variant(platform::SafeArray::vector(numbers)), platform::Variant(true)};
        state.ResumeTiming();
        import->invoke("insertProductsFromXML", args);
    }
    state.SetItemsProcessed(state.iterations() * products);
}

void BM_PlainProductWrites(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    Home& h = home();
    for (auto _ : state) {
        state.PauseTiming();
        h.clear();
        state.ResumeTiming();
        for (int i = 1; i <= products; ++i) {
            auto cn = ado::Connection::create();
            cn->Open(h.connectionString);
            cn->BeginTrans();
            const std::string n = std::to_string(i);
            cn->Execute("INSERT INTO PRODUCT (PRODUCTDESCRIPTION, PARTNUMBER, MFRPARTNUMBER, BUYFROMPARTNUMBER, UNITCODE, "
                        "GTIN, MINORDERQTY) VALUES (N'Item " + n + "', N'P-" + n + "', N'M-" + n + "', N'" +
                        partNumber(i) + "', N'C62', N'00000000" + std::to_string(400000 + i) + "', 2)");
            auto rs = cn->Execute("SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = N'" + partNumber(i) + "'");
            std::string id = std::to_string(platform::CLng(rs->GetFields()->Item(int32_t(0))->Value()));
            rs->Close();
            cn->Execute("INSERT INTO PRODUCTPROPVALUE (PROPERTYID, PRODUCTID, VALUE) VALUES (1, " + id + ", N'blue')");
            cn->Execute("INSERT INTO PRODUCTPROPVALUE (PROPERTYID, PRODUCTID, VALUE) VALUES (2, " + id + ", N'" +
                        std::to_string(i % 7) + "')");
            cn->CommitTrans();
            cn->Close();
        }
    }
    state.SetItemsProcessed(state.iterations() * products);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--postgres")
            onPostgres = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const std::vector<int> sizes = onPostgres ? std::vector<int>{100, 400} : std::vector<int>{2000, 8000};
    using Run = void (*)(benchmark::State&);
    for (auto [name, run] : {std::pair<const char*, Run>{"BM_PlainProductWrites", BM_PlainProductWrites},
                             std::pair<const char*, Run>{"BM_ProductBatch", BM_ProductBatch}})
        for (int products : sizes)
            benchmark::RegisterBenchmark(name, run)
                ->Arg(products)
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
