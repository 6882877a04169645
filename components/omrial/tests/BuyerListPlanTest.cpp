// The favourites and quick-order lists as SQLite plans them on the catalog schema, read in
// index order: the first page and a page after a deep edge row both read the products in
// the order of the description index and reach favourites and catalogs by index, so that
// no page gathers and sorts the whole list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "components/omrial/CatalogQuery.h"
#include "components/omrial/PagingQuery.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Shape.h"
#include "platform/automation/DateTime.h"
#include "testing/SqlitePlan.h"

using namespace omrial;
namespace dialect = platform::ado::dialect;
using ListOrder = CatalogQuery::ListOrder;

namespace {

class BuyerListPlan : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        dialect::registerSqlServerSemantics(db);
        ASSERT_NO_FATAL_FAILURE(
            portalix::test::runSqlServerScript(db, std::string(PORTALIX_SOURCE_DIR) + "/db/catalog.sql"));
    }
    void TearDown() override { sqlite3_close(db); }

    // The page query as the recordset writes it: the first page, or the page after an edge row.
    static std::string page(const std::string& statement, std::vector<std::optional<std::string>> edges)
    {
        const std::string keys = CatalogQuery::kDescriptionKeyFields;
        NavigationState s;
        s.action = edges.empty() ? NavNone : NavNext;
        s.edgeValues = std::move(edges);
        SortList list = BuildSortList(s, keys);
        AdmitSortFields(list, SortFieldCount(s, keys), {statement}, "", keys);
        bool jumped = false;
        return BuildPageQuery(statement, s, list, 20, 20, false, jumped) + " ORDER BY " + SortListText(list);
    }

    // The plan of the statement as the provider prepares it, one step a line.
    std::string plan(const std::string& sqlServerText)
    {
        auto shape = dialect::statementShape(sqlServerText);
        auto shaped = shape ? dialect::shapeTranslation(*shape) : nullptr;
        return portalix::test::queryPlan(db, shaped ? *shaped : dialect::translate(sqlServerText));
    }

    sqlite3* db = nullptr;
};

}  // namespace

TEST_F(BuyerListPlan, FirstAndLaterPagesReadTheDescriptionIndex)
{
    CatalogQuery q;
    const platform::Date day = platform::DateSerial(2025, 6, 1);
    const std::string lists[] = {
        q.quickOrderProductsSql(day, platform::Variant(""), "-1", ListOrder::Indexed),
        q.quickOrderProductsSql(day, platform::Variant("4711*"), "3,7", ListOrder::Indexed),
        q.favoriteProductsSql("abuyer", day, "-1", -1, "(F.PRESENT = 1)", ListOrder::Indexed),
        q.favoriteProductsSql("o'neil", day, "3", 1, "(F.PRESENT = 1) AND (F.FOLDERID =2)", ListOrder::Indexed),
    };
    for (const auto& list : lists) {
        struct Page {
            std::string sql;
            const char* read;  // how the products are read
        } pages[] = {
            {page(list, {}), "SCAN P USING INDEX IX_PRODUCT_DESCRIPTION\n"},
            {page(list, {"Generated product 50001", "50001"}),
             "SEARCH P USING INDEX IX_PRODUCT_DESCRIPTION (PRODUCTDESCRIPTION>?)\n"},
        };
        for (const auto& p : pages) {
            std::string steps = plan(p.sql);
            // Products first, in index order; nothing sorted afterwards; every other table
            // reached by index.
            EXPECT_EQ(steps.rfind(p.read, 0), 0u) << p.sql << "\n" << steps;
            EXPECT_EQ(steps.find("FOR ORDER BY"), std::string::npos) << p.sql << "\n" << steps;
            EXPECT_EQ(steps.find("SCAN", 1), std::string::npos) << p.sql << "\n" << steps;
        }
    }
}

TEST(BuyerListOrder, IndexOrderWhereItReadsFewerRows)
{
    struct Case {
        int64_t listRows, products;
        int32_t pageSize;
        ListOrder order;
    } cases[] = {
        {10000, 100000, 20, ListOrder::Indexed},  // a tenth of the products: a page reads about 210
        {100000, 100000, 20, ListOrder::Indexed},
        {1000, 100000, 20, ListOrder::Indexed},
        {500, 100000, 20, ListOrder::Sorted},  // a page in index order would read 4,200 products
        {5, 100000, 20, ListOrder::Sorted},
        {0, 100000, 20, ListOrder::Sorted},
        {8, 10, 20, ListOrder::Indexed},  // most of a catalog of ten products
        {0, 0, 20, ListOrder::Indexed},
        {1000, 1000000, 100, ListOrder::Sorted},
        {5000, 1000000, 100, ListOrder::Indexed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogQuery::cheaperOrder(c.listRows, c.products, c.pageSize), c.order)
            << c.listRows << " of " << c.products << ", pages of " << c.pageSize;
}
