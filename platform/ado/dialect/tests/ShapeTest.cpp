// Statement shapes: which literals become parameters, which stay, and that the shape's
// translation with the values put back is exactly the translation of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Shape.h"

using namespace platform::ado::dialect;

namespace {

// The key as it is, the values as kind:value.
std::string shown(const Shape& s)
{
    std::string out = s.key, scratch;
    for (size_t i = 0; i < s.values.size(); ++i) {
        const char* kind = "";
        switch (s.values[i].kind) {
        case ShapeValue::Kind::Text: kind = s.values[i].national ? "n" : "t"; break;
        case ShapeValue::Kind::Integer: kind = "i"; break;
        case ShapeValue::Kind::Decimal: kind = "d"; break;
        case ShapeValue::Kind::Float: kind = "f"; break;
        }
        out += std::string(" | ") + kind + ":" + std::string(s.value(i, scratch));
    }
    return out;
}

// The SQL the translator writes for the literal of a value.
std::string literal(const Shape& s, size_t i)
{
    const ShapeValue& v = s.values[i];
    std::string_view source = s.text.substr(v.begin, v.end - v.begin);
    if (v.kind == ShapeValue::Kind::Text && v.national)
        source.remove_prefix(1);
    return std::string(source);
}

}  // namespace

TEST(Shape, ValuesBecomeParametersWhereTheyArePlainValues)
{
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = 'A''1' AND BUSINESSPARTNERID=7",
         "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = ?t AND BUSINESSPARTNERID=?i | t:A'1 | i:7"},
        {"SELECT A FROM T WHERE B = N'x' AND C = 1.5 AND D < 2e3 AND E = -4",
         "SELECT A FROM T WHERE B = ?n AND C = ?d AND D < ?f AND E = -?i | n:x | d:1.5 | f:2e3 | i:4"},
        {"INSERT INTO T WITH(TABLOCKX, HOLDLOCK)  (A,B) VALUES(1,'x')",
         "INSERT INTO T WITH(TABLOCKX, HOLDLOCK)  (A,B) VALUES(?i,?t) | i:1 | t:x"},
        {"UPDATE T SET A = 5 WHERE B IN (1, 'two') AND (C = 3 OR D BETWEEN 4 AND 5)",
         "UPDATE T SET A = ?i WHERE B IN (?i, ?t) AND (C = ?i OR D BETWEEN ?i AND ?i) | i:5 | i:1 | t:two | i:3 | "
         "i:4 | i:5"},
        {"DELETE FROM T WHERE A = 'it''s' -- a note 'x' 9\n", "DELETE FROM T WHERE A = ?t -- a note 'x' 9\n | t:it's"},
        // Kept: select list (column names), TOP, LIKE and ESCAPE, function arguments, bit texts,
        // ORDER BY and GROUP BY, numbers beyond 64 bits or glued to a word, subqueries in the
        // select list.
        {"SELECT TOP 5 'x' AS A, 3, [b c] FROM T WHERE C LIKE 'a%' ESCAPE '!' AND D = 1 ORDER BY 1",
         "SELECT TOP 5 'x' AS A, 3, [b c] FROM T WHERE C LIKE 'a%' ESCAPE '!' AND D = ?i ORDER BY 1 | i:1"},
        {"SELECT A FROM T WHERE D > DATEADD(day, 3, GETDATE()) AND F = 'True' AND G = 'false ' AND E = 4",
         "SELECT A FROM T WHERE D > DATEADD(day, 3, GETDATE()) AND F = 'True' AND G = 'false ' AND E = ?i | i:4"},
        {"SELECT (SELECT MAX(A) FROM T WHERE B = 1), ISNULL(MAX(C), 0) FROM T WHERE C = 2 GROUP BY A HAVING COUNT(*) > 2",
         "SELECT (SELECT MAX(A) FROM T WHERE B = 1), ISNULL(MAX(C), 0) FROM T WHERE C = ?i GROUP BY A HAVING COUNT(*) > 2"
         " | i:2"},
        {"SELECT A FROM T WHERE X = 99999999999999999999 AND Y = 5AND Z = 'z'",
         "SELECT A FROM T WHERE X = 99999999999999999999 AND Y = 5AND Z = ?t | t:z"},
        {"SELECT A FROM T WHERE B IN (SELECT C FROM U WHERE D = 'd')",
         "SELECT A FROM T WHERE B IN (SELECT C FROM U WHERE D = ?t) | t:d"},
        // Keywords in any case; names as long as a keyword and with its first letter stay names.
        {"select top 5 'x' as a, 3 from t where c Like 'a%' escape '!' and ESCAPO = 'e' and Tip = 2 order by 1",
         "select top 5 'x' as a, 3 from t where c Like 'a%' escape '!' and ESCAPO = ?t and Tip = ?i order by 1"
         " | t:e | i:2"},
        // Equal values of predicates share one parameter; assigned and inserted ones do not.
        {"SELECT A FROM T WHERE (B > N'x' or (B = N'x' and C > N'3')) AND D = 3 AND E = 3.0 ORDER BY B",
         "SELECT A FROM T WHERE (B > ?n or (B = ?=0; and C > ?n)) AND D = ?i AND E = ?d ORDER BY B"
         " | n:x | n:3 | i:3 | d:3.0"},
        {"UPDATE T SET A = 5, B = 'b' WHERE C = 5 AND D = 'b' AND E = 5",
         "UPDATE T SET A = ?i, B = ?t WHERE C = ?i AND D = ?t AND E = ?=2; | i:5 | t:b | i:5 | t:b"},
        {"INSERT INTO T (A, B) VALUES (1, 1)", "INSERT INTO T (A, B) VALUES (?i, ?i) | i:1 | i:1"},
        {"SELECT A FROM T JOIN U ON U.K = 2 WHERE T.K IN (SELECT K FROM V WHERE X = 2) AND Y = 2",
         "SELECT A FROM T JOIN U ON U.K = ?i WHERE T.K IN (SELECT K FROM V WHERE X = ?=0;) AND Y = ?=0; | i:2"},
        // Values are one only when they are the same value exactly: decimals digit for digit
        // (never as doubles), texts byte for byte and of the same kind, numbers of one type.
        {"SELECT ID FROM K WHERE AMOUNT = 123456789012345.1234 OR AMOUNT = 123456789012345.1235",
         "SELECT ID FROM K WHERE AMOUNT = ?d OR AMOUNT = ?d | d:123456789012345.1234 | d:123456789012345.1235"},
        {"SELECT ID FROM K WHERE V = 0.1 OR V = 0.10000000000000000001 OR V = .1 OR V = 00.1",
         "SELECT ID FROM K WHERE V = ?d OR V = ?d OR V = ?=0; OR V = ?=0; | d:0.1 | d:0.10000000000000000001"},
        {"SELECT ID FROM K WHERE V = 1.5 OR V = 1.50 OR V = 15e-1 OR V = 2 OR V = 2.0 OR V = 007 OR V = 7",
         "SELECT ID FROM K WHERE V = ?d OR V = ?d OR V = ?f OR V = ?i OR V = ?d OR V = ?i OR V = ?=5; | d:1.5 | d:1.50"
         " | f:15e-1 | i:2 | d:2.0 | i:007"},
        {"SELECT ID FROM K WHERE C = 'a' OR C = N'a' OR C = 'A' OR C = 'a '",
         "SELECT ID FROM K WHERE C = ?t OR C = ?n OR C = ?t OR C = ?t | t:a | n:a | t:A | t:a "},
        // No literal, comment or name is taken for a place: only the literal tokens are.
        {"SELECT 7340019000000 AS X, ID FROM Z WHERE ID = 1",
         "SELECT 7340019000000 AS X, ID FROM Z WHERE ID = ?i | i:1"},
        {"UPDATE Z SET I = 6, N = LTRIM('\x01=0;') WHERE ID = 1 /* ?t '?=0;' */",
         "UPDATE Z SET I = ?i, N = LTRIM('\x01=0;') WHERE ID = ?i /* ?t '?=0;' */ | i:6 | i:1"},
        {"SELECT [?i] FROM Z WHERE \"?=0;\" = '?t' AND ID = 3", "SELECT [?i] FROM Z WHERE \"?=0;\" = ?t AND ID = ?i | t:?t | i:3"},
    };
    for (const auto& c : cases) {
        auto s = statementShape(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(shown(*s), c.shape);
    }
}

