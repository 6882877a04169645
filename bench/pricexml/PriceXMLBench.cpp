// The price import (`Pellion.PriceXML.UpdateInsertPricesFromXML`) of a generated price
// list against inserting the same rows directly through the database layer: one
// connection, one bound INSERT a row, each row committed on its own as the import
// commits it. Both run on fresh catalog and common databases made by portalix-db, into an
// empty CATALOGPRODUCTPRICE. The import's extra work is the document (parse, index,
// removal, the rest file), one product look-up a part number, the checks and one keyed
// query a price under its key's lock; it must grow with the document, not with its
// square, so the list is measured at two sizes (five prices a product): 12,500 and 50,000
// on SQLite, 2,500 and 10,000 on PostgreSQL, where every statement is a round trip.
//
//   pricexml_bench [--postgres] [benchmark options]
//
// SQLite by default; with --postgres the same on a private PostgreSQL cluster it starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameters.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/SafeArray.h"
#include "testing/PostgresCluster.h"

namespace ado = platform::ado;
using platform::Variant;

namespace {

constexpr int PricesPerProduct = 5;
constexpr int MaxProducts = 10000;

std::string partNumber(int k) { return "BP-" + std::to_string(100000 + k); }

bool onPostgres = false;

struct Databases {
    std::filesystem::path home;
    std::string catalog;

