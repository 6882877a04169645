// SQL Server's comparison rules on a raw SQLite handle: translated statements run with the
// collations and functions registered, and the results are what SQL Server gives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Error.h"

using namespace platform::ado::dialect;

namespace {

// Each test gets a new in-memory database with the SQL Server semantics registered and CURRENCY
// and ITEM created, and the table DDL goes through translate like every other statement.
class Semantics : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // Registered before any statement runs, so every translated statement, the CREATE TABLEs
        // included, finds the collations and functions.
        registerSqlServerSemantics(m_db);
        run("CREATE TABLE CURRENCY (CURRENCYCODE NCHAR(3) NOT NULL PRIMARY KEY, CURRENCYNAME NVARCHAR(50) NULL, "
            "HOMECURRENCY BIT NOT NULL DEFAULT (0), DECIMALS SMALLINT NULL, RATE FLOAT NULL)");
        run("CREATE TABLE ITEM (ITEMID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(100) NULL, "
            "CODE NVARCHAR(20) NULL, PRICE MONEY NULL, QUANTITYTO INT NULL, DATEUPDATED DATETIME NULL)");
    }
    void TearDown() override { sqlite3_close(m_db); }

    // Translates and runs a SQL Server statement; returns the rows as text, fields joined by "|".
    std::vector<std::string> run(const std::string& sqlServer)
    {
        // One SQL Server statement can translate to several SQLite statements; the loop prepares
        // them one at a time, and tail moves past each.
        std::string sql = translate(sqlServer);
        std::vector<std::string> rows;
        const char* tail = sql.c_str();
        while (tail && *tail) {
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(m_db, tail, -1, &st, &tail);
            if (rc != SQLITE_OK)
                throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
            // A remainder of only blanks or comments prepares to a null statement, which ends the
            // loop.
            if (!st)
                break;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    if (i)
                        row += "|";
                    // SQL NULL comes back as a null pointer and is shown as the text NULL, so the
                    // expected rows cannot tell it from the string 'NULL'.
                    auto* t = sqlite3_column_text(st, i);
                    row += t ? reinterpret_cast<const char*>(t) : "NULL";
                }
                rows.push_back(row);
            }
            // The statement is finalized before any throw. A failed step, such as a duplicate key,
            // throws std::runtime_error, which is what the EXPECT_THROW checks rely on.
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        }
        return rows;
    }
    // Runs SQLite SQL as it is.
    std::vector<std::string> raw(const std::string& sql)
    {
        std::vector<std::string> rows;
        // This bypasses translate. The lambda captures nothing, so it converts to the C callback,
        // and rows reach the vector through the void pointer.
        sqlite3_exec(
            m_db, sql.c_str(),
            [](void* p, int n, char** v, char**) {
                std::string row;
                for (int i = 0; i < n; ++i)
                {
                    if (i)
                        row += '|';
                    row += v[i] ? v[i] : "NULL";
                }
                static_cast<std::vector<std::string>*>(p)->push_back(row);
                // Returning zero tells sqlite3_exec to go on with the next row.
                return 0;
            },
            &rows, nullptr);
        return rows;
    }
    std::string one(const std::string& sqlServer)
    {
        auto rows = run(sqlServer);
        // Anything but a single row becomes "rows: N", so a wrong count shows in the failure
        // message instead of reading past the vector.
        return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
    }

    sqlite3* m_db = nullptr;
};

using Rows = std::vector<std::string>;

