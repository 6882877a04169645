// HiddenColumn: where a provider's SQL can carry the row identity ("|"), and which
// statements have no one row behind each result row.
#include <gtest/gtest.h>

#include "platform/ado/dialect/HiddenColumn.h"

using namespace platform::ado::dialect;

TEST(HiddenColumn, AnAggregateOfTheStatementsOwnRowsLeavesNoPlace)
{
    struct Case {
        const char* sql;  // the provider's SQL, as the translations write it
        const char* place;  // nullptr: none
    } cases[] = {
        {"SELECT NAME, COUNT(*) AS N FROM T", nullptr},
        {"select name, sum(id) from t where id > 1", nullptr},
        {"SELECT NAME, 1 + MAX(ID) FROM T", nullptr},
        {"SELECT NAME, MIN(ID) FROM T LIMIT 1", nullptr},
        {"SELECT NAME, COALESCE(AVG(ID), 0) FROM T", nullptr},
        {"SELECT NAME, count /* of */ (DISTINCT ID) FROM T", nullptr},
        {"SELECT NAME, \"COUNT\"(*) FROM T", nullptr},
        {"select name, \"max\"(id) from t", nullptr},
        {"SELECT NAME, TOTAL(ID), GROUP_CONCAT(NAME) FROM T", nullptr},
        {"select string_agg(name, ',') from t", nullptr},
        {"SELECT NAME FROM T ORDER BY MAX(ID)", nullptr},
        // a window over an aggregate, and an aggregate after a nested SELECT
        {"select sum(count(*)) over () from t", nullptr},
        {"SELECT NAME, (SELECT 1) + MAX(ID) FROM T", nullptr},
        // Columns named like aggregates, aggregates of nested queries, window functions:
        // one result row for each row of T.
        {"SELECT [COUNT], MAX FROM T", "SELECT [COUNT], MAX |FROM T"},
        {"SELECT \"SUM\" FROM T WHERE \"SUM\" > 0", "SELECT \"SUM\" |FROM T WHERE \"SUM\" > 0"},
        {"SELECT NAME FROM T WHERE ID = (SELECT MAX(ID) FROM T)", "SELECT NAME |FROM T WHERE ID = (SELECT MAX(ID) FROM T)"},
        {"SELECT NAME FROM T WHERE ID IN ((SELECT MIN(ID) FROM T) UNION (SELECT MAX(ID) FROM U))",
         "SELECT NAME |FROM T WHERE ID IN ((SELECT MIN(ID) FROM T) UNION (SELECT MAX(ID) FROM U))"},
        {"SELECT NAME, (SELECT COUNT(*) FROM U WHERE U.ID = T.ID) AS N FROM T",
         "SELECT NAME, (SELECT COUNT(*) FROM U WHERE U.ID = T.ID) AS N |FROM T"},
        {"SELECT S.N FROM (SELECT COUNT(*) AS N FROM T) AS S", "SELECT S.N |FROM (SELECT COUNT(*) AS N FROM T) AS S"},
        {"select name, count(*) over (order by id NULLS FIRST) from t",
         "select name, count(*) over (order by id NULLS FIRST) |from t"},
        {"SELECT NAME, LOWER(NAME) FROM T WHERE ID > 1", "SELECT NAME, LOWER(NAME) |FROM T WHERE ID > 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto at = hiddenColumnPlace(c.sql);
        std::string sql = c.sql;
        EXPECT_EQ(at ? sql.insert(*at, "|") : std::string("none"), c.place ? c.place : "none");
    }
}
