// Recordsets on every provider: disconnected reading, GetRows, inserts through
// "WHERE 0=1" recordsets, batch updates after re-attaching, optimistic conflicts, typing
// by declared type, and the cursor operations the components use.
#include "platform/ado/tests/AdoTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ado/Command.h"
#include "platform/ado/dialect/PostgresTranslator.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace platform::ado;
using adotest::raisedError;
using adotest::raisedNumber;

namespace {

// Exercises the library's ADO-style Recordset against each provider the test support offers,
// checking behaviour through the recordset and, independently, through the fixture's exec and
// scalar calls, which read and write the tables without going through the recordset under test.
// Each test starts from three PRODUCT rows seeded during setup, with identity keys 1, 2 and 3.
// Most tests open a client cursor through a shared helper and read field values by name through
// another. A few tests build their own table T with fixed keys and compare its whole contents
// before and after, so a change that lands on the wrong row shows up as a different string. Where
// SQLite and PostgreSQL differ, the expected text is picked per provider through stored or
// postgres().
class RecordsetTest : public adotest::Database {
protected:
    void SetUp() override
    {
        // The base setup runs first because the inserts below need PRODUCT to exist already, and
        // nothing in this class creates it.
        Database::SetUp();
        // The keys 1, 2 and 3 come from the identity.
        exec("INSERT INTO PRODUCT (NAME, PRICE, QTY, STOCK) VALUES ('Bolt', 1.5, 10, 100);"
             "INSERT INTO PRODUCT (NAME, PRICE, QTY, STOCK) VALUES ('Nut', 0.25, 20, 200);"
             "INSERT INTO PRODUCT (NAME, PRICE, QTY, STOCK) VALUES ('Washer', 0.1, 30, NULL);");
    }

    // A client cursor holds its rows in memory, so recordsets opened here can be detached from
    // their connection. The lock defaults to read-only, and tests that write pass an optimistic or
    // batch-optimistic lock.
    std::shared_ptr<Recordset> openClient(const std::shared_ptr<Connection>& cn, const std::string& sql,
                                          LockTypeEnum lock = adLockReadOnly)
    {
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant(sql), Variant(cn), adOpenKeyset, lock, adCmdText);
        return rs;
    }

    // Returns the current row's value for the named field. Tests pass both "name" and "NAME", so
    // the lookup must not depend on case. On a deleted row or at EOF, the read itself raises,
    // which several tests check.
    static const Variant& field(const std::shared_ptr<Recordset>& rs, const char* name)
    {
        return rs->GetFields()->Item(std::string_view(name))->Value();
    }

    // T (ID, NAME) holding 1 Bolt, 2 Nut, 3 Washer; names() reads it back whole ("1:Bolt,...").
    void createNames() const
    {
        // T has a declared primary key ID and holds fixed keys rather than identity values, so the
        // expected strings never depend on a sequence.
        createTables("CREATE TABLE T (ID INT PRIMARY KEY, NAME NVARCHAR(20))");
        // Seeds the three rows whose text names() returns as "1:Bolt,2:Nut,3:Washer".
        exec("INSERT INTO T VALUES (1, 'Bolt'); INSERT INTO T VALUES (2, 'Nut'); INSERT INTO T VALUES (3, 'Washer')");
    }

    std::string names() const
    {
        // The ordered subquery fixes the order in which group_concat joins the rows, so two equal
        // tables always give the same string.
        return scalar("SELECT group_concat(CAST(ID AS TEXT) || ':' || NAME) FROM (SELECT ID, NAME FROM T ORDER BY ID) AS s");
    }
};

// Runs every TEST_P below once for each provider in adotest::providers, naming each instance with
// providerName.
INSTANTIATE_TEST_SUITE_P(Providers, RecordsetTest, adotest::providers, adotest::providerName);

// Detaches the recordset, then closes its connection and deletes the database directory, so every
// read that follows can only come from rows already held in memory.
TEST_P(RecordsetTest, DisconnectedRecordsetStaysReadableAfterItsConnectionCloses)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT PRODUCTID, NAME FROM PRODUCT ORDER BY PRODUCTID");
    // An empty shared_ptr detaches the recordset without closing it.
    rs->setActiveConnection(std::shared_ptr<Connection>());
    cn->Close();
    std::filesystem::remove_all(m_dir);  // not even the file is needed any more

    EXPECT_EQ(rs->RecordCount(), 3);
    std::vector<std::string> names;
    for (rs->MoveFirst(); !rs->AtEOF(); rs->MoveNext())
        names.push_back(CStr(field(rs, "name")));
    EXPECT_EQ(names, (std::vector<std::string>{"Bolt", "Nut", "Washer"}));
    // With three rows, MoveLast then MovePrevious lands on the second row, so the key is 2 and the
    // 1-based AbsolutePosition is 2.
    rs->MoveLast();
    rs->MovePrevious();
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 2);
    EXPECT_EQ(rs->AbsolutePosition(), 2);
}

// Closing a connection closes each recordset still attached to it and leaves detached recordsets
// open.
TEST_P(RecordsetTest, ClosingTheConnectionClosesRecordsetsStillAttached)
{
    auto cn = open();
    auto attached = openClient(cn, "SELECT * FROM PRODUCT");
    auto detached = openClient(cn, "SELECT * FROM PRODUCT");
    detached->setActiveConnection(std::shared_ptr<Connection>());
    cn->Close();
    EXPECT_EQ(attached->State(), adStateClosed);
    EXPECT_EQ(detached->State(), adStateOpen);
    // raisedNumber runs the lambda and returns the error number it raised; moving a closed
    // recordset reports ObjectClosed.
    EXPECT_EQ(raisedNumber([&] { attached->MoveNext(); }), hr::ObjectClosed);
}

