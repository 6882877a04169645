// The key-paged recordset's page queries as the SQLite provider prepares them (values bound
// as parameters): the page after a deep edge row must search the sort index from the edge,
// not read the index from its start, so that page 5,000 costs what page 1 costs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "components/omrial/PagingQuery.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Shape.h"
#include "testing/SqlitePlan.h"

using namespace omrial;
namespace dialect = platform::ado::dialect;

namespace {

class PagingPlan : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        dialect::registerSqlServerSemantics(db);
        for (const char* sql : {"CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NULL, "
                                "PRICE FLOAT NULL, ACTIVE INT NULL)",
                                "CREATE INDEX IX_PRODUCT_NAME ON PRODUCT (NAME, PRODUCTID)"})
            ASSERT_EQ(sqlite3_exec(db, dialect::translate(sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
    }
    void TearDown() override { sqlite3_close(db); }

    // The page query after the edge row, as the recordset writes it.
    static std::string nextPage(const std::string& statement, const std::string& sortFields,
                                std::vector<std::optional<std::string>> edges)
    {
        NavigationState s;
        s.action = NavNext;
        s.sortFields = sortFields;
        s.edgeValues = std::move(edges);
        SortList list = BuildSortList(s, "P.PRODUCTID");
        AdmitSortFields(list, SortFieldCount(s, "P.PRODUCTID"), {statement}, sortFields, "P.PRODUCTID");
        bool jumped = false;
        return BuildPageQuery(statement, s, list, 10, 10, false, jumped) + " ORDER BY " + SortListText(list);
    }

    // The plan of the statement's shape, one step a line.
    std::string plan(const std::string& sqlServerText)
    {
        auto shape = dialect::statementShape(sqlServerText);
        EXPECT_TRUE(shape) << sqlServerText;
        if (!shape)
            return {};
        auto sql = dialect::shapeTranslation(*shape);
        EXPECT_TRUE(sql) << sqlServerText;
        if (!sql)
            return {};
        return portalix::test::queryPlan(db, *sql) + *sql;
    }

    sqlite3* db = nullptr;
};

}  // namespace

TEST_F(PagingPlan, PageAfterTheEdgeRowSearchesTheSortIndexFromTheEdge)
{
    const std::string statements[] = {
        nextPage("SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P", "P.NAME", {"Item 17321", "50001"}),
        nextPage("SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE P.ACTIVE = 1", "P.NAME",
                 {"It's 7", "42"}),
    };
    for (const auto& statement : statements) {
        std::string steps = plan(statement);
        EXPECT_NE(steps.find("SEARCH P USING INDEX IX_PRODUCT_NAME (NAME>?)"), std::string::npos)
            << statement << "\n" << steps;
        EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << statement << "\n" << steps;
    }
}
