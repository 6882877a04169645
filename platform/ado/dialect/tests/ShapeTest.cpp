// Statement shapes: which literals become parameters, which stay, and that the shape's
// translation with the values put back is exactly the translation of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Shape.h"

using namespace platform::ado::dialect;

namespace {

// The key with its markers shown as <t>, <i>, <r> and <=N;> (the place of value N); the
// values as kind:text.
std::string shown(const Shape& s)
{
    std::string out;
    for (size_t i = 0; i < s.key.size(); ++i) {
        if (s.key[i] == '\x01' && i + 1 < s.key.size() && s.key[i + 1] == '=') {
            size_t end = s.key.find(';', i);
            out += "<" + s.key.substr(i + 1, end - i) + ">";
            i = end;
        } else if (s.key[i] == '\x01' && i + 1 < s.key.size()) {
            out += "<" + std::string(1, s.key[++i]) + ">";
        } else {
            out += s.key[i];
        }
    }
    for (const auto& v : s.values) {
        switch (v.kind) {
        case ShapeValue::Kind::Text: out += " | t:" + v.text; break;
        case ShapeValue::Kind::Integer: out += " | i:" + std::to_string(v.integer); break;
        default: {
            std::ostringstream r;
            r << v.real;
            out += " | r:" + r.str();
        }
        }
    }
    return out;
}

// The SQL the translator writes for the value.
std::string literal(const ShapeValue& v, const std::string& source)
{
    if (v.kind != ShapeValue::Kind::Text)
        return source;
    std::string out = "'";
    for (char c : v.text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

TEST(Shape, ValuesBecomeParametersWhereTheyArePlainValues)
{
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = 'A''1' AND BUSINESSPARTNERID=7",
         "SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = <t> AND BUSINESSPARTNERID=<i> | t:A'1 | i:7"},
        {"SELECT A FROM T WHERE B = N'x' AND C = 1.5 AND D < 2e3 AND E = -4",
         "SELECT A FROM T WHERE B = N<t> AND C = <r> AND D < <r> AND E = -<i> | t:x | r:1.5 | r:2000 | i:4"},
        {"INSERT INTO T WITH(TABLOCKX, HOLDLOCK)  (A,B) VALUES(1,'x')",
         "INSERT INTO T WITH(TABLOCKX, HOLDLOCK)  (A,B) VALUES(<i>,<t>) | i:1 | t:x"},
        {"UPDATE T SET A = 5 WHERE B IN (1, 'two') AND (C = 3 OR D BETWEEN 4 AND 5)",
         "UPDATE T SET A = <i> WHERE B IN (<i>, <t>) AND (C = <i> OR D BETWEEN <i> AND <i>) | i:5 | i:1 | t:two | i:3 | "
         "i:4 | i:5"},
        {"DELETE FROM T WHERE A = 'it''s' -- a note 'x' 9\n", "DELETE FROM T WHERE A = <t> -- a note 'x' 9\n | t:it's"},
        // Kept: select list (column names), TOP, LIKE and ESCAPE, function arguments, bit texts,
        // ORDER BY and GROUP BY, numbers beyond 64 bits, subqueries in the select list.
        {"SELECT TOP 5 'x' AS A, 3, [b c] FROM T WHERE C LIKE 'a%' ESCAPE '!' AND D = 1 ORDER BY 1",
         "SELECT TOP 5 'x' AS A, 3, [b c] FROM T WHERE C LIKE 'a%' ESCAPE '!' AND D = <i> ORDER BY 1 | i:1"},
        {"SELECT A FROM T WHERE D > DATEADD(day, 3, GETDATE()) AND F = 'True' AND G = 'false ' AND E = 4",
         "SELECT A FROM T WHERE D > DATEADD(day, 3, GETDATE()) AND F = 'True' AND G = 'false ' AND E = <i> | i:4"},
        {"SELECT (SELECT MAX(A) FROM T WHERE B = 1), ISNULL(MAX(C), 0) FROM T WHERE C = 2 GROUP BY A HAVING COUNT(*) > 2",
         "SELECT (SELECT MAX(A) FROM T WHERE B = 1), ISNULL(MAX(C), 0) FROM T WHERE C = <i> GROUP BY A HAVING COUNT(*) > 2"
         " | i:2"},
        {"SELECT A FROM T WHERE X = 99999999999999999999 AND Y = 0x1F AND Z = 'z'",
         "SELECT A FROM T WHERE X = 99999999999999999999 AND Y = 0x1F AND Z = <t> | t:z"},
        {"SELECT A FROM T WHERE B IN (SELECT C FROM U WHERE D = 'd')",
         "SELECT A FROM T WHERE B IN (SELECT C FROM U WHERE D = <t>) | t:d"},
        // Keywords in any case; names as long as a keyword and with its first letter stay names.
        {"select top 5 'x' as a, 3 from t where c Like 'a%' escape '!' and ESCAPO = 'e' and Tip = 2 order by 1",
         "select top 5 'x' as a, 3 from t where c Like 'a%' escape '!' and ESCAPO = <t> and Tip = <i> order by 1"
         " | t:e | i:2"},
        // Equal values of predicates share one parameter; assigned and inserted ones do not.
        {"SELECT A FROM T WHERE (B > N'x' or (B = N'x' and C > N'3')) AND D = 3 AND E = 3.0 ORDER BY B",
         "SELECT A FROM T WHERE (B > N<t> or (B = N<=0;> and C > N<t>)) AND D = <i> AND E = <r> ORDER BY B"
         " | t:x | t:3 | i:3 | r:3"},
        {"UPDATE T SET A = 5, B = 'b' WHERE C = 5 AND D = 'b' AND E = 5",
         "UPDATE T SET A = <i>, B = <t> WHERE C = <i> AND D = <t> AND E = <=2;> | i:5 | t:b | i:5 | t:b"},
        {"INSERT INTO T (A, B) VALUES (1, 1)", "INSERT INTO T (A, B) VALUES (<i>, <i>) | i:1 | i:1"},
        {"SELECT A FROM T JOIN U ON U.K = 2 WHERE T.K IN (SELECT K FROM V WHERE X = 2) AND Y = 2",
         "SELECT A FROM T JOIN U ON U.K = <i> WHERE T.K IN (SELECT K FROM V WHERE X = <=0;>) AND Y = <=0;> | i:2"},
    };
    for (const auto& c : cases) {
        auto s = statementShape(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(shown(*s), c.shape);
    }
}

TEST(Shape, StatementsThatRunAsTheyAre)
{
    for (const char* text : {
             "SELECT A FROM T",                                    // no values
             "SELECT TOP 1 'x' FROM T ORDER BY 2",                 // none that may go
             "SELECT A FROM T WHERE B = ? AND C = 1",              // the caller's own parameters
             "SELECT A FROM T WHERE B = @b AND C = 1",             // variables
             "SELECT A FROM T WHERE D <= {d '2004-03-07'} AND C = 1",  // ODBC escapes
             "SELECT A FROM T WHERE C = 1; SELECT 2",              // batches
             "CREATE TABLE T (A INT DEFAULT 0)",                   // not a query or a write
             "sp_columns 'PRODUCT'",
             "EXEC sp_tableoption 'T', 'table lock on bulk load', 'on'",
             "SELECT A FROM T WHERE B = 'unterminated",
         })
        EXPECT_FALSE(statementShape(text)) << text;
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
        std::string direct;
        try {
            direct = translate(text);
        } catch (const std::exception&) {
            EXPECT_FALSE(shapeTranslation(*s)) << "a refused text has no shape translation: " << text;
            continue;
        }
        auto sql = shapeTranslation(*s);
        ASSERT_TRUE(sql) << text;
        // Put the values back in order; numbers as the text wrote them.
        std::string rebuilt;
        size_t value = 0, from = 0;
        std::vector<std::string> sources;
        {
            // The numbers' texts in order, read from the text alongside the shape.
            size_t t = 0;
            for (size_t k = 0; k < s->key.size(); ++k) {
                if (s->key[k] != '\x01') {
                    ++t;
                    continue;
                }
                char kind = s->key[++k];
                if (kind == '=') {
                    // Another place of an earlier value: skip its literal in the text.
                    k = s->key.find(';', k);
                    size_t end = t + 1;
                    if (text[t] == '\'') {
                        while (end < text.size() && !(text[end] == '\'' && (end + 1 >= text.size() || text[end + 1] != '\'')))
                            end += text[end] == '\'' ? 2 : 1;
                        ++end;
                    } else {
                        end = text.find_first_not_of("0123456789.eE+-", t);
                        end = end == std::string::npos ? text.size() : end;
                    }
                    t = end;
                } else if (kind == 't') {
                    // Skip the quoted literal in the text.
                    size_t end = t + 1;
                    while (end < text.size()) {
                        if (text[end] == '\'' && end + 1 < text.size() && text[end + 1] == '\'')
                            end += 2;
                        else if (text[end] == '\'')
                            break;
                        else
                            ++end;
                    }
                    sources.emplace_back();
                    t = end + 1;
                } else {
                    size_t end = text.find_first_not_of("0123456789.eE+-", t);
                    end = end == std::string::npos ? text.size() : end;
                    sources.push_back(text.substr(t, end - t));
                    t = end;
                }
            }
        }
        // "?" takes the next value, "?N" value N (equal values sharing a parameter).
        std::vector<bool> used(s->values.size());
        for (size_t at = sql->find('?'); at != std::string::npos; at = sql->find('?', at + 1)) {
            size_t end = sql->find_first_not_of("0123456789", at + 1);
            end = end == std::string::npos ? sql->size() : end;
            size_t index = end > at + 1 ? std::stoul(sql->substr(at + 1, end - at - 1)) - 1 : value++;
            ASSERT_LT(index, s->values.size()) << text;
            used[index] = true;
            rebuilt += sql->substr(from, at - from) + literal(s->values[index], sources[index]);
            from = end;
        }
        rebuilt += sql->substr(from);
        EXPECT_EQ(std::count(used.begin(), used.end(), true), static_cast<long>(s->values.size())) << text;
        EXPECT_EQ(rebuilt, direct) << text;
        ++shaped;
    }
    EXPECT_GT(shaped, 100);
}