// GetRows returns a two-dimensional array whose first index is the field and whose second is the
// row.
TEST_P(RecordsetTest, GetRowsIsColumnMajorWithRowCountStartAndFieldList)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT PRODUCTID, NAME, PRICE FROM PRODUCT ORDER BY PRODUCTID");
    SafeArray all = rs->GetRows();
    ASSERT_EQ(all.dims(), 2);
    // An upper bound of 2 means three fields (0 to 2), and the next check's 2 means three rows.
    // at(1, 0) is NAME in the first row.
    EXPECT_EQ(all.ubound(1), 2);  // fields
    EXPECT_EQ(all.ubound(2), 2);  // rows
    EXPECT_EQ(CStr(all.at(1, 0)), "Bolt");
    EXPECT_EQ(CStr(all.at(1, 2)), "Washer");
    EXPECT_EQ(CLng(all.at(0, 1)), 2);
    // Reading every row leaves the cursor at EOF, so a second call with no arguments has no
    // current record to start from.
    EXPECT_TRUE(rs->AtEOF());  // GetRows moves past what it read
    EXPECT_EQ(raisedNumber([&] { rs->GetRows(); }), hr::NoCurrentRecord);

    // Asks for 2 rows starting at the first bookmark and only the NAME field. That gives field
    // bound 0 and row bound 1, and leaves the cursor on the third row, Washer.
    SafeArray two = rs->GetRows(2, Variant(int32_t(adBookmarkFirst)), Variant("NAME"));
    EXPECT_EQ(two.ubound(1), 0);
    EXPECT_EQ(two.ubound(2), 1);
    EXPECT_EQ(CStr(two.at(0, 1)), "Nut");
    EXPECT_EQ(CStr(field(rs, "NAME")), "Washer");

    // A count of -1 reads every row. The field list mixes a name and an ordinal, so column 0 is
    // PRICE and column 1 is PRODUCTID.
    SafeArray picked = rs->GetRows(-1, Variant(int32_t(adBookmarkFirst)),
                                   Variant(SafeArray::vector({Variant("PRICE"), Variant(int32_t(0))})));
    EXPECT_EQ(picked.ubound(1), 1);
    // Currency holds the value times 10000, so Bolt's price of 1.5 reads as 15000.
    EXPECT_EQ(picked.at(0, 0).asCurrency().scaled, 15000);
    EXPECT_EQ(CLng(picked.at(1, 2)), 3);
}

// Opens a selection with no rows, so the recordset serves only to insert, and checks that the key
// and column defaults the database fills in are read back.
TEST_P(RecordsetTest, AddNewOnAnEmptySelectionReturnsTheGeneratedKeyAndDefaults)
{
    auto cn = open();
    auto rs = Recordset::create();
    rs->setActiveConnection(cn);
    // With the source's connection missing, Open uses the ActiveConnection set just above.
    rs->Open(Variant("SELECT * FROM PRODUCT WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
    EXPECT_TRUE(rs->AtEOF() && rs->AtBOF());
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Screw"));
    rs->GetFields()->Item(std::string_view("PRICE"))->setValue(Variant("2.75"));
    rs->Update();
    // The identity continues after the three seeded rows, so the new key is 4.
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 4);
    EXPECT_TRUE(field(rs, "ACTIVE").asBool());       // the table's default, read back
    EXPECT_EQ(CStr(field(rs, "VERSION")), "1");
    EXPECT_EQ(scalar("SELECT NAME FROM PRODUCT WHERE PRODUCTID=4"), "Screw");

    // The new row is found again by what was written (money as exact text, a real in the file).
    rs->GetFields()->Item(std::string_view("CREATED"))->setValue(Variant(Date{45000.25}));
    // A second Update with no AddNew edits the row just inserted. To do that it must find the row
    // by the values written, which include a money value and a date.
    rs->Update();
    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(3)));
    rs->Update();
    // Date serial 45000 is 15 March 2023, and the .25 fraction is 06:00. stored supplies each
    // provider's text for the money column: plain 2.75 on one and four decimals on the other.
    EXPECT_EQ(scalar("SELECT QTY || ' ' || PRICE || ' ' || CREATED FROM PRODUCT WHERE PRODUCTID=4"),
              stored("3 2.75 2023-03-15 06:00:00", "3 2.7500 2023-03-15 06:00:00"));

    // AddNew with arrays of field names and values inserts at once under an optimistic lock, so
    // the next identity, 5, can be read straight away.
    rs->AddNew(Variant(SafeArray::vector({Variant("NAME"), Variant("QTY")})),
               Variant(SafeArray::vector({Variant("Rivet"), Variant(int32_t(7))})));
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 5);
    EXPECT_EQ(scalar("SELECT QTY FROM PRODUCT WHERE NAME='Rivet'"), "7");
}

// With a batch-optimistic lock, edits, deletes and adds are only recorded until UpdateBatch sends
// them.
TEST_P(RecordsetTest, UpdateBatchAfterReattachingSendsEveryPendingChangeAtOnce)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT * FROM PRODUCT ORDER BY PRODUCTID", adLockBatchOptimistic);
    // The recordset is detached before its connection closes, so it survives the close and keeps
    // collecting changes.
    rs->setActiveConnection(std::shared_ptr<Connection>());
    cn->Close();

    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(11)));
    rs->Update();
    rs->MoveNext();
    // After MoveNext the cursor is on row 2, Nut, which is the row deleted here.
    rs->Delete();
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Pin"));
    rs->Update();
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "3");  // nothing sent yet

    auto again = open();
    // Pending changes need a connection, so the recordset is attached to a fresh one before
    // UpdateBatch.
    rs->setActiveConnection(again);
    rs->UpdateBatch();
    EXPECT_EQ(scalar("SELECT QTY FROM PRODUCT WHERE PRODUCTID=1"), "11");
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT WHERE PRODUCTID=2"), "0");
    EXPECT_EQ(scalar("SELECT PRODUCTID FROM PRODUCT WHERE NAME='Pin'"), "4");
    // After the batch, the added row shows the key the database generated, 4. RecordCount is 3,
    // from three rows, less one deleted, plus one added.
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 4);
    EXPECT_EQ(rs->RecordCount(), 3);
}

