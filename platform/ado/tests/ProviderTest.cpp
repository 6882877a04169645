// The database layer on every provider: the same SQL Server texts through SQLite and
// through a private PostgreSQL cluster, with SQL Server's comparison rules, NULL
// ordering, statement recovery inside transactions, identity read-back, GetRows and
// disconnected recordsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace platform::ado;
using adotest::raisedNumber;

namespace {

// Each test runs once per provider named in the instantiation at the end. SetUp gives every test a
// fresh database with the three PRODUCT rows, so tests can rely on PRODUCTID 1, 2 and 3 for Bolt,
// nut and Washer.
class ProviderTest : public ::testing::TestWithParam<std::string> {
protected:
    // PostgreSQL drops and recreates the public schema so no table from an earlier test survives,
    // while SQLite gets a new database file in a new temporary directory. Either way the
    // connection string stays in m_connection so tests can open a second connection to the same
    // database.
    void SetUp() override
    {
        if (GetParam() == "PostgreSQL") {
            std::string why;
            m_cluster = adotest::PostgresCluster::instance(why);
            // Without a cluster, why holds the reason that is passed on with the unavailable
            // report.
            if (!m_cluster)
                PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
            ASSERT_TRUE(m_cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
            m_connection = m_cluster->connectionString();
        } else {
            // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a
            // writable std::string copied into m_dir only after the call succeeds.
            std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-provider-XXXXXX").string();
            ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
            m_dir = tmpl;
            m_connection = "Provider=SQLite;Data Source=" + m_dir + "/test.db;Create=True";
        }
        m_cn = Connection::create();
        m_cn->Open(m_connection);
        // The table is written in SQL Server's dialect on both providers. The twenty-character
        // NAME and its UNIQUE constraint are what the overflow and letter-case tests rely on.
        m_cn->Execute("CREATE TABLE PRODUCT (PRODUCTID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(20) NOT NULL UNIQUE, "
                      "PRICE MONEY, ACTIVE BIT DEFAULT 1, CREATED DATETIME, NOTE NTEXT)");
        // Inserted in this order, the rows get identities 1, 2 and 3; the third statement leaves
        // out INTO, as SQL Server allows.
        m_cn->Execute("INSERT INTO PRODUCT (NAME, PRICE, NOTE) VALUES (N'Bolt', 1.5, 'b')");
        m_cn->Execute("INSERT INTO PRODUCT (NAME, PRICE, NOTE) VALUES (N'nut', 0.25, NULL)");
        m_cn->Execute("INSERT PRODUCT (NAME, PRICE, NOTE) VALUES (N'Washer', NULL, 'w')");
    }

    // The connection is closed only if still open, because a test may have closed it itself. The
    // pool is cleared so no pooled connection carries over to the next test, and a directory is
    // removed only when SetUp made one.
    void TearDown() override
    {
        if (m_cn && m_cn->State() == adStateOpen)
            m_cn->Close();
        m_cn.reset();
        ConnectionPool::clear();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    // Opens a client-side static recordset on the shared connection, read-only unless a test asks
    // for an updatable lock.
    std::shared_ptr<Recordset> query(const std::string& sql, LockTypeEnum lock = adLockReadOnly)
    {
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant(sql), Variant(m_cn), adOpenStatic, lock, adCmdText);
        return rs;
    }

    // Collects one column of every row as text, with NULL written as "NULL" so missing values
    // compare as strings. A test passes "name" for the NAME column, so this lookup is expected to
    // ignore letter case.
    std::vector<std::string> column(const std::string& sql, const char* name)
    {
        std::vector<std::string> out;
        auto rs = query(sql);
        for (; !rs->AtEOF(); rs->MoveNext()) {
            const Variant& v = rs->GetFields()->Item(std::string_view(name))->Value();
            out.push_back(v.isNull() ? "NULL" : CStr(v));
        }
        return out;
    }

    // Set only for PostgreSQL.
    adotest::PostgresCluster* m_cluster = nullptr;
    // Stays empty for PostgreSQL, which tells TearDown there is no directory to remove.
    std::string m_dir;
    std::string m_connection;
    std::shared_ptr<Connection> m_cn;
};

// 'BOLT' finds Bolt and LIKE 'N%' finds nut, so text compares without letter case. The bracketed
// name, dbo. prefix and NOLOCK hint must all be accepted, and ORDER BY must give Bolt, nut, Washer
// regardless of case.
TEST_P(ProviderTest, TextComparesWithoutLetterCase)
{
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME = 'BOLT'", "NAME"), std::vector<std::string>{"Bolt"});
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME LIKE 'N%'", "name"), std::vector<std::string>{"nut"});
    EXPECT_EQ(column("SELECT [NAME] FROM dbo.PRODUCT WITH (NOLOCK) ORDER BY NAME", "NAME"),
              (std::vector<std::string>{"Bolt", "nut", "Washer"}));
    // The unique index sees "BOLT" as the row it already holds.
    EXPECT_EQ(raisedNumber([&] { m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('BOLT')"); }),
              hr::IntegrityViolation);
}

// Trailing blanks are ignored by = and <: 'NUT ' acts as 'NUT', so only Bolt is below it. In
// DISTINCT, 'BOLT' and 'bolt ' are one value, and with 'Nut' that makes 2. The accented name
// matches nothing, and LIKE's _ still stands for one character, so '%A_H%' finds the 'ash' in
// Washer.
TEST_P(ProviderTest, TextIgnoresTrailingBlanksButNotAccentsAndLikeStillMatches)
{
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME = 'bolt   '", "NAME"), std::vector<std::string>{"Bolt"});
    EXPECT_TRUE(column("SELECT NAME FROM PRODUCT WHERE NAME = N'B\u00f6lt'", "NAME").empty());
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME < 'NUT ' ORDER BY NAME", "NAME"),
              std::vector<std::string>{"Bolt"});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT NAME) AS N FROM PRODUCT WHERE NAME IN ('BOLT', 'bolt ', 'Nut')", "N"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME LIKE '%A_H%'", "NAME"), std::vector<std::string>{"Washer"});
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME NOT LIKE 'b%' ORDER BY NAME", "NAME"),
              (std::vector<std::string>{"nut", "Washer"}));
    EXPECT_EQ(raisedNumber([&] { m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('nut  ')"); }),
              hr::IntegrityViolation);
}

// Text compared with a number is read as a number, so '03' equals 3 and only '12' exceeds 5. Text
// or a {d} escape compared with a date is read as midnight of that day, so the 00:00 row is <=
// '3/7/2004' and only the next day's noon row is after it.
TEST_P(ProviderTest, TextAndDatesCompareWithNumbersAsSqlServerConvertsThem)
{
    m_cn->Execute("CREATE TABLE CODES (CODE NVARCHAR(10), VALIDFROM DATETIME)");
    m_cn->Execute("INSERT INTO CODES (CODE, VALIDFROM) VALUES ('03', '2004-03-07 00:00:00')");
    m_cn->Execute("INSERT INTO CODES (CODE, VALIDFROM) VALUES ('12', '2004-03-08 12:00:00')");
    EXPECT_EQ(column("SELECT CODE FROM CODES WHERE CODE = 3", "CODE"), std::vector<std::string>{"03"});
    EXPECT_EQ(column("SELECT CODE FROM CODES WHERE CODE > 5", "CODE"), std::vector<std::string>{"12"});
    EXPECT_EQ(column("SELECT CODE FROM CODES WHERE VALIDFROM <= '3/7/2004'", "CODE"), std::vector<std::string>{"03"});
    EXPECT_EQ(column("SELECT CODE FROM CODES WHERE VALIDFROM > {d '2004-03-07'}", "CODE"),
              std::vector<std::string>{"12"});
    // 1900 to 2004 is 104 years with 25 leap days, giving 37985 days to 2004-01-01. Add 31 + 29 +
    // 6 days and that is 38051, which is 2004-03-07, the first row's date.
    if (GetParam() == "PostgreSQL") {
        // Days since 1900-01-01, as SQL Server reads a number compared with a date.
        EXPECT_EQ(column("SELECT CODE FROM CODES WHERE VALIDFROM = 38051", "CODE"), std::vector<std::string>{"03"});
    }
}

TEST_P(ProviderTest, AValueTooLongForItsColumnIsRefusedAsSqlServerRefusesIt)
{
    // Through a recordset on both providers; in plain SQL the database refuses it too on PostgreSQL.
    auto rs = query("SELECT * FROM PRODUCT WHERE NAME = 'nut'", adLockOptimistic);
    // Twenty-one characters exceed NVARCHAR(20), so Update must raise hr::DataOverflow before
    // anything is stored.
    EXPECT_EQ(raisedNumber([&] {
                  rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant(std::string(21, 'x')));
                  rs->Update();
              }),
              hr::DataOverflow);
    // Drops the pending edit, so the row still reads 'nut' in the final check.
    rs->CancelUpdate();
    // A plain INSERT of 21 characters must fail the same way. Twenty characters followed by three
    // blanks are accepted, because blanks past the length are not counted.
    if (GetParam() == "PostgreSQL") {
        EXPECT_EQ(raisedNumber([&] { m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + std::string(21, 'y') + "')"); }),
                  hr::DataOverflow);
        m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + std::string(20, 'y') + "   ')");  // trailing blanks fit
    }
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE NAME = 'nut'", "NAME"), std::vector<std::string>{"nut"});
}