TEST(Shape, StatementsThatRunAsTheyAre)
{
    std::string manyValues = "SELECT ID FROM K WHERE ID IN (1";
    for (size_t i = 2; i <= MaxShapePlaces + 1; ++i)
        manyValues += ", " + std::to_string(i);
    manyValues += ")";
    for (const std::string& text : {
             std::string("SELECT A FROM T"),                        // no values
             std::string("SELECT TOP 1 'x' FROM T ORDER BY 2"),     // none that may go
             std::string("SELECT A FROM T WHERE B = ? AND C = 1"),  // the caller's own parameters
             std::string("SELECT A FROM T WHERE B = @b AND C = 1"),  // variables
             std::string("SELECT A FROM T WHERE D <= {d '2004-03-07'} AND C = 1"),  // ODBC escapes
             std::string("SELECT A FROM T WHERE C = 1; SELECT 2"),  // batches
             std::string("CREATE TABLE T (A INT DEFAULT 0)"),       // not a query or a write
             std::string("sp_columns 'PRODUCT'"),
             std::string("EXEC sp_tableoption 'T', 'table lock on bulk load', 'on'"),
             std::string("SELECT A FROM T WHERE B = 'unterminated"),
             std::string("SELECT A FROM T WHERE Y = 0x1F AND Z = 'z'"),  // refused by the translator too
             manyValues,  // more places than a shape keeps
         })
        EXPECT_FALSE(statementShape(text)) << text.substr(0, 80);
    EXPECT_TRUE(statementShape(manyValues.substr(0, manyValues.rfind(',')) + ")"));
}