TEST_P(RecordsetTest, AFailingBatchWritesNothingAndKeepsThePendingRows)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT * FROM PRODUCT WHERE 0=1", adLockBatchOptimistic);
    // This form of AddNew takes a single field name and value. Under a batch lock both rows stay
    // pending.
    rs->AddNew(Variant("NAME"), Variant("Clip"));
    rs->AddNew(Variant("NAME"), Variant("Bolt"));  // duplicate of a unique name
    // The duplicate name makes the batch fail. Clip is not written either, so the batch is applied
    // all together or not at all.
    EXPECT_EQ(raisedNumber([&] { rs->UpdateBatch(); }), hr::IntegrityViolation);
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT WHERE NAME='Clip'"), "0");
    // The provider's message is kept in the connection's Errors collection, and its first entry
    // names the unique constraint.
    EXPECT_GE(cn->GetErrors()->Count(), 1);
    EXPECT_NE(cn->GetErrors()->Item(0)->Description().find(stored("UNIQUE", "unique")), std::string::npos);

    // Both rows are still pending after the failure, so a second UpdateBatch can resend them.
    rs->setFilter(Variant(int32_t(adFilterPendingRecords)));
    EXPECT_EQ(rs->RecordCount(), 2);
    // The string filter leaves only the Bolt row current, and renaming it to Clamp clears the
    // conflict. UpdateBatch then writes both pending rows, Clip and Clamp.
    rs->setFilter(Variant("NAME = 'Bolt'"));
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Clamp"));
    rs->UpdateBatch();
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT WHERE NAME IN ('Clip','Clamp')"), "2");
}

TEST_P(RecordsetTest, ARowChangedBySomeoneElseSinceItWasReadFailsTheUpdate)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT * FROM PRODUCT WHERE PRODUCTID=1", adLockOptimistic);
    // STOCK changes in the database after the row was read, and the recordset is never told.
    exec("UPDATE PRODUCT SET STOCK = 99 WHERE PRODUCTID=1");
    const auto& stock = rs->GetFields()->Item(std::string_view("STOCK"));
    EXPECT_EQ(CLng(stock->Value()), 100);
    // Value keeps what was read (100), while UnderlyingValue fetches what the database now holds
    // (99).
    EXPECT_EQ(CLng(stock->UnderlyingValue()), 99);
    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(12)));
    // Until Update succeeds, OriginalValue keeps the value as read, not the pending 12.
    EXPECT_EQ(CLng(rs->GetFields()->Item(std::string_view("QTY"))->OriginalValue()), 10);
    // Only QTY was edited, yet the change to STOCK by someone else still fails the update, so the
    // conflict check covers more than the edited columns.
    EXPECT_EQ(raisedNumber([&] { rs->Update(); }), hr::RowConflict);
    EXPECT_EQ(scalar("SELECT QTY || '/' || STOCK FROM PRODUCT WHERE PRODUCTID=1"), "10/99");  // as it was
    // After the conflict the edit stays in progress, and CancelUpdate puts back the value that was
    // read.
    EXPECT_EQ(rs->EditMode(), adEditInProgress);
    rs->CancelUpdate();
    EXPECT_EQ(CLng(field(rs, "QTY")), 10);

    // Read again, the same change goes through, and a second change needs no re-read.
    rs->Requery();
    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(12)));
    // Once Requery has fetched the current row, the same edit succeeds.
    rs->Update();
    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(13)));
    // After a successful Update, OriginalValue becomes the value just written (13), so a second
    // edit needs no re-read.
    rs->Update();
    EXPECT_EQ(scalar("SELECT QTY FROM PRODUCT WHERE PRODUCTID=1"), "13");
    EXPECT_EQ(CLng(field(rs, "QTY")), 13);
    EXPECT_EQ(CLng(rs->GetFields()->Item(std::string_view("QTY"))->OriginalValue()), 13);

    exec("DELETE FROM PRODUCT WHERE PRODUCTID=1");
    // Deleting a row that is already gone from the database is also reported as a conflict.
    EXPECT_EQ(raisedNumber([&] { rs->Delete(); }), hr::RowConflict);
}

TEST_P(RecordsetTest, RowsAreFoundAgainByValuesWhoseTextIsNotExact)
{
    // 0.1 has no exact binary form; a money value reads back with its four decimals.
    exec("UPDATE PRODUCT SET WEIGHT = 0.1, RATE = 1.5, CODE = 'eu  ' WHERE PRODUCTID = 2");
    auto cn = open();
    // WEIGHT holds 0.1, which a double cannot hold exactly, and CODE keeps trailing spaces. The
    // update still has to match this row when it looks it up by the values it read.
    auto rs = openClient(cn, "SELECT NAME, WEIGHT, PRICE, RATE, CODE FROM PRODUCT WHERE PRODUCTID = 2", adLockOptimistic);
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Nut3"));
    rs->Update();
    EXPECT_EQ(scalar("SELECT NAME FROM PRODUCT WHERE PRODUCTID = 2"), "Nut3");
}

TEST_P(RecordsetTest, AFailedUpdateLeavesTheRowAsItWas)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT * FROM PRODUCT WHERE PRODUCTID=2", adLockOptimistic);
    // NAME and QTY are edited together, and the duplicate name makes the whole update fail. The
    // check that follows shows neither column changed.
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Bolt"));  // unique violation
    rs->GetFields()->Item(std::string_view("QTY"))->setValue(Variant(int16_t(1)));
    EXPECT_EQ(raisedNumber([&] { rs->Update(); }), hr::IntegrityViolation);
    EXPECT_EQ(scalar("SELECT NAME || '/' || QTY FROM PRODUCT WHERE PRODUCTID=2"), "Nut/20");

    // 21 characters do not fit NVARCHAR(20), so the failure is DataOverflow rather than an
    // integrity error.
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant(std::string(21, 'x')));
    EXPECT_EQ(raisedNumber([&] { rs->Update(); }), hr::DataOverflow);  // NVARCHAR(20)
    // The failed edit is still pending, so the earlier QTY of 1 goes through along with the new
    // name, giving "Nut2/1".
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Nut2"));
    rs->Update();
    EXPECT_EQ(scalar("SELECT NAME || '/' || QTY FROM PRODUCT WHERE PRODUCTID=2"), "Nut2/1");
}