// NULL sorts below every price when ascending, as in SQL Server, so Washer comes first. With DESC
// it sorts last, and TOP 2 keeps 1.5 and 0.25.
TEST_P(ProviderTest, NullsSortLowestAndTopLimits)
{
    EXPECT_EQ(column("SELECT PRICE FROM PRODUCT ORDER BY PRICE", "PRICE"),
              (std::vector<std::string>{"NULL", "0.25", "1.5"}));
    EXPECT_EQ(column("SELECT TOP 2 PRICE FROM PRODUCT ORDER BY PRICE DESC", "PRICE"),
              (std::vector<std::string>{"1.5", "0.25"}));
}

// N'Nut' clashes with 'nut' because case is ignored, and NOSUCHCOLUMN is unknown. After both
// errors the same transaction must still insert Screw and commit Bolt's price of 2, giving 4 rows.
// PostgreSQL would otherwise abort the whole transaction after its first error.
TEST_P(ProviderTest, AFailedStatementLeavesTheTransactionUsable)
{
    m_cn->BeginTrans();
    m_cn->Execute("UPDATE PRODUCT SET PRICE = 2 WHERE NAME = 'Bolt'");
    EXPECT_EQ(raisedNumber([&] { m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Nut')"); }),
              hr::IntegrityViolation);
    EXPECT_EQ(raisedNumber([&] { m_cn->Execute("SELECT NOSUCHCOLUMN FROM PRODUCT"); }), hr::ErrorsInCommand);
    m_cn->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Screw')");
    m_cn->CommitTrans();
    EXPECT_EQ(column("SELECT PRICE FROM PRODUCT WHERE NAME = 'Bolt'", "PRICE"), std::vector<std::string>{"2"});
    EXPECT_EQ(column("SELECT COUNT(*) AS N FROM PRODUCT", "N"), std::vector<std::string>{"4"});
}

TEST_P(ProviderTest, AnExclusiveTableHintInsideATransactionHoldsTheTableUntilItEnds)
{
    auto other = Connection::create();
    // With a one-second limit, an insert blocked by the lock surfaces as hr::Timeout instead of
    // waiting.
    other->setCommandTimeout(1);
    other->Open(m_connection);
    m_cn->BeginTrans();
    auto rs = Recordset::create();
    rs->setActiveConnection(m_cn);
    // This empty keyset query with TABLOCKX and HOLDLOCK, opened inside the transaction, must lock
    // PRODUCT. The other connection's insert then times out, while this recordset's own AddNew
    // still succeeds.
    rs->Open(Variant("SELECT * FROM PRODUCT WITH(TABLOCKX, HOLDLOCK) WHERE 0=1"), Variant::missing(), adOpenKeyset,
             adLockOptimistic, -1);
    EXPECT_EQ(raisedNumber([&] { other->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Other')"); }), hr::Timeout);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Mine"));
    rs->Update();
    rs->Close();
    m_cn->CommitTrans();
    // After the commit the lock is gone and the same insert goes through.
    other->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Other')");

    // Outside a transaction the lock would end with the statement: nothing is held.
    m_cn->Execute("SELECT * FROM PRODUCT WITH (TABLOCKX, HOLDLOCK) WHERE 0=1");
    m_cn->Execute("INSERT INTO PRODUCT WITH (TABLOCKX, HOLDLOCK) (NAME) VALUES (N'Third')");
    other->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Fourth')");
    // Seven rows: the three from setup plus Mine, Other, Third and Fourth.
    EXPECT_EQ(column("SELECT COUNT(*) AS N FROM PRODUCT", "N"), std::vector<std::string>{"7"});

    // A lock is taken once a transaction, and again in the next one: after a rollback and a
    // commit the table is locked anew, and a repeated hint keeps it locked.
    for (bool commit : {false, true}) {
        m_cn->BeginTrans();
        m_cn->Execute("SELECT * FROM PRODUCT WITH (TABLOCKX, HOLDLOCK) WHERE 0=1");
        m_cn->Execute("UPDATE PRODUCT WITH (TABLOCKX, HOLDLOCK) SET PRICE = 1 WHERE NAME = N'Third'");
        EXPECT_EQ(raisedNumber([&] { other->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Fifth')"); }), hr::Timeout);
        if (commit)
            m_cn->CommitTrans();
        else
            m_cn->RollbackTrans();
    }
    // Runs only after the loop, when no transaction holds the table.
    other->Execute("INSERT INTO PRODUCT (NAME) VALUES (N'Fifth')");
}

// Statements that differ only in their values share one compiled statement with the values
// as parameters: the values keep the meaning they have as literals (numbers beyond 32 bits,
// decimals with their digits, texts typed by their context, literals compared with each
// other), and a table changed by another connection is read with its new columns.
TEST_P(ProviderTest, StatementsWithValuesInlineKeepTheirMeaningAsTheirShapesAreReused)
{
    // Pairs a statement with the names it must return, in order where it has ORDER BY.
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    };
    // 3000000000 must stay a 64-bit value, 1.50 must equal the stored 1.5, and 1e0 is a float.
    // N'washer  ' carries trailing blanks, and 'a' <> 'b' compares two literals whose types come
    // only from each other.
    const Case cases[] = {
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID = 1", {"Bolt"}},
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID = 2", {"nut"}},
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID = 3000000000", {}},
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID < 3000000000 AND PRODUCTID > 2", {"Washer"}},
        {"SELECT NAME FROM PRODUCT WHERE PRICE = 0.25", {"nut"}},
        {"SELECT NAME FROM PRODUCT WHERE PRICE = 1.50", {"Bolt"}},
        {"SELECT NAME FROM PRODUCT WHERE PRICE > 1e0", {"Bolt"}},
        {"SELECT NAME FROM PRODUCT WHERE NAME = 'NUT'", {"nut"}},
        {"SELECT NAME FROM PRODUCT WHERE NAME = N'washer  '", {"Washer"}},
        {"SELECT NAME FROM PRODUCT WHERE 'a' <> 'b' AND PRODUCTID = 1", {"Bolt"}},
        {"SELECT NAME FROM PRODUCT WHERE 'a' = 'b' AND PRODUCTID = 1", {}},
        {"SELECT NAME FROM PRODUCT WHERE CREATED IS NULL AND NAME > 'c' ORDER BY NAME", {"nut", "Washer"}},
        // Repeated values: the key-set paging condition with its edge value twice, and not.
        {"SELECT NAME FROM PRODUCT WHERE (NAME > 'nut' OR (NAME = 'nut' AND PRODUCTID > 1)) ORDER BY NAME",
         {"nut", "Washer"}},
        {"SELECT NAME FROM PRODUCT WHERE (NAME > 'Bolt' OR (NAME = 'Bolt' AND PRODUCTID > 0)) ORDER BY NAME",
         {"Bolt", "nut", "Washer"}},
        {"SELECT NAME FROM PRODUCT WHERE (NAME > 'Washer' OR (NAME = 'Bolt' AND PRODUCTID > 0)) ORDER BY NAME",
         {"Bolt"}},
        {"SELECT NAME FROM PRODUCT WHERE (PRODUCTID > 2 OR (PRODUCTID = 2 AND NAME > 'a')) ORDER BY NAME",
         {"nut", "Washer"}},
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID = 2 OR PRODUCTID = 2", {"nut"}},
        {"SELECT NAME FROM PRODUCT WHERE PRODUCTID IN (1, 1, 3) AND 'x' = 'x' ORDER BY NAME", {"Bolt", "Washer"}},
    };
    // The second round repeats every text after statements of the same shape were prepared with
    // other values in the first round. A value read with the type or meaning of an earlier one
    // shows up as a wrong result.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(column(c.sql, "NAME"), c.names) << c.sql;
    m_cn->BeginTrans();
    m_cn->Execute("UPDATE PRODUCT SET PRICE = 2.75 WHERE PRODUCTID = 1");
    // 3000000000 must survive as a price beyond 32 bits, read back below as "3000000000".
    m_cn->Execute("UPDATE PRODUCT SET PRICE = 3000000000 WHERE PRODUCTID = 2");
    // Renaming row 3 to 'nut' clashes with row 2. The following rename to Nail must still succeed
    // in the same transaction.
    EXPECT_EQ(raisedNumber([&] { m_cn->Execute("UPDATE PRODUCT SET NAME = 'nut' WHERE PRODUCTID = 3"); }),
              hr::IntegrityViolation);
    m_cn->Execute("UPDATE PRODUCT SET NAME = 'Nail' WHERE PRODUCTID = 3");
    m_cn->CommitTrans();
    EXPECT_EQ(column("SELECT PRICE FROM PRODUCT WHERE PRODUCTID < 3 ORDER BY PRODUCTID", "PRICE"),
              (std::vector<std::string>{"2.75", "3000000000"}));

    // PART is queried once with one column so a statement of that shape exists. Another connection
    // then recreates it with two columns, and the same shape with ID = 2 must show the new EXTRA
    // column with 7.
    m_cn->Execute("CREATE TABLE PART (ID INT)");
    m_cn->Execute("INSERT INTO PART (ID) VALUES (1)");
    EXPECT_EQ(query("SELECT * FROM PART WHERE ID = 1")->GetFields()->Count(), 1);
    auto other = Connection::create();
    other->Open(m_connection);
    other->Execute("DROP TABLE PART");
    other->Execute("CREATE TABLE PART (ID INT, EXTRA INT)");
    other->Execute("INSERT INTO PART (ID, EXTRA) VALUES (2, 7)");
    other->Close();
    EXPECT_EQ(column("SELECT * FROM PART WHERE ID = 2", "EXTRA"), std::vector<std::string>{"7"});
}

// The columns of an empty query to add rows to are kept per connection and follow a
// definition changed on the same connection.
TEST_P(ProviderTest, AnEmptyQueryDescribesTheTableAsItIsNow)
{
    // Opens the empty keyset query on PART that AddNew uses to learn the table's columns.
    auto fields = [&] {
        auto rs = Recordset::create();
        rs->setActiveConnection(m_cn);
        rs->Open(Variant("SELECT * FROM PART WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
        return rs;
    };
    m_cn->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10))");
    // Opened twice on an unchanged table, it reports 2 columns both times.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(fields()->GetFields()->Count(), 2);
    m_cn->Execute("DROP TABLE PART");
    // Redefined on the same connection, the query must report 3 columns. The added row reads back
    // QTY's default 4 without the test setting it.
    m_cn->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10), QTY INT DEFAULT 4)");
    auto rs = fields();
    ASSERT_EQ(rs->GetFields()->Count(), 3);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Pin"));
    rs->Update();
    EXPECT_EQ(CLng(rs->GetFields()->Item(std::string_view("QTY"))->Value()), 4);
    EXPECT_EQ(column("SELECT NAME, QTY FROM PART", "QTY"), std::vector<std::string>{"4"});
}

// A table another connection changed after its empty query was described: the row to
// add goes to the table as it is now, once described again.
TEST_P(ProviderTest, AddNewFollowsATableChangedByAnotherConnection)
{
    auto fields = [&] {
        auto rs = Recordset::create();
        rs->setActiveConnection(m_cn);
        rs->Open(Variant("SELECT * FROM PART WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
        return rs;
    };
    m_cn->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10), NOTE NVARCHAR(10) "
                  "DEFAULT 'n', QTY INT)");
    // Described while NOTE exists, its Update reads back NOTE's default 'n'.
    auto first = fields();
    first->AddNew();
    first->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Pin"));
    first->Update();
    EXPECT_EQ(CStr(first->GetFields()->Item(std::string_view("NOTE"))->Value()), "n");
    auto other = Connection::create();
    other->Open(m_connection);
    other->Execute("DROP TABLE PART");
    other->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10), QTY INT)");
    other->Close();

    // Described after the other connection's change, it has 3 columns and writes NAME Nut and QTY
    // 5 into the new table. The qty field taken before Update still reads 5 after it.
    auto rs = fields();
    rs->AddNew();
    auto qty = rs->GetFields()->Item(std::string_view("QTY"));
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Nut"));
    qty->setValue(Variant(int32_t(5)));
    rs->Update();
    EXPECT_EQ(rs->GetFields()->Count(), 3);
    EXPECT_EQ(CLng(qty->Value()), 5);
    EXPECT_EQ(CStr(rs->GetFields()->Item(std::string_view("NAME"))->Value()), "Nut");
    EXPECT_EQ(column("SELECT NAME, QTY FROM PART", "QTY"), std::vector<std::string>{"5"});

    // A value for a column that is gone still fails, and adds nothing.
    m_cn->Execute("DROP TABLE PART");
    m_cn->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10), QTY INT)");
    // Describes the three-column table on this connection before another connection recreates it
    // without QTY; stale is opened only after that.
    auto kept = fields();
    other = Connection::create();
    other->Open(m_connection);
    other->Execute("DROP TABLE PART");
    other->Execute("CREATE TABLE PART (ID INT IDENTITY(1,1) PRIMARY KEY, NAME NVARCHAR(10))");
    other->Close();
    auto stale = fields();
    stale->AddNew();
    // Described anew (SQLite) the column is not there; kept (PostgreSQL) the insert fails.
    EXPECT_NE(raisedNumber([&] {
                  stale->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int32_t(5)));
                  stale->Update();
              }),
              0);
    // The failed Update left the recreated table empty.
    EXPECT_EQ(column("SELECT NAME FROM PART", "NAME"), std::vector<std::string>{});
}