TEST_F(Semantics, TextComparesCaseInsensitivelyForAllLettersAndIgnoresTrailingBlanks)
{
    // The two names differ only by the accent on the first letter.
    run("INSERT CURRENCY (CURRENCYCODE, CURRENCYNAME) VALUES (N'EUR', N'Äpfel')");
    run("INSERT CURRENCY (CURRENCYCODE, CURRENCYNAME) VALUES (N'usd', N'apfel')");
    // The trailing blank in the literal and the case difference both have to be ignored.
    EXPECT_EQ(one("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = N'eur '"), "EUR");
    // Case folding has to cover non-ASCII letters: äPFEL matches Äpfel.
    EXPECT_EQ(one("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYNAME = N'äPFEL'"), "EUR");
    // The stored text keeps its own case; only the comparison ignores it.
    EXPECT_EQ(one("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = 'USD'"), "usd");
    EXPECT_EQ(one("SELECT COUNT(*) FROM CURRENCY WHERE CURRENCYNAME <> ''"), "2");
    // Accents still count, as in the default collation.
    EXPECT_EQ(one("SELECT COUNT(*) FROM CURRENCY WHERE CURRENCYNAME = N'apfel'"), "1");
    // The key is unique whatever the case or trailing blanks.
    EXPECT_THROW(run("INSERT CURRENCY (CURRENCYCODE) VALUES (N'eur')"), std::runtime_error);
    // 'Usd ' collides with the stored 'usd' through both case and trailing blank.
    EXPECT_THROW(run("INSERT CURRENCY (CURRENCYCODE) VALUES (N'Usd ')"), std::runtime_error);
}

TEST_F(Semantics, OrderGroupAndDistinctFollowTheCollationAndNullsSortLowest)
{
    for (const char* name : {"N'beta'", "N'Alpha'", "NULL", "N'alpha  '", "N'Ärger'", "N'Zulu'", "N'BETA'"})
        run(std::string("INSERT ITEM (NAME) VALUES (") + name + ")");
    // NULL sorts first, Ärger falls between alpha and beta, and ties by collation (Alpha and
    // 'alpha  ', beta and BETA) are broken by ITEMID.
    EXPECT_EQ(run("SELECT NAME FROM ITEM ORDER BY NAME, ITEMID"),
              (Rows{"NULL", "Alpha", "alpha  ", "Ärger", "beta", "BETA", "Zulu"}));
    // Only NAME is descending, so the tied pairs keep their ITEMID order and NULL comes last.
    EXPECT_EQ(run("SELECT NAME FROM ITEM ORDER BY NAME DESC, ITEMID"),
              (Rows{"Zulu", "beta", "BETA", "Ärger", "Alpha", "alpha  ", "NULL"}));
    // The values alpha, Ärger, beta and Zulu are distinct under the collation; NULL is not
    // counted, so the count is 4.
    EXPECT_EQ(one("SELECT COUNT(DISTINCT NAME) As CNT FROM ITEM"), "4");
    // The groups in order are NULL, alpha, Ärger, beta and Zulu, with sizes 1, 2, 1, 2 and 1.
    EXPECT_EQ(run("SELECT COUNT(*) FROM ITEM GROUP BY NAME ORDER BY NAME"), (Rows{"1", "2", "1", "2", "1"}));
    EXPECT_EQ(one("SELECT MAX(NAME) FROM ITEM"), "Zulu");
    // A comparison with NULL is never true, so no row matches.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEM WHERE NAME = NULL"), "0");
    // 'alpha  ' equals 'alpha' and is excluded, which leaves Ärger, beta, BETA and Zulu.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEM WHERE NAME > N'alpha'"), "4");
}

