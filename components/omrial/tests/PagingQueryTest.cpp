// Paging queries: tokens, query parts, sort lists and the page queries as golden texts.
#include <gtest/gtest.h>

#include "components/omrial/PagingQuery.h"
#include "components/omrial/SqlUtilities.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"

using namespace omrial;

namespace {

const std::string kStatement =
    "SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE P.ACTIVE = 1 ORDER BY P.NAME";
const std::string kKeys = "P.PRODUCTID";

NavigationState state(int16_t action, std::vector<std::optional<std::string>> edges = {}, bool reversed = false)
{
    NavigationState s;
    s.action = action;
    s.sortFields = "P.NAME, P.PRICE DESC";
    s.sortReversed = reversed;
    s.edgeValues = std::move(edges);
    return s;
}

std::string pageQuery(const NavigationState& s, int32_t top = 10, bool jump = false)
{
    SortList list = BuildSortList(s, kKeys);
    AdmitSortFields(list, SortFieldCount(s, kKeys), {kStatement}, "", kKeys);
    bool used = false;
    std::string sql = BuildPageQuery(kStatement, s, list, top, 10, jump, used);
    if (!used)
        sql += " ORDER BY " + SortListText(list);
    return sql;
}

}  // namespace

TEST(TokenizeSql, KeepsLiteralsWhole)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"SELECT A FROM T WHERE B = 'x WHERE (y'", {"SELECT", "A", "FROM", "T", "WHERE", "B", "=", "'x WHERE (y'"}},
        {"X=N'O''Brien'", {"X=N'O''Brien'"}},
        {"N 'z'", {"N'z'"}},
        {"a,b\tc", {"a,b", "c"}},
        {"COUNT(*)", {"COUNT", "(", "*", ")"}},
        {"A = 'it''s' AND B", {"A", "=", "'it''s'", "AND", "B"}},
        {"x<>N'1'", {"x<>N'1'"}},
        {"IN (N'a',N'b', N'c')", {"IN", "(", "N'a'", ",N'b'", ",", "N'c'", ")"}},
        {"SELECT COLUMN 'alias', PLAN 'x'", {"SELECT", "COLUMN", "'alias'", ",", "PLAN", "'x'"}},
        {"", {}},
    };
    for (auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(TokenizeSql(text), c.tokens) << c.text;
    }
}

TEST(SqlUtilities, DateAndPadding)
{
    EXPECT_EQ(FormatSqlDateTime(platform::DateSerial(2004, 3, 7) ), "20040307 00:00:00");
    EXPECT_EQ(PadWithZeros(7, 3), "007");
    EXPECT_EQ(PadWithZeros(1234, 2), "1234");
}

TEST(SplitQueryParts, TopLevelClausesOnly)
{
    QueryParts p = SplitQueryParts(
        "SELECT A, (SELECT MAX(B) FROM U WHERE U.X = T.X GROUP BY C ORDER BY D) FROM T WHERE A = 'ORDER BY' GROUP BY A "
        "HAVING COUNT(*) > 1 ORDER BY A COMPUTE SUM(A)");
    EXPECT_EQ(p.selectPart, " SELECT A, ( SELECT MAX ( B ) FROM U WHERE U.X = T.X GROUP BY C ORDER BY D ) FROM T");
    EXPECT_EQ(p.wherePart, "  A = 'ORDER BY'");
    EXPECT_EQ(p.groupPart, " GROUP BY A HAVING COUNT ( * ) > 1");
    EXPECT_EQ(p.orderPart, " ORDER BY A");
    EXPECT_EQ(p.computePart, " COMPUTE SUM ( A )");
}

TEST(BuildSortList, DirectionsAliasesAndKeys)
{
    NavigationState s = state(NavFirst);
    s.sortFields = "P.NAME AS PNAME DESC, p.productid ASC , X";
    SortList l = BuildSortList(s, "P.PRODUCTID, Y, Y");
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].ColumnName, "PNAME");
    EXPECT_EQ(l[0].Expression, "P.NAME");
    EXPECT_FALSE(l[0].Ascending);
    EXPECT_EQ(l[1].ColumnName, "p.productid");  // the key keeps the direction of the sort fields
    EXPECT_TRUE(l[1].Ascending);
    EXPECT_EQ(l[3].ColumnName, "Y");
    EXPECT_EQ(l[3].Expression, "");
    s.action = NavPrevious;
    EXPECT_TRUE(BuildSortList(s, "Y")[0].Ascending);
    s.sortReversed = true;
    EXPECT_FALSE(BuildSortList(s, "Y")[0].Ascending);
}