// The setup rows took identities 1 to 3, so the new row reads back PRODUCTID 4, and ACTIVE reads
// back its default 1 as true. A second Update then changes the same row, converting the text "3.5"
// for the MONEY column.
TEST_P(ProviderTest, AddNewReadsBackTheIdentityAndDefaults)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(m_cn);
    rs->Open(Variant("SELECT * FROM PRODUCT WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Screw"));
    rs->Update();
    EXPECT_EQ(CLng(rs->GetFields()->Item(std::string_view("PRODUCTID"))->Value()), 4);
    EXPECT_TRUE(rs->GetFields()->Item(std::string_view("ACTIVE"))->Value().asBool());
    rs->GetFields()->Item(std::string_view("PRICE"))->setValue(Variant("3.5"));
    rs->Update();
    EXPECT_EQ(column("SELECT PRICE FROM PRODUCT WHERE PRODUCTID = 4", "PRICE"), std::vector<std::string>{"3.5"});
}

// Clearing the active connection before closing it leaves the recordset holding its three rows.
// GetRows puts fields in the first index and rows in the second, counted from 0. So ubound(2) is
// 2, at(1, 2) is the third row's NAME, Washer, and at(0, 1) is the second row's PRODUCTID, 2.
TEST_P(ProviderTest, DisconnectedRecordsetAndGetRows)
{
    auto rs = query("SELECT PRODUCTID, NAME FROM PRODUCT ORDER BY PRODUCTID");
    rs->setActiveConnection(std::shared_ptr<Connection>());
    m_cn->Close();
    EXPECT_EQ(rs->RecordCount(), 3);
    SafeArray all = rs->GetRows();
    EXPECT_EQ(all.ubound(2), 2);
    EXPECT_EQ(CStr(all.at(1, 2)), "Washer");
    EXPECT_EQ(CLng(all.at(0, 1)), 2);
}