TEST_F(Semantics, LikeHasSqlServerPatterns)
{
    // The cases cover bracket classes, a negated class, a literal % and _ in brackets, an unclosed
    // [ taken literally, an empty [] matching nothing, and trailing blanks ignored on either side.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Bolt 10%", "%10[%]", true},      {"Bolt 10x", "%10[%]", false},
        {"a_b", "a[_]b", true},            {"axb", "a[_]b", false},
        {"axb", "a_b", true},              {"[x]", "[[]x]", true},
        {"b-7", "[a-c]-7", true},          {"B-7", "[a-c]-7", true},
        {"d-7", "[a-c]-7", false},         {"d-7", "[^a-c]-7", true},
        {"ä", "[a-c]", true},              {"ÄRGER", "är%", true},
        {"arger", "är%", false},           {"EUR ", "eur", true},
        {"EUR", "EUR ", true},             {"a ", "a_", true},
        {"x1y", "x[0-9]y", true},          {"xay", "x[0-9]y", false},
        {"abc", "%", true},                {"", "%", true},
        {"abc", "a%c%", true},             {"abcbc", "%bc", true},
        {"ab", "[ab", false},              {"[ab", "[ab", true},
        {"a]", "a]", true},                {"x", "[]", false},
    };
    run("CREATE TABLE L (T NVARCHAR(50), P NVARCHAR(50))");
    for (const auto& c : cases) {
        run(std::string("DELETE L"));
        run(std::string("INSERT L VALUES (N'") + c.text + "', N'" + c.pattern + "')");
        // Every case is checked twice, once with the pattern from column P and once as a literal,
        // and the two must agree.
        EXPECT_EQ(one("SELECT COUNT(*) FROM L WHERE T LIKE P"), c.match ? "1" : "0") << c.text << " LIKE " << c.pattern;
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM L WHERE T LIKE N'") + c.pattern + "'"), c.match ? "1" : "0")
            << c.text << " LIKE " << c.pattern;
    }
    run("DELETE L");
    run("INSERT L VALUES (N'100%', NULL)");
    // The escape character makes the next % literal.
    EXPECT_EQ(one("SELECT COUNT(*) FROM L WHERE T LIKE N'100!%' ESCAPE '!'"), "1");
    // An escaped ordinary character matches itself.
    EXPECT_EQ(one("SELECT COUNT(*) FROM L WHERE T LIKE N'1!00%' ESCAPE '!'"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM L WHERE T NOT LIKE N'2%'"), "1");
    // P is NULL here, so LIKE P is unknown and matches nothing.
    EXPECT_EQ(one("SELECT COUNT(*) FROM L WHERE T LIKE P"), "0");
}

TEST_F(Semantics, ImplicitConversionsBetweenTextAndNumbers)
{
    run("INSERT ITEM (CODE, PRICE, QUANTITYTO) VALUES (N'03', 25, 10)");
    run("INSERT ITEM (CODE, PRICE, QUANTITYTO) VALUES (N'12', 7.5, 20)");
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE CODE = 3"), "03");
    // The comparison must be numeric: as text '12' > '5' would be false.
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE CODE > 5"), "12");
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE ITEMID = '2'"), "12");
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE QUANTITYTO = 10.000000"), "03");
    // The text is converted to a number, so 7.5 < 25; compared as text, '7.5' would sort after
    // '25'.
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE PRICE < N'25'"), "12");
    EXPECT_EQ(one("SELECT CODE FROM ITEM WHERE PRICE = N'7.5'"), "12");
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEM WHERE CODE = N'3'"), "0");  // text with text stays text
}

TEST_F(Semantics, BitColumnsStoreZeroOrOne)
{
    // Any nonzero value is stored as 1, and an omitted bit takes its default of 0.
    run("INSERT CURRENCY (CURRENCYCODE, HOMECURRENCY) VALUES (N'EUR', -1)");
    run("INSERT CURRENCY (CURRENCYCODE, HOMECURRENCY) VALUES (N'USD', 'True')");
    run("INSERT CURRENCY (CURRENCYCODE) VALUES (N'CHF')");
    EXPECT_EQ(run("SELECT CURRENCYCODE, HOMECURRENCY FROM CURRENCY ORDER BY CURRENCYCODE"),
              (Rows{"CHF|0", "EUR|1", "USD|1"}));
    run("UPDATE CURRENCY SET HOMECURRENCY = -1 WHERE CURRENCYCODE = N'CHF'");
    // 'usd' finds USD through the collation.
    run("UPDATE CURRENCY SET HOMECURRENCY = 0 WHERE CURRENCYCODE = N'usd'");
    EXPECT_EQ(run("SELECT CURRENCYCODE FROM CURRENCY WHERE HOMECURRENCY=1 ORDER BY CURRENCYCODE"), (Rows{"CHF", "EUR"}));
    // Edge values of a bit sort column come as the texts True and False.
    EXPECT_EQ(run("SELECT CURRENCYCODE FROM CURRENCY WHERE HOMECURRENCY > N'False' ORDER BY CURRENCYCODE"),
              (Rows{"CHF", "EUR"}));
    EXPECT_EQ(run("SELECT CURRENCYCODE FROM CURRENCY WHERE HOMECURRENCY = N'true' ORDER BY CURRENCYCODE"), (Rows{"CHF", "EUR"}));
    run("UPDATE CURRENCY SET CURRENCYNAME = N'True' WHERE CURRENCYCODE = N'USD'");
    // A text column holding 'True' is compared as text under the collation, not turned into a bit.
    EXPECT_EQ(run("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYNAME = N'TRUE'"), (Rows{"USD"}));
    // A text that is neither a number nor True or False cannot become a bit, and the update fails.
    EXPECT_THROW(run("UPDATE CURRENCY SET HOMECURRENCY = 'maybe'"), std::runtime_error);
}

TEST_F(Semantics, DateColumnsStoreOneFormAndCompareWithEveryAcceptedForm)
{
    // Slashed dates are month/day/year; dotted ones such as '7.3.2005' are day.month.year; {ts
    // ...} is the ODBC timestamp escape.
    run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'a', '3/7/2004')");
    run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'b', {ts '2004-03-07 09:05:01'})");
    run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'c', '20041231 23:59:59')");
    run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'd', '7.3.2005')");
    run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'e', NULL)");
    // Every accepted form is stored as 'yyyy-mm-dd hh:mm:ss', and a descending sort puts NULL
    // last.
    EXPECT_EQ(run("SELECT NAME, DATEUPDATED FROM ITEM ORDER BY DATEUPDATED DESC"),
              (Rows{"d|2005-03-07 00:00:00", "c|2004-12-31 23:59:59", "b|2004-03-07 09:05:01",
                    "a|2004-03-07 00:00:00", "e|NULL"}));
    // A date without a time means midnight, so b at 09:05:01 is already later than the bound.
    EXPECT_EQ(run("SELECT NAME FROM ITEM WHERE DATEUPDATED <= '3/7/2004' ORDER BY NAME"), (Rows{"a"}));
    EXPECT_EQ(run("SELECT NAME FROM ITEM WHERE DATEUPDATED > N'20040307 09:05:00' ORDER BY NAME"),
              (Rows{"b", "c", "d"}));
    EXPECT_EQ(run("SELECT NAME FROM ITEM WHERE DATEUPDATED = {d '2004-03-07'}"), (Rows{"a"}));
    // The ISO form with T and the 12-hour PM form bound the range, which takes in b and c.
    EXPECT_EQ(run("SELECT NAME FROM ITEM WHERE DATEUPDATED BETWEEN '2004-03-07T09:00' AND '12/31/2004 11:59:59 PM' ORDER BY NAME"),
              (Rows{"b", "c"}));
    run("UPDATE ITEM SET DATEUPDATED = '1/2/2006' WHERE NAME = N'e'");
    EXPECT_EQ(one("SELECT DATEUPDATED FROM ITEM WHERE NAME = N'e'"), "2006-01-02 00:00:00");
    // With month first, 31/12/2004 has month 31 and is refused.
    EXPECT_THROW(run("INSERT ITEM (NAME, DATEUPDATED) VALUES (N'f', '31/12/2004')"), std::runtime_error);
    std::string now = one("SELECT GETDATE()");
    // GETDATE changes from run to run, so only its shape is checked.
    EXPECT_EQ(now.size() >= 19 && now[4] == '-' && now[10] == ' ', true) << now;
}