TEST_P(RecordsetTest, RowsWithoutTheKeySelectedOrWithoutAnyKeyAreUpdatedByRowIdentity)
{
    // Catalog 1 holds nodes 10 and 11. CATALOGNODEBYBP gets two identical rows and has no key to
    // tell them apart.
    exec("INSERT INTO CATALOGNODE VALUES (10, 1, NULL, 'a'); INSERT INTO CATALOGNODE VALUES (11, 1, 10, 'b');"
         "INSERT INTO CATALOGNODE VALUES (12, 2, 10, 'c');"
         "INSERT INTO CATALOGNODEBYBP VALUES (1, 5, NULL); INSERT INTO CATALOGNODEBYBP VALUES (1, 5, NULL);");
    auto cn = open();
    // Only PARENTNODEID is selected, not the key. After MoveNext the cursor is on node 11, the
    // only row changed to 99. A NULL parent prints as '-'.
    auto rs = openClient(cn, "SELECT PARENTNODEID FROM CATALOGNODE WHERE CATALOGID = 1 ORDER BY NODEID",
                         adLockOptimistic);
    rs->MoveNext();
    rs->GetFields()->Item(int32_t(0))->setValue(Variant(int32_t(99)));
    rs->Update();
    EXPECT_EQ(scalar("SELECT group_concat(p, ',') FROM (SELECT IFNULL(CAST(PARENTNODEID AS TEXT),'-') p "
                     "FROM CATALOGNODE ORDER BY NODEID) AS s"),
              "-,99,10");

    // Two identical rows in a table without a key: only the current one changes.
    auto bp = openClient(cn, "SELECT * FROM CATALOGNODEBYBP", adLockOptimistic);
    // Of the two identical rows, only the current one becomes 7, so the count is 1.
    bp->GetFields()->Item(std::string_view("NODEID"))->setValue(Variant(int32_t(7)));
    bp->Update();
    EXPECT_EQ(scalar("SELECT count(*) FROM CATALOGNODEBYBP WHERE NODEID = 7"), "1");
    bp->MoveNext();
    // Deleting the second identical row removes exactly one of the pair, leaving one row.
    bp->Delete();
    EXPECT_EQ(scalar("SELECT count(*) FROM CATALOGNODEBYBP"), "1");
}

// A keyset recordset reads each row's hidden identity beside the caller's columns: the rows
// and their order are those of a read-only recordset, positions in ORDER BY included; a
// statement that cannot carry the identity opens without it and refuses changes.
TEST_P(RecordsetTest, AKeysetRecordsetHasTheRowsAndOrderOfAReadOnlyOne)
{
    createTables("CREATE TABLE T (ID INT PRIMARY KEY, N INT)");
    exec("INSERT INTO T VALUES (1, 50); INSERT INTO T VALUES (2, 40); INSERT INTO T VALUES (3, 30);"
         "INSERT INTO T VALUES (4, 20); INSERT INTO T VALUES (5, 10)");
    auto cn = open();
    // Joins a recordset's remaining rows into text, with commas between fields and semicolons
    // between rows, for example "5,10;4,20".
    auto rows = [](const std::shared_ptr<Recordset>& rs) {
        std::string out;
        for (; !rs->AtEOF(); rs->MoveNext()) {
            out += out.empty() ? "" : ";";
            for (int32_t i = 0; i < rs->GetFields()->Count(); ++i)
                out += (i ? "," : "") + CStr(rs->GetFields()->Item(i)->Value());
        }
        return out;
    };
    auto contents = [&] {
        return scalar("SELECT group_concat(CAST(ID AS TEXT) || ':' || CAST(N AS TEXT)) FROM (SELECT ID, N FROM T "
                      "ORDER BY ID) AS s");
    };
    // Taken before the loop, so each case can show that the table ends exactly as it started,
    // whether it wrote and restored a row or was refused.
    const std::string before = contents();
    struct Case {
        const char* sql;
        const char* rows;
        // When set, it is the exact description Update must raise together with IllegalOperation.
        const char* refusal;  // what a change raises; nullptr: the rows carry their identity and it is written
    };
    // The table as the database names it; no table where no column comes from one.
    const char* noKey = stored("Insufficient key column information for updating or refreshing table T.",
                               "Insufficient key column information for updating or refreshing table t.");
    // Expected where no column of the statement comes from a single table, as with an expression
    // grouped into new rows.
    const char* noTable = "Insufficient base table information for updating or refreshing: the recordset does not "
                          "read from exactly one table.";
    // A compound query's columns name the table of its first operand on SQLite, none on PostgreSQL.
    const char* compound = postgres() ? noTable : noKey;
    // ORDER BY 2 sorts by N, so TOP 3 ascending gives IDs 5, 4 and 3, and the DESC case gives 1, 2
    // and 3.
    const Case cases[] = {
        {"SELECT TOP 3 ID, N FROM T ORDER BY 2", "5,10;4,20;3,30", nullptr},
        {"SELECT TOP 3 ID, N FROM T ORDER BY 2 DESC", "1,50;2,40;3,30", nullptr},
        {"SELECT ID, N FROM T WHERE ID > 1 ORDER BY 2, 1", "5,10;4,20;3,30;2,40", nullptr},
        {"SELECT * FROM T ORDER BY 2", "5,10;4,20;3,30;2,40;1,50", nullptr},
        {"SELECT ID FROM T UNION SELECT N FROM T ORDER BY 1", "1;2;3;4;5;10;20;30;40;50", compound},
        {"SELECT N FROM T WHERE ID < 3 UNION ALL SELECT ID FROM T WHERE ID < 3 ORDER BY 1", "1;2;40;50", compound},
        {"SELECT N / 20 AS M, COUNT(*) AS C FROM T GROUP BY N / 20 ORDER BY 1", "0,1;1,2;2,2", noTable},
        {"SELECT N, COUNT(*) AS C FROM T GROUP BY N HAVING N > 30 ORDER BY 1", "40,1;50,1", noKey},
        {"SELECT DISTINCT N FROM T WHERE N < 30 ORDER BY 1", "10;20", noKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Execute gives the reference rows. The keyset recordset must return the same text, order
        // included.
        EXPECT_EQ(rows(cn->Execute(c.sql)), c.rows);
        auto rs = Recordset::create();
        rs->Open(Variant(c.sql), Variant(cn), adOpenKeyset, adLockOptimistic, adCmdText);
        EXPECT_EQ(rows(rs), c.rows);
        rs->MoveFirst();
        // Sets the first column of the first row to 7, which is ID in every case that can be
        // written.
        rs->GetFields()->Item(int32_t(0))->setValue(Variant(int32_t(7)));
        if (!c.refusal) {
            rs->Update();
            // The first row's ID changed, no other row.
            const std::string first(c.rows, std::strcspn(c.rows, ",;"));
            EXPECT_EQ(scalar("SELECT group_concat(CAST(ID AS TEXT)) FROM (SELECT ID FROM T ORDER BY ID) AS s"),
                      first == "5" ? "1,2,3,4,7" : "2,3,4,5,7");
            // Puts the original key back, so the next case starts from the same table.
            exec("UPDATE T SET ID = " + first + " WHERE ID = 7");
        } else {
            EXPECT_EQ(raisedError([&] { rs->Update(); }), std::pair(hr::IllegalOperation, std::string(c.refusal)));
        }
        EXPECT_EQ(contents(), before);
        rs->Close();
    }
}

// An aggregate without GROUP BY makes one row of all the rows it reads: such a recordset
// opens and reads as a read-only one, and a change is refused, never written to whichever
// row the database read last. PostgreSQL is never sent the statement with the identity
// beside the aggregate, which it would refuse.
TEST_P(RecordsetTest, AnAggregateOfAllTheRowsHasNoRowToChange)
{
    createNames();
    const std::string before = names();
    const std::string noKey = stored("Insufficient key column information for updating or refreshing table T.",
                                     "Insufficient key column information for updating or refreshing table t.");
    const std::string noTable = "Insufficient base table information for updating or refreshing: the recordset does "
                                "not read from exactly one table.";
    struct Case {
        const char* sql;
        const char* column;  // the aggregate's column and its value
        const char* value;
        // Records whether NAME, a plain column, stands beside the aggregate, which decides whether
        // the statement opens at all on PostgreSQL and which refusal an update gets.
        bool name;  // NAME beside the aggregate: SQLite reads one row's; PostgreSQL refuses it, as SQL Server does
    };
    const Case cases[] = {
        {"SELECT NAME, COUNT(*) AS N FROM T", "N", "3", true},
        {"SELECT NAME, SUM(ID) AS S FROM T WHERE ID > 1", "S", "5", true},
        {"SELECT NAME, 1 + MAX(ID) AS M FROM T", "M", "4", true},
        {"SELECT TOP 1 NAME, MIN(ID) AS M FROM T", "M", "1", true},
        {"SELECT NAME, [COUNT](*) AS N FROM T", "N", "3", true},
        {"SELECT NAME, COALESCE(MAX(ID), 0) AS M FROM T", "M", "3", true},
        {"SELECT COUNT(*) AS N FROM T", "N", "3", false},
        {"SELECT SUM(ID) AS S FROM T WHERE ID > 1", "S", "5", false},
        {"SELECT 1 + MAX(ID) AS M FROM T", "M", "4", false},
        {"SELECT TOP 1 MIN(ID) AS M FROM T", "M", "1", false},
    };
    auto cn = open();
    std::ifstream log;
    if (postgres()) {
        // The server log is opened and positioned at its end, so only statements logged during
        // this test are read later.
        log.open(m_cluster->logFile());
        ASSERT_TRUE(log.is_open());
        log.seekg(0, std::ios::end);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = Recordset::create();
        auto opening = [&] { rs->Open(Variant(c.sql), Variant(cn), adOpenKeyset, adLockOptimistic, adCmdText); };
        // PostgreSQL rejects a plain column beside an aggregate when the recordset opens, so there
        // is no recordset to check.
        if (c.name && postgres()) {
            EXPECT_NE(adotest::raisedText(opening).find("must appear in the GROUP BY clause"), std::string::npos);
        } else {
            // In each case that opens, the aggregate yields exactly one row, with the expected
            // value, followed by EOF.
            opening();
            ASSERT_FALSE(rs->AtEOF());
            EXPECT_EQ(CStr(field(rs, c.column)), c.value);
            rs->MoveNext();
            EXPECT_TRUE(rs->AtEOF());
            rs->MoveFirst();
            if (c.name) {
                rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Changed"));
                // A change to NAME is refused for lack of a key, and a change to the aggregate
                // column for lack of a base table. Neither writes anything.
                EXPECT_EQ(raisedError([&] { rs->Update(); }), std::pair(hr::IllegalOperation, noKey));
            } else {
                rs->GetFields()->Item(std::string_view(c.column))->setValue(Variant(int32_t(9)));
                EXPECT_EQ(raisedError([&] { rs->Update(); }), std::pair(hr::IllegalOperation, noTable));
            }
            rs->Close();
        }
        EXPECT_EQ(names(), before);
        if (postgres()) {
            // Reads the log text written since the last read. clear then resets the stream's
            // end-of-file state, so the next case can read further.
            const std::string refused(std::istreambuf_iterator<char>(log), {});
            log.clear();
            // No statement PostgreSQL logged may contain dialect::PostgresRowIdentity, the
            // identity added beside the aggregate.
            EXPECT_EQ(refused.find(dialect::PostgresRowIdentity), std::string::npos) << refused;
        }
    }
}

// An aggregate of another query (in WHERE, in a column of its own) and a window function
// leave one result row for each row of the table: the change lands on that row.
TEST_P(RecordsetTest, ARowBesideAnAggregateOfAnotherQueryIsChanged)
{
    createNames();
    struct Case {
        const char* sql;
        const char* first;  // the first row, whose NAME changes
        const char* after;
        bool window;  // SQLite's translation refuses OVER
    };
    const Case cases[] = {
        {"SELECT ID, NAME FROM T WHERE ID = (SELECT MAX(ID) FROM T)", "3,Washer", "1:Bolt,2:Nut,3:Changed", false},
        {"SELECT ID, NAME FROM T WHERE ID IN (SELECT MIN(ID) FROM T WHERE ID > 1)", "2,Nut", "1:Bolt,2:Changed,3:Washer",
         false},
        {"SELECT ID, NAME, (SELECT COUNT(*) FROM T) AS N FROM T WHERE ID = 2", "2,Nut,3", "1:Bolt,2:Changed,3:Washer",
         false},
        {"SELECT ID, NAME FROM T WHERE ID > 1", "2,Nut", "1:Bolt,2:Changed,3:Washer", false},
        {"SELECT ID, NAME, COUNT(*) OVER (ORDER BY ID DESC) AS N FROM T ORDER BY ID DESC", "3,Washer,1",
         "1:Bolt,2:Nut,3:Changed", true},
    };
    auto cn = open();
    for (const auto& c : cases) {
        // The window-function case runs only on PostgreSQL.
        if (c.window && !postgres())
            continue;
        SCOPED_TRACE(c.sql);
        auto rs = Recordset::create();
        rs->Open(Variant(c.sql), Variant(cn), adOpenKeyset, adLockOptimistic, adCmdText);
        ASSERT_FALSE(rs->AtEOF());
        std::string first;
        // Joins the first row's fields to compare with the expected first row, which shows which
        // row the change will land on.
        for (int32_t i = 0; i < rs->GetFields()->Count(); ++i)
            first += (i ? "," : "") + CStr(rs->GetFields()->Item(i)->Value());
        EXPECT_EQ(first, c.first);
        rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Changed"));
        // A result of zero and empty text means Update raised nothing.
        EXPECT_EQ(raisedError([&] { rs->Update(); }), std::pair(0, std::string()));
        EXPECT_EQ(names(), c.after);
        rs->Close();
        // Restores every name, so the next case starts from the seeded table.
        exec("UPDATE T SET NAME = 'Bolt' WHERE ID = 1; UPDATE T SET NAME = 'Nut' WHERE ID = 2;"
             "UPDATE T SET NAME = 'Washer' WHERE ID = 3");
    }
}

TEST_P(RecordsetTest, AFilteredKeysetRecordsetIsUpdatedByKeyAndReadBack)
{
    auto cn = open();
    auto rs = Recordset::create();
    rs->setActiveConnection(cn);
    // The WHERE clause also tests the text column VERSION, so the row must still be located
    // correctly after the update.
    rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=3 AND VERSION = '1' ORDER BY PRODUCTID"),
             Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
    ASSERT_FALSE(rs->AtEOF());
    // Currency scaled 12345 is 1.2345. It reads back with the same scaled value, and the database
    // holds 1.2345.
    rs->GetFields()->Item(std::string_view("PRICE"))->setValue(Variant(Currency{12345}));
    rs->GetFields()->Item(std::string_view("STOCK"))->setValue(Variant(int32_t(5)));
    rs->Update();
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 3);
    EXPECT_EQ(field(rs, "PRICE").asCurrency().scaled, 12345);
    EXPECT_EQ(scalar("SELECT PRICE FROM PRODUCT WHERE PRODUCTID=3"), stored("1.2345 (real)", "1.2345"));
    rs->Close();
}

TEST_P(RecordsetTest, MovingAfterDeletesAndCancelledAddsLandsOnTheNeighbouringRows)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT PRODUCTID, NAME FROM PRODUCT ORDER BY PRODUCTID", adLockOptimistic);
    rs->MoveNext();
    // The cursor is on Nut. Under an optimistic lock the delete is sent at once, as the table's
    // contents below show.
    rs->Delete();  // Nut
    // The deleted row stays current, but reading its fields raises DeletedRow, and RecordCount no
    // longer counts it.
    EXPECT_EQ(raisedNumber([&] { field(rs, "NAME"); }), hr::DeletedRow);
    EXPECT_EQ(rs->EditMode(), adEditDelete);
    EXPECT_EQ(rs->RecordCount(), 2);
    // Moving from the deleted row goes to its neighbours, skipping the deleted one: forward to
    // Washer, then back to Bolt.
    rs->MoveNext();
    EXPECT_EQ(CStr(field(rs, "NAME")), "Washer");
    rs->MovePrevious();
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM PRODUCT"), "Bolt,Washer");

    Variant mark = rs->Bookmark();
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("Dropped"));
    // Cancelling the add drops the new row entirely, so neither the recordset nor the table gains
    // a row.
    rs->CancelUpdate();
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "2");

    // With two rows left, position 2 is Washer.
    rs->setAbsolutePosition(2);
    EXPECT_EQ(CStr(field(rs, "NAME")), "Washer");
    rs->Move(-1);
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");
    // Moving past the end lands on EOF, where AbsolutePosition reports adPosEOF rather than a row
    // number.
    rs->Move(5);
    EXPECT_TRUE(rs->AtEOF());
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    rs->setBookmark(mark);
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");
    // Position 3 does not exist among two rows.
    EXPECT_EQ(raisedNumber([&] { rs->setAbsolutePosition(3); }), hr::InvalidArgument);
}

TEST_P(RecordsetTest, ReadOnlyAndForwardOnlyRecordsetsRefuseChangesAndBackwardMoves)
{
    auto cn = open();
    auto rs = Recordset::create();
    // With no cursor location or type given, the recordset opens server-side and forward-only, per
    // the trailing comment. Its RecordCount is therefore -1, unknown.
    rs->Open(Variant("SELECT * FROM PRODUCT ORDER BY PRODUCTID"), Variant(cn));  // server, forward-only
    EXPECT_EQ(rs->RecordCount(), -1);
    EXPECT_EQ(raisedNumber([&] { rs->GetFields()->Item(int32_t(1))->setValue(Variant("x")); }),
              hr::FeatureNotAvailable);
    rs->MoveNext();
    // Moving backward and detaching from the connection each raise, though the test checks only
    // that some error is raised.
    EXPECT_NE(raisedNumber([&] { rs->MovePrevious(); }), 0);
    EXPECT_NE(raisedNumber([&] { rs->setActiveConnection(std::shared_ptr<Connection>()); }), 0);
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_TRUE(rs->AtEOF());
    // After reading all three rows the cursor is at EOF, where reading a field raises
    // NoCurrentRecord.
    EXPECT_EQ(raisedNumber([&] { field(rs, "NAME"); }), hr::NoCurrentRecord);
}