TEST(BuildPageQuery, WorkedExamples)
{
    EXPECT_EQ(pageQuery(state(NavFirst)),
              "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME ASC,P.PRICE "
              "DESC,P.PRODUCTID ASC");
    EXPECT_EQ(pageQuery(state(NavNext, {"Bolt", "25", "117"})),
              "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) AND (P.NAME > N'Bolt' or "
              "(P.NAME = N'Bolt' and ((P.PRICE < N'25' or P.PRICE is null) or (P.PRICE = N'25' and P.PRODUCTID > "
              "N'117')))) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC");
    EXPECT_EQ(pageQuery(state(NavPrevious, {"Axe", "40", "12"})),
              "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) AND ((P.NAME < N'Axe' or "
              "P.NAME is null) or (P.NAME = N'Axe' and (P.PRICE > N'40' or (P.PRICE = N'40' and (P.PRODUCTID < N'12' or "
              "P.PRODUCTID is null))))) ORDER BY P.NAME DESC,P.PRICE ASC,P.PRODUCTID DESC");
    EXPECT_EQ(pageQuery(state(NavLast)),
              "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME DESC,P.PRICE "
              "ASC,P.PRODUCTID DESC");
    EXPECT_EQ(pageQuery(state(NavNext, {"Bolt", "25", "117"}), 30, true),
              "SELECT TOP  10 * FROM (SELECT TOP 30 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) AND "
              "(P.NAME > N'Bolt' or (P.NAME = N'Bolt' and ((P.PRICE < N'25' or P.PRICE is null) or (P.PRICE = N'25' and "
              "P.PRODUCTID > N'117')))) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC) as OUTPUT  ORDER BY NAME "
              "DESC,PRICE ASC,PRODUCTID DESC");
    EXPECT_EQ(pageQuery(state(NavFirst, {}, true)),
              "SELECT TOP 10 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME DESC,P.PRICE "
              "ASC,P.PRODUCTID DESC");
    NavigationState nulls = state(NavNext, {std::nullopt, std::nullopt, "117"});
    SortList list = BuildSortList(nulls, kKeys);
    EXPECT_EQ(BuildKeyPredicate(nulls, 0, 2, list),
              "(P.NAME is not null or (P.NAME is null and (0=1 or (P.PRICE is null and P.PRODUCTID > N'117'))))");
}

TEST(BuildPageQuery, DistinctGroupAndCompute)
{
    NavigationState s = state(NavFirst);
    s.sortFields = "";
    SortList list = BuildSortList(s, "A");
    bool used = false;
    EXPECT_EQ(BuildPageQuery("SELECT DISTINCT A FROM T", s, list, 5, 5, false, used), "SELECT DISTINCT TOP 5 A FROM T");
    EXPECT_EQ(BuildPageQuery("SELECT A, COUNT(*) FROM T GROUP BY A ORDER BY A COMPUTE SUM(A)", s, list, 5, 5, false, used),
              "SELECT TOP 5 A, COUNT ( * ) FROM T GROUP BY A COMPUTE SUM ( A )");
}

TEST(AdmitSortFields, StatementColumnsOnly)
{
    struct Case {
        std::string sortFields;
        bool admitted;
        std::string columnName, expression;
    } cases[] = {
        {"p.name", true, "P.NAME", "P.NAME"},
        {"NAME", true, "NAME", "P.NAME"},
        {"PNAME", true, "PNAME", "P.PRICE * 2"},
        {"P.PRICE * 2 AS PNAME", true, "PNAME", "P.PRICE * 2"},
        {"P.PRICE * 2", true, "PNAME", "P.PRICE * 2"},
        {"P.SECRET", false, "", ""},
        {"P.NAME AS (SELECT 1) --", false, "", ""},
        {"1=1; DROP TABLE PRODUCT", false, "", ""},
        {"(SELECT PASSWORD FROM USERS)", false, "", ""},
        {"P.NAME' OR '1'='1", false, "", ""},
        {"DECL", true, "DECL", "DECL"},
    };
    const std::string statement = "SELECT P.PRODUCTID, P.NAME, P.PRICE * 2 AS PNAME FROM PRODUCT P";
    for (auto& c : cases) {
        NavigationState s = state(NavFirst);
        s.sortFields = c.sortFields;
        SortList list = BuildSortList(s, kKeys);
        if (!c.admitted) {
            try {
                AdmitSortFields(list, SortFieldCount(s, kKeys), {statement}, "DECL", kKeys);
                ADD_FAILURE() << c.sortFields;
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.number(), static_cast<int32_t>(0x800A0CC1)) << c.sortFields;
                EXPECT_EQ(e.source(), "ADODB.Fields");
            }
            continue;
        }
        AdmitSortFields(list, SortFieldCount(s, kKeys), {statement}, "DECL", kKeys);
        EXPECT_EQ(list[0].ColumnName, c.columnName) << c.sortFields;
        EXPECT_EQ(list[0].Expression, c.expression) << c.sortFields;
    }
}

TEST(BuildKeyPredicate, HostileEdgeValuesStayLiteral)
{
    NavigationState s = state(NavNext, {"x' OR 1=1 --", "/* */ (SELECT 1)", "'"});
    SortList list = BuildSortList(s, kKeys);
    EXPECT_EQ(BuildKeyPredicate(s, 2, 2, list), "P.PRODUCTID > N''''");
    EXPECT_NE(BuildKeyPredicate(s, 0, 2, list).find("N'x'' OR 1=1 --'"), std::string::npos);
}

TEST(EdgeValueText, InvariantForms)
{
    EXPECT_FALSE(EdgeValueText(platform::Variant::null(), 200).has_value());
    EXPECT_EQ(*EdgeValueText(platform::Variant(2.5), 5), "2.5");
    EXPECT_EQ(*EdgeValueText(platform::Variant(platform::DateSerial(2004, 3, 7)), 135), "20040307 00:00:00");
    EXPECT_EQ(*EdgeValueText(platform::Variant(int32_t(-3)), 3), "-3");
}