TEST_F(Semantics, IdentityColumnsAndSpColumns)
{
    run("INSERT ITEM (NAME) VALUES (N'x')");
    run("INSERT ITEM (NAME) VALUES (N'y')");
    // The identity column starts at 1 and steps by 1.
    EXPECT_EQ(run("SELECT ITEMID FROM ITEM ORDER BY ITEMID"), (Rows{"1", "2"}));
    // The translation of sp_columns is wrapped as a subquery in raw SQLite to pick named columns;
    // an nvarchar length is twice its character count, for example 100 becomes 200.
    EXPECT_EQ(raw("SELECT COLUMN_NAME, TYPE_NAME, PRECISION, LENGTH, NULLABLE, ORDINAL_POSITION FROM (" +
                  translate("sp_columns 'ITEM'") + ")"),
              (Rows{"ITEMID|int identity|10|4|0|1", "NAME|nvarchar|100|200|1|2", "CODE|nvarchar|20|40|1|3",
                    "PRICE|money|19|21|1|4", "QUANTITYTO|int|10|4|1|5", "DATEUPDATED|datetime|23|16|1|6"}));
    EXPECT_EQ(run("sp_columns 'CURRENCY'").size(), 5u);
    EXPECT_EQ(run("sp_columns 'CURRENCY'")[0], "main|dbo|CURRENCY|CURRENCYCODE|-8|nchar|3|6|NULL|NULL|0|NULL|NULL|-8|NULL|6|1|NO|39");
    // An unknown table gives no rows rather than an error.
    EXPECT_TRUE(run("sp_columns 'NOSUCHTABLE'").empty());
}