TEST_P(RecordsetTest, MaxRecordsLimitsTheRowsRead)
{
    auto cn = open();
    for (auto location : {adUseServer, adUseClient}) {
        auto rs = Recordset::create();
        rs->setCursorLocation(location);
        // The same limit of 2 must hold for server and client cursors alike: a row upper bound of
        // 1 means two rows.
        rs->setMaxRecords(2);
        rs->setCacheSize(2);
        rs->Open(Variant("SELECT NAME FROM PRODUCT ORDER BY PRODUCTID"), Variant(cn));
        SafeArray rows = rs->GetRows();
        EXPECT_EQ(rows.ubound(2), 1) << location;
    }
}

// One expected typing: column name, ADO data type, defined size, and the variant type of the value
// read.
struct TypeCase {
    const char* column;
    DataTypeEnum type;
    int32_t definedSize;
    VbVarType varType;
};

TEST_P(RecordsetTest, FieldTypesFollowTheDeclaredColumnTypes)
{
    exec("UPDATE PRODUCT SET RATE = 1.234567, ACTIVE = 1, CREATED = '2024-02-29 13:45:10', WEIGHT = 2.5, "
         "NOTE = 'n', CODE = 'EUR' WHERE PRODUCTID = 1");
    auto cn = open();
    // DOUBLED and SHOUT have no declared type, so they are typed by their expressions.
    auto rs = openClient(cn, "SELECT *, QTY * 2 AS DOUBLED, NAME || '!' AS SHOUT FROM PRODUCT WHERE PRODUCTID = 1");
    const TypeCase cases[] = {
        {"PRODUCTID", adInteger, 4, vbLong},      {"NAME", adVarWChar, 20, vbString},
        {"PRICE", adCurrency, 8, vbCurrency},     {"RATE", adNumeric, 19, vbDouble},
        {"QTY", adSmallInt, 2, vbInteger},        {"ACTIVE", adBoolean, 2, vbBoolean},
        {"CREATED", adDBTimeStamp, 16, vbDate},   {"WEIGHT", adDouble, 8, vbDouble},
        {"NOTE", adLongVarWChar, 1073741823, vbString}, {"CODE", adWChar, 3, vbString},
        {"STOCK", adInteger, 4, vbLong},          {"DOUBLED", adInteger, 4, vbLong},
        {"SHOUT", adVarWChar, 4000, vbString},
    };
    for (const auto& c : cases) {
        const auto& f = rs->GetFields()->Item(std::string_view(c.column));
        EXPECT_EQ(f->Type(), c.type) << c.column;
        EXPECT_EQ(f->DefinedSize(), c.definedSize) << c.column;
        EXPECT_EQ(f->Value().type(), c.varType) << c.column;
    }
    const auto& rate = rs->GetFields()->Item(std::string_view("RATE"));
    // RATE reports precision 12 and scale 6.
    EXPECT_EQ(rate->Precision(), 12);
    EXPECT_EQ(rate->NumericScale(), 6);
    EXPECT_DOUBLE_EQ(rate->Value().asDouble(), 1.234567);
    EXPECT_EQ(formatDate(field(rs, "CREATED").asDate()), "2/29/2024 1:45:10 PM");
    // "Bolt" is 4 characters, and 4 times 2 UTF-16 bytes gives 8.
    EXPECT_EQ(rs->GetFields()->Item(std::string_view("NAME"))->ActualSize(), 8);  // UTF-16 bytes
}

TEST_P(RecordsetTest, AColumnTypedByItsValuesIsTypedForEachRecordsetOfItsOwn)
{
    // The same statement with other values: a row settles the expression's type, no row
    // leaves it to the default; neither open changes the other's fields.
    auto cn = open();
    const std::string sql = "SELECT NAME, QTY * 2 AS DOUBLED FROM PRODUCT WHERE PRODUCTID = ";
    // Each recordset is opened with its own SQL text but shares the connection. WHERE PRODUCTID =
    // 99 matches no row.
    auto first = openClient(cn, sql + "1");
    const auto& doubled = first->GetFields()->Item(std::string_view("DOUBLED"));
    const DataTypeEnum settled = doubled->Type();
    auto none = openClient(cn, sql + "99");
    const DataTypeEnum unsettled = none->GetFields()->Item(std::string_view("DOUBLED"))->Type();
    auto again = openClient(cn, sql + "1");

    EXPECT_EQ(settled, adInteger);
    if (!postgres()) {
        // Only SQLite is checked for the no-row default type.
        EXPECT_EQ(unsettled, adVarWChar);
    }
    // Opening later recordsets with the same statement does not change the type the first one
    // settled. QTY 10 doubled gives 20.
    EXPECT_EQ(doubled->Type(), settled);
    EXPECT_EQ(CLng(doubled->Value()), 20);
    EXPECT_EQ(again->GetFields()->Item(std::string_view("DOUBLED"))->Type(), settled);
    EXPECT_EQ(none->GetFields()->Item(std::string_view("DOUBLED"))->Type(), unsettled);
    EXPECT_EQ(CStr(again->GetFields()->Item(std::string_view("name"))->Value()), "Bolt");
}