// The {ts} escape stores leap day 2024-02-29 13:45:10 on nut. The {d} escape, read as midnight of
// that day, must find it, the value must come back as vbDate, and GETDATE() must be later.
TEST_P(ProviderTest, DatesAndEscapesRoundTrip)
{
    m_cn->Execute("UPDATE PRODUCT SET CREATED = {ts '2024-02-29 13:45:10'} WHERE NAME = 'nut'");
    auto rs = query("SELECT CREATED FROM PRODUCT WHERE CREATED >= {d '2024-02-29'}");
    ASSERT_FALSE(rs->AtEOF());
    const Variant& v = rs->GetFields()->Item(std::string_view("CREATED"))->Value();
    EXPECT_EQ(v.type(), vbDate);
    EXPECT_EQ(column("SELECT NAME FROM PRODUCT WHERE CREATED < GETDATE()", "NAME"), std::vector<std::string>{"nut"});
}

// The five ? placeholders are bound in Append order: price, date, note, name and id. The note's
// quote, semicolon and comment marker must be stored as plain text. 'WASHER' matches Washer
// without letter case, and its PRODUCTID is above 0, so one row is affected.
TEST_P(ProviderTest, ParametersAreBoundWithTheirTypes)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(m_cn);
    cmd->setCommandText("UPDATE PRODUCT SET PRICE = ?, CREATED = ?, NOTE = ? WHERE NAME = ? AND PRODUCTID > ?");
    cmd->setCommandType(adCmdText);
    auto add = [&](const char* name, DataTypeEnum type, Variant value) {
        cmd->GetParameters()->Append(cmd->CreateParameter(name, type, adParamInput, 50, value));
    };
    add("Price", adDouble, Variant(9.75));
    add("Created", adDBTimeStamp, Variant(DateSerial(2024, 1, 2)));
    add("Note", adVarWChar, Variant("it's; DROP TABLE PRODUCT --"));
    add("Name", adVarWChar, Variant("WASHER"));
    add("Id", adInteger, Variant(int32_t(0)));
    int32_t affected = 0;
    cmd->Execute(&affected);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(column("SELECT NOTE FROM PRODUCT WHERE PRICE = 9.75", "NOTE"),
              std::vector<std::string>{"it's; DROP TABLE PRODUCT --"});
}

// Instantiates every test for "SQLite" and "PostgreSQL", using the provider name as the suffix of
// each test's name.
INSTANTIATE_TEST_SUITE_P(Providers, ProviderTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace
