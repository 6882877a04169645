// The buyer pages' lists on 100,000 products generated into the components' test catalog:
// a category's first page and its page 500, a user's favourites (10,000 of the products)
// and another user's 50, the quick-order list and the supplier's list, each on its first
// page and a later one. Later pages should cost about what the first costs (each page
// starts after the edge row of the page before), every SQLite page should take at most
// 3 ms, and a PostgreSQL page should stay within 10x of the same page on SQLite.
//
//   catalog_query_bench [--postgres]
//
// SQLite always; with --postgres then the same data on the private PostgreSQL cluster in the
// same run, and the ratio of each page. Each figure is the median of 7 rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
const char* kUser = "abuyer";
const char* kFewUser = "fbuyer";  // keeps 50 favourites

using Page = std::function<std::string(CatalogQuery&, const std::string& state)>;

struct Fixture {
    portalix::test::ComponentDatabases dbs;
    int32_t category = 0;  // the generated category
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
                              "BUYFROMPARTNUMBER, PRODUCTEFFECTIVITYDATE, DISABLED) VALUES ";
            for (int n = first; n < first + 1000; ++n)
                sql += (n == first ? "(1, N'Generated product " : ", (1, N'Generated product ") + std::to_string(n) +
                       "', N'B-" + std::to_string(n) + "', N'S-" + std::to_string(n % 5000) + "', {d '2024-01-01'}, " +
                       (n % 10 == 0 ? "1" : "0") + ")";
            cn->Execute(sql);
        }
        std::string id = std::to_string(category);
        cn->Execute("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) SELECT PRODUCTID, " + id +
                    ", PRODUCTID FROM PRODUCT WHERE PARTNUMBER LIKE N'B-%'");
        // The category in a catalog, so that the favourites and quick-order lists see it.
        cn->Execute("INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, CATEGORYID) "
                    "SELECT MIN(CATALOGID), NULL, N'Generated', " + id + " FROM CATALOG");
        cn->Execute("INSERT INTO FAVORITES (USERID, PRODUCTID, PRESENT, WAREHOUSEFAVORITE, FOLDERID) "
                    "SELECT N'" + std::string(kUser) + "', PRODUCTID, 1, 0, 0 FROM PRODUCTSBYCATEGORY "
                    "WHERE CATEGORYID = " + id + " AND SEQUENCE % 10 = 3");
        cn->Execute("INSERT INTO FAVORITES (USERID, PRODUCTID, PRESENT, WAREHOUSEFAVORITE, FOLDERID) "
                    "SELECT N'" + std::string(kFewUser) + "', PRODUCTID, 1, 0, 0 FROM PRODUCTSBYCATEGORY "
                    "WHERE CATEGORYID = " + id + " AND SEQUENCE % 2000 = 7");
        cn->CommitTrans();
        if (provider == Provider::PostgreSQL)
            cn->Execute("ANALYZE");
        cn->Close();
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds a call, median of 7 rounds of about 50 ms each.
double measure(CatalogQuery& q, const Page& page, const std::string& state)
{
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < 3; ++i)
        page(q, state);  // warm: statements prepared, plans cached
    auto start = clock::now();
    page(q, state);
    double one = std::chrono::duration<double, std::micro>(clock::now() - start).count();
    int calls = std::max(1, static_cast<int>(50000 / std::max(one, 1.0)));
    std::vector<double> rounds;
    for (int r = 0; r < 7; ++r) {
        start = clock::now();
        for (int i = 0; i < calls; ++i)
            page(q, state);
        rounds.push_back(std::chrono::duration<double, std::micro>(clock::now() - start).count() / calls);
    }
    return median(rounds);
}

struct Case {
    std::string name;
    Page page;
    int walk;  // the page measured: 1, or the page reached by this many steps first
};

std::vector<Case> cases(int32_t category)
{
    Page categoryPage = [category](CatalogQuery& q, const std::string& s) {
        return q.GetCatalogProducts(nullptr, s, kPageSize, category, kUser, kDay)->GetStateNext();
    };
    Page favourites = [](CatalogQuery& q, const std::string& s) {
        return q.GetFavoriteProducts(nullptr, s, kPageSize, kUser, kDay)->GetStateNext();
    };
    Page fewFavourites = [](CatalogQuery& q, const std::string& s) {
        return q.GetFavoriteProducts(nullptr, s, kPageSize, kFewUser, kDay)->GetStateNext();
    };
    Page quickOrder = [](CatalogQuery& q, const std::string& s) {
        return q.GetQuickOrderProducts(nullptr, s, kPageSize, kDay)->GetStateNext();
    };
    Page supplier = [](CatalogQuery& q, const std::string& s) {
        return q.GetSupplierProducts(nullptr, s, kPageSize, 1)->GetStateNext();
    };
    return {{"category, page 1", categoryPage, 0},   {"category, page 500", categoryPage, 499},
            {"favourites, page 1", favourites, 0},   {"favourites, page 100", favourites, 99},
            {"50 favourites, page 1", fewFavourites, 0}, {"50 favourites, page 3", fewFavourites, 2},
            {"quick order, page 1", quickOrder, 0},  {"quick order, page 100", quickOrder, 99},
            {"supplier, page 1", supplier, 0},       {"supplier, page 100", supplier, 99}};
}

// Each case's time on one provider, in microseconds.
std::map<std::string, double> run(Provider provider, std::string& why)
{
    Fixture f(provider);
    std::map<std::string, double> out;
    if (!f.why.empty()) {
        why = f.why;
        return out;
    }
    CatalogQuery q;  // one object, as one page request uses it: the configuration is read once
    for (const Case& c : cases(f.category)) {
        std::string state;
        for (int step = 0; step < c.walk; ++step)  // the way a user gets there, untimed
            state = c.page(q, state);
        out[c.name] = measure(q, c.page, state);
    }
    platform::ado::ConnectionPool::clear();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    bool postgres = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--postgres") {
            postgres = true;
        } else {
            std::fprintf(stderr, "usage: catalog_query_bench [--postgres]\n");
            return 2;
        }
    }
    std::string why;
    auto sqlite = run(Provider::SQLite, why);
    if (!why.empty()) {
        std::fprintf(stderr, "SQLite: %s\n", why.c_str());
        return 1;
    }
    std::map<std::string, double> pg;
    if (postgres) {
        pg = run(Provider::PostgreSQL, why);
        if (!why.empty()) {
            std::fprintf(stderr, "PostgreSQL left out: %s\n", why.c_str());
            return 1;
        }
    }
    std::printf("%-24s %12s %14s %8s\n", "page (20 rows)", "SQLite µs", "PostgreSQL µs", "ratio");
    bool met = true;
    for (const Case& c : cases(0)) {
        double s = sqlite[c.name];
        if (!postgres) {
            std::printf("%-24s %12.0f\n", c.name.c_str(), s);
            continue;
        }
        double p = pg[c.name];
        met = met && p <= 10 * s;
        std::printf("%-24s %12.0f %14.0f %7.1fx\n", c.name.c_str(), s, p, p / s);
    }
    std::printf("page 500 against page 1 on SQLite: %.2fx\n", sqlite["category, page 500"] / sqlite["category, page 1"]);
    // Each first page against the list's later page, and every page against 3 ms.
    bool quick = true;
    double worstFirst = 0;
    const std::vector<Case> all = cases(0);
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
        const Case& first = all[i];
        const Case& later = all[i + 1];
        worstFirst = std::max(worstFirst, sqlite[first.name] / sqlite[later.name]);
        quick = quick && sqlite[first.name] <= 3000 && sqlite[later.name] <= 3000;
    }
    std::printf("goal on SQLite (every page within 3 ms, each first page within 3x of its later page, worst %.2fx): %s\n",
                worstFirst, quick && worstFirst <= 3 ? "met" : "missed");
    if (postgres)
        std::printf("goal (each PostgreSQL page within 10x of SQLite): %s\n", met ? "met" : "missed");
    return 0;
}