TEST_P(RecordsetTest, BooleansDatesAndMoneyAreStoredInTheirPortableForms)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT * FROM PRODUCT WHERE 0=1", adLockOptimistic);
    rs->AddNew();
    // Writes one field of the row being added.
    auto set = [&](const char* name, Variant v) { rs->GetFields()->Item(std::string_view(name))->setValue(v); };
    set("NAME", Variant("Gear"));
    set("ACTIVE", Variant(true));  // automation True is -1
    set("CREATED", Variant(DateSerial(2023, 12, 31).serial + TimeSerial(23, 59, 58).serial));
    set("PRICE", Variant(0.1 + 0.2));  // a double that is not 0.3 in binary
    set("RATE", Variant("123456.1234567"));  // more decimals than the scale
    // One Update inserts the whole row, after which the stored texts below show each conversion.
    rs->Update();
    EXPECT_EQ(scalar("SELECT ACTIVE FROM PRODUCT WHERE NAME='Gear'"), "1");
    EXPECT_EQ(scalar("SELECT CREATED FROM PRODUCT WHERE NAME='Gear'"), "2023-12-31 23:59:58");
    // 0.1 + 0.2 as a double is not exactly 0.3, yet it is stored as money 0.3, and read back as
    // scaled 3000.
    EXPECT_EQ(scalar("SELECT PRICE FROM PRODUCT WHERE NAME='Gear'"), stored("0.3 (real)", "0.3000"));
    // RATE keeps 6 decimals, so .1234567 rounds to .123457.
    EXPECT_EQ(scalar("SELECT RATE FROM PRODUCT WHERE NAME='Gear'"), stored("123456.123457 (real)", "123456.123457"));
    EXPECT_EQ(field(rs, "ACTIVE").type(), vbBoolean);
    EXPECT_TRUE(field(rs, "ACTIVE").asBool());
    EXPECT_EQ(field(rs, "PRICE").asCurrency().scaled, 3000);
    EXPECT_EQ(formatDate(field(rs, "CREATED").asDate()), "12/31/2023 11:59:58 PM");

    set("ACTIVE", Variant(false));
    rs->Update();
    EXPECT_EQ(scalar("SELECT ACTIVE FROM PRODUCT WHERE NAME='Gear'"), "0");
    // Text that is not a number is refused as soon as it is assigned to QTY, before any Update.
    EXPECT_EQ(raisedNumber([&] { set("QTY", Variant("many")); }), hr::TypeMismatch);
}

TEST_P(RecordsetTest, FilterSortFindAndCloneWorkOnTheRowsInMemory)
{
    auto cn = open();
    auto rs = openClient(cn, "SELECT PRODUCTID, NAME, PRICE FROM PRODUCT");
    // Bolt costs 1.5 and Washer 0.1, so a price-descending sort puts Bolt first and Washer last.
    rs->setSort("PRICE DESC");
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");
    rs->MoveLast();
    EXPECT_EQ(CStr(field(rs, "NAME")), "Washer");
    rs->setSort("NAME");
    rs->MoveFirst();
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");

    // PRICE < 1 leaves Nut and Washer. 'n*' matches Nut and 'washer' matches Washer without regard
    // to case, so both rows pass.
    rs->setFilter(Variant("PRICE < 1 AND (NAME LIKE 'n*' OR NAME = 'washer')"));
    EXPECT_EQ(rs->RecordCount(), 2);
    // An empty filter removes the filter, so all three rows count again.
    rs->setFilter(Variant(""));
    EXPECT_EQ(rs->RecordCount(), 3);

    rs->MoveFirst();
    // Find searches forward from the current row. A failed search leaves the cursor at EOF.
    rs->Find("NAME = 'Washer'");
    EXPECT_EQ(CLng(field(rs, "PRODUCTID")), 3);
    rs->Find("NAME = 'Nope'");
    EXPECT_TRUE(rs->AtEOF());
    EXPECT_EQ(raisedNumber([&] { rs->setFilter(Variant("MISSING = 1")); }), hr::InvalidArgument);

    rs->MoveFirst();
    // The clone moves on its own cursor over the same rows, and a bookmark taken from it positions
    // the original.
    auto clone = rs->Clone();
    clone->MoveLast();
    EXPECT_EQ(CStr(field(clone, "NAME")), "Washer");
    EXPECT_EQ(CStr(field(rs, "NAME")), "Bolt");
    rs->setBookmark(clone->Bookmark());
    EXPECT_EQ(CStr(field(rs, "NAME")), "Washer");
    // The clone was attached to the same connection, so closing the connection closes the clone
    // too.
    cn->Close();
    EXPECT_EQ(clone->State(), adStateClosed);
}

TEST_P(RecordsetTest, FabricatedRecordsetsAreBuiltWithFieldsAppendAndAddNew)
{
    auto rs = Recordset::create();
    rs->setCursorLocation(adUseClient);
    // Fields are appended before Open, and Open with no source builds an empty recordset with
    // those fields.
    rs->GetFields()->Append("cn", adBSTR);
    rs->GetFields()->Append("mail", adVarWChar, 255);
    rs->Open();
    for (const char* name : {"alice", "bob"}) {
        // A second AddNew starts while the first row is still being added. RecordCount 2 after the
        // final Update shows both rows were kept.
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("CN"))->setValue(Variant(name));  // names match without case
    }
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->MoveFirst();
    EXPECT_EQ(CStr(field(rs, "cn")), "alice");
    // mail was never set, so it reads as Null.
    EXPECT_TRUE(field(rs, "mail").isNull());
    // Once the recordset is open, no more fields can be appended.
    EXPECT_EQ(raisedNumber([&] { rs->GetFields()->Append("late", adBSTR); }), hr::IllegalOperation);
}

TEST_P(RecordsetTest, LateBoundCallersReachFieldsByNameAndMoveByName)
{
    auto cn = open();
    // ObjectPtr reaches the recordset's members by name, as a late-bound caller would.
    auto rs = ObjectPtr(openClient(cn, "SELECT NAME FROM PRODUCT ORDER BY PRODUCTID"));
    std::vector<std::string> names;
    while (!rs->get("EOF").asBool()) {
        // Calling Fields with "name" returns the field object for that name, whose Value is then
        // read as a property.
        auto f = rs->call("Fields", "name").as<Field>();
        names.push_back(CStr(f->get("Value")));
        rs->call("MoveNext");
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(CLng(rs->get("RecordCount")), 3);
    EXPECT_EQ(CLng(rs->get("State")), adStateOpen);
    // CreateObject builds an object from the ProgID string, and its class is Recordset.
    auto created = CreateObject("ADODB.Recordset");
    EXPECT_EQ(created->className(), "Recordset");
}

TEST_P(RecordsetTest, ARecordsetOpenedWithAConnectionStringOwnsItsConnection)
{
    auto rs = Recordset::create();
    rs->setCursorLocation(adUseClient);
    // The source's connection is a connection string, not a Connection object, so the recordset
    // opens a connection of its own.
    rs->Open(Variant("SELECT NAME FROM PRODUCT"), Variant(connectionString()), adOpenForwardOnly, adLockReadOnly,
             adCmdText);
    auto cn = rs->ActiveConnection();
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), adStateOpen);
    rs->Close();
    // Closing the recordset also closes the connection it opened.
    EXPECT_EQ(cn->State(), adStateClosed);
}

}  // namespace