TEST_F(Semantics, TextFunctionsCoverAllLetters)
{
    // ß upper-cases to SS, and LEN ignores trailing blanks, so an all-blank string has length 0.
    EXPECT_EQ(one("SELECT UPPER(N'straße äö'), LOWER(N'ÄÖ'), LEN(N'ab  '), LEN(N'  ')"), "STRASSE ÄÖ|äö|2|0");
}

TEST_F(Semantics, PagingStatementsRunAsTheToolkitBuildsThem)
{
    run("CREATE TABLE PRODUCT (PRODUCTID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NULL, PRICE MONEY NULL, ACTIVE BIT)");
    int id = 100;
    // The ids run from 101 to 108, and ACTIVE = -1 is stored as 1, so every row passes the
    // P.ACTIVE = 1 filter.
    for (const char* row : {"N'Axe', 40", "N'bolt', 25", "N'Bolt', 30", "NULL, 5", "N'Bolt', NULL", "N'Chisel', 12",
                            "N'axe', 40", "N'Drill', 99"})
        run("INSERT PRODUCT VALUES (" + std::to_string(++id) + ", " + row + ", -1)");
    // First page, next page after (Bolt, 25, 102) and a jump, as the page toolkit writes them.
    EXPECT_EQ(run("SELECT TOP 3 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC"),
              (Rows{"104|NULL|5", "101|Axe|40", "107|axe|40"}));
    // In the Bolt group, PRICE DESC puts NULL after 25, so the "is null" branch brings in 105.
    // Price and id are compared with texts through implicit conversion.
    EXPECT_EQ(run("SELECT TOP 3 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) AND (P.NAME > N'Bolt' or (P.NAME = N'Bolt' and ((P.PRICE < N'25' or P.PRICE is null) or (P.PRICE = N'25' and P.PRODUCTID > N'102')))) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC"),
              (Rows{"105|Bolt|NULL", "106|Chisel|12", "108|Drill|99"}));
    // The inner query takes 104, 101, 107 and 103 in forward order (Bolt 30 comes before bolt 25
    // under PRICE DESC); the reversed outer TOP 2 keeps the last two.
    EXPECT_EQ(run("SELECT TOP  2 * FROM (SELECT TOP 4 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC) as OUTPUT  ORDER BY NAME DESC,PRICE ASC,PRODUCTID DESC"),
              (Rows{"103|Bolt|30", "107|axe|40"}));
    // The price > 20 branch gives 101 and 107, the < 20 branch gives 104 and 106, and the outer
    // ORDER BY merges them with NULL first.
    EXPECT_EQ(run("(SELECT TOP 2 P.PRODUCTID, P.NAME FROM PRODUCT P WHERE (  P.PRICE > 20) ORDER BY P.NAME ASC,P.PRODUCTID ASC) UNION (SELECT TOP 2 P.PRODUCTID, P.NAME FROM PRODUCT P WHERE (  P.PRICE < 20) ORDER BY P.NAME ASC,P.PRODUCTID ASC) ORDER BY P.NAME ASC,P.PRODUCTID ASC"),
              (Rows{"104|NULL", "101|Axe", "107|axe", "106|Chisel"}));
}

}  // namespace