// The cost of a shape grows with the length of the text, not with its square: ten times
// the values cost about ten times as much (measured against the small statement in the
// same run; the bound is generous, the quadratic cost was a hundredfold).
TEST(Shape, CostIsLinearInTheText)
{
    auto inList = [](size_t n) {
        std::string text = "SELECT ID FROM K WHERE CODE = 'x' AND ID IN (";
        for (size_t i = 0; i < n; ++i)
            text += (i ? ", " : "") + std::to_string(1000000 + i * 7);
        return text + ")";
    };
    auto cost = [](const std::string& text) {
        auto best = std::chrono::nanoseconds::max();
        for (int round = 0; round < 5; ++round) {
            clearTranslationCache();
            auto start = std::chrono::steady_clock::now();
            auto s = statementShape(text);
            EXPECT_TRUE(s && shapeTranslation(*s, Target::SQLite) && shapeStatement(*s, Target::PostgreSQL));
            best = std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
        }
        return static_cast<double>(best.count());
    };
    std::string small = inList(MaxShapePlaces / 10), large = inList(MaxShapePlaces - 10);
    double ratio = cost(large) / cost(small);
    EXPECT_LT(ratio, 35.0) << "ten times the values cost " << ratio << " times as much";
}

TEST(Shape, TranslationWithTheValuesPutBackIsTheTranslationOfTheText)
{
    std::vector<std::string> texts = {
        "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = 'A''1' AND BUSINESSPARTNERID=7 ORDER BY PARTNUMBER",
        "SELECT A FROM T WHERE TEXTCOL = 5 AND 6 < OTHER AND N = -7 AND R = 2.5",
        "INSERT INTO PRODUCTPROPVALUE WITH(TABLOCKX, HOLDLOCK)  (PRODUCTID,PROPERTYID,VALUE) VALUES(1,2,N'blau 7')",
        "SELECT PROPERTYID FROM PROPERTYENUM WHERE PROPERTYID=3 AND VALUE='A4 12'",
        "UPDATE PRODUCT SET PROPERTYGROUPID =4 WHERE PRODUCTID=5",
        "SELECT TOP 3 A FROM T WHERE B = 'b' AND C > '2026-01-01'",
        "SELECT TOP 11 P.PRODUCTID, P.NAME FROM PRODUCT P WHERE (P.NAME > N'It''s 7' or (P.NAME = N'It''s 7' and "
        "P.PRODUCTID > N'42')) ORDER BY P.NAME ASC,P.PRODUCTID ASC",
        "SELECT A FROM T WHERE B = 2.5 AND (C = 2.5 OR D = -2.5)",
    };
    // Every statement of the corpus too.
    std::ifstream corpus(std::string(DIALECT_TEST_DATA) + "/statements.txt");
    for (std::string line; std::getline(corpus, line);)
        if (!line.empty() && line[0] != '#' && line[0] != '!')
            texts.push_back(line);
    int shaped = 0;
    for (const auto& text : texts) {
        auto s = statementShape(text);
        if (!s)
            continue;
        for (Target target : {Target::SQLite, Target::PostgreSQL}) {
            std::string direct;
            try {
                direct = translateStatement(text, target)->sql;
            } catch (const std::exception&) {
                EXPECT_FALSE(shapeStatement(*s, target)) << "a refused text has no shape translation: " << text;
                continue;
            }
            auto t = shapeStatement(*s, target);
            ASSERT_TRUE(t) << text;
            // Each parameter replaced by its value's literal, in the order the translation
            // says they come ("?N" on SQLite: value N; "$N" on PostgreSQL: place N).
            const std::string& sql = t->sql;
            std::string rebuilt;
            std::vector<bool> used(s->values.size());
            size_t from = 0, place = 0;
            char mark = target == Target::SQLite ? '?' : '$';
            for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, from)) {
                size_t end = sql.find_first_not_of("0123456789", at + 1);
                end = end == std::string::npos ? sql.size() : end;
                if (end == at + 1) {  // not a parameter
                    rebuilt += sql.substr(from, end - from);
                    from = end;
                    continue;
                }
                size_t n = std::stoul(sql.substr(at + 1, end - at - 1)) - 1;
                ASSERT_LT(place, t->order.size()) << text;
                size_t index = t->order[place++];
                if (target == Target::SQLite)
                    EXPECT_EQ(n, index) << text;
                else
                    EXPECT_EQ(n, place - 1) << text;
                used[index] = true;
                rebuilt += sql.substr(from, at - from) + literal(*s, index);
                from = end;
            }
            rebuilt += sql.substr(from);
            EXPECT_EQ(place, t->order.size()) << text;
            EXPECT_EQ(std::count(used.begin(), used.end(), true), static_cast<long>(s->values.size())) << text;
            EXPECT_EQ(rebuilt, direct) << text;
        }
        ++shaped;
    }
    EXPECT_GT(shaped, 100);
}