    Databases()
    {
        home = std::filesystem::temp_directory_path() / ("pricexml-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "var");
        std::filesystem::create_directories(home / "config");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        std::string common;
        if (onPostgres) {
            std::string why;
            auto* cluster = portalix::test::PostgresCluster::instance(why);
            if (!cluster || !cluster->psql("CREATE DATABASE pricexml_catalog") ||
                !cluster->psql("CREATE DATABASE pricexml_common")) {
                std::fprintf(stderr, "PostgreSQL cannot run: %s\n", why.c_str());
                std::exit(1);
            }
            catalog = cluster->connectionString("pricexml_catalog");
            common = cluster->connectionString("pricexml_common");
        } else {
            catalog = "Provider=SQLite;Data Source=" + (home / "var" / "catalog.db").string();
            common = "Provider=SQLite;Data Source=" + (home / "var" / "common.db").string();
        }
        std::ofstream(home / "config" / "QxServer.ini") << "[CONNECTIONS]\nPellionConnection_ConnectionString="
                                                        << catalog << "\nCorvbaseConnection_ConnectionString="
                                                        << common << "\n";
        std::ofstream(home / "config" / "server.ini") << "[CONNECTIONSTRINGS]\nPellion=" << catalog << "\n";
        auto tool = [](const char* command, const char* db, const std::string& cs) {
            std::string line = std::string(PORTALIX_DB_BIN) + " " + command + " " + db + " \"" + cs + "\" >/dev/null";
            if (std::system(line.c_str()) != 0)
                std::abort();
        };
        tool("create", "catalog", catalog);
        tool("create", "common", common);
        tool("seed", "common", common);  // the currencies
        auto cn = ado::Connection::create();
        cn->Open(catalog);
        cn->BeginTrans();
        for (int k = 0; k < MaxProducts; k += 500) {
            std::string sql = "INSERT INTO PRODUCT (BUSINESSPARTNERID, PRODUCTDESCRIPTION, BUYFROMPARTNUMBER) VALUES ";
            for (int j = k; j < k + 500; ++j)
                sql += (j == k ? "(1, N'Product " : ", (1, N'Product ") + std::to_string(j) + "', N'" + partNumber(j) + "')";
            cn->Execute(sql);
        }
        cn->CommitTrans();
        cn->Close();
        pellion::catalogConnectionVariable() = catalog;
    }
    ~Databases() { std::filesystem::remove_all(home); }

    void emptyPrices() const
    {
        auto cn = ado::Connection::create();
        cn->Open(catalog);
        cn->Execute("DELETE FROM CATALOGPRODUCTPRICE");
        cn->Close();
    }
};

Databases& databases()
{
    static Databases db;
    return db;
}

// The fields of price `i` (0 to 4) of a product, as the document writes them.
struct Price {
    int month;
    double price;
    double quantity;
};
Price priceOf(int k, int i) { return {i + 1, 10.0 + k % 100 + i * 0.25, 10.0 * (i + 1)}; }

std::string document(int products)
{
    std::string xml = "<PriceList>";
    for (int k = 0; k < products; ++k)
        for (int i = 0; i < PricesPerProduct; ++i) {
            Price p = priceOf(k, i);
            xml += "<ProductPrice buyfrompartnumber=\"" + partNumber(k) + "\"><CurrencyCode>CHF</CurrencyCode>"
                   "<PriceEffectiveDate>" + std::to_string(p.month) + "/1/2026</PriceEffectiveDate>"
                   "<PriceExpiryDate>12/31/2026</PriceExpiryDate><Price>" + std::to_string(p.price) +
                   "</Price><DiscountPerc>2.5</DiscountPerc><PriceTaxPercentage>8.1</PriceTaxPercentage>"
                   "<QuantityTo>" + std::to_string(p.quantity) + "</QuantityTo><FreightCost>1</FreightCost></ProductPrice>";
        }
    return xml + "</PriceList>";
}

void BM_PriceImport(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0)) / PricesPerProduct;
    auto& db = databases();
    const std::string text = "bench/\\" + document(products);
    std::vector<Variant> partNrs;
    for (int k = 0; k < products; ++k)
        partNrs.emplace_back(partNumber(k));
    for (auto _ : state) {
        state.PauseTiming();
        db.emptyPrices();
        Variant args[] = {Variant(text), Variant(false), Variant(platform::SafeArray::vector(partNrs))};
        auto importer = platform::CreateObject("Pellion.PriceXML");
        state.ResumeTiming();
        importer->invoke("UpdateInsertPricesFromXML", args);
        if (args[2].asArray().size() != partNrs.size())
            state.SkipWithError("the time box cut the run");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DirectInsert(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0)) / PricesPerProduct;
    auto& db = databases();
    for (auto _ : state) {
        state.PauseTiming();
        db.emptyPrices();
        state.ResumeTiming();
        auto cn = ado::Connection::create();
        cn->Open(db.catalog);
        auto cmd = ado::Command::create();
        cmd->setActiveConnection(cn);
        cmd->setCommandText("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICEEFFECTIVEDATE, CURRENCYCODE, "
                            "PRICEEXPIRYDATE, PRICE, DISCOUNTPERC, PRICETAXPERCENTAGE, QUANTITYTO, FREIGHTCOST) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto& parameters = *cmd->GetParameters();
        parameters.Append(cmd->CreateParameter("PRODUCTID", ado::adInteger, ado::adParamInput, 0));
        parameters.Append(cmd->CreateParameter("PRICEEFFECTIVEDATE", ado::adDBTimeStamp, ado::adParamInput, 0));
        parameters.Append(cmd->CreateParameter("CURRENCYCODE", ado::adVarWChar, ado::adParamInput, 3));
        parameters.Append(cmd->CreateParameter("PRICEEXPIRYDATE", ado::adDBTimeStamp, ado::adParamInput, 0));
        for (const char* name : {"PRICE", "DISCOUNTPERC", "PRICETAXPERCENTAGE", "QUANTITYTO", "FREIGHTCOST"})
            parameters.Append(cmd->CreateParameter(name, ado::adDouble, ado::adParamInput, 0));
        const Variant expiry(platform::DateSerial(2026, 12, 31));
        for (int k = 0; k < products; ++k)
            for (int i = 0; i < PricesPerProduct; ++i) {
                Price p = priceOf(k, i);
                // Products were numbered from 1 in the order of their part numbers.
                Variant values(platform::SafeArray::vector(
                    {Variant(int32_t(k + 1)), Variant(platform::DateSerial(2026, p.month, 1)), Variant("CHF"), expiry,
                     Variant(p.price), Variant(2.5), Variant(8.1), Variant(p.quantity), Variant(1.0)}));
                cmd->Execute(nullptr, values);
            }
        cn->Close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
    // Interleaved, so a change in the machine's load touches both sides alike.
    for (int prices : onPostgres ? std::vector<int>{2500, 10000} : std::vector<int>{12500, 50000}) {
        using Run = void (*)(benchmark::State&);
        for (auto [name, run] : {std::pair<const char*, Run>{"BM_DirectInsert", BM_DirectInsert},
                                 std::pair<const char*, Run>{"BM_PriceImport", BM_PriceImport}})
            benchmark::RegisterBenchmark(name, run)
                ->Arg(prices)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
