// The Lib_SQL readers on a real SQLite database: what they return, what they close on
// every path, the texts of their failures, and literals that survive the database.
#include <functional>

#include "components/support/ErrorHandling.h"
#include "components/support/Sql.h"
#include "components/support/Utilities.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "ErrorText.h"
#include "SqlTestSupport.h"

using namespace platform;
using namespace platform::ado;
using namespace support;
using namespace supporttest;

namespace {

// Returns the value of the named field in the recordset's current row.
Variant field(const RecordsetPtr& rs, const char* name) { return rs->GetFields()->Item(std::string_view(name))->Value(); }

// Each test gets a fresh database from the Database fixture. SetUp adds three currency rows, and
// the XAU row has Null DECIMALS.
class Sql : public Database {
protected:
    void SetUp() override
    {
        Database::SetUp();
        exec("INSERT INTO CURRENCY VALUES ('EUR', 'Euro', 2, 1.0, 1, '2004-03-07 00:00:00');"
             "INSERT INTO CURRENCY VALUES ('JPY', 'Yen', 0, 130.5, 1, NULL);"
             "INSERT INTO CURRENCY VALUES ('XAU', 'Gold', NULL, NULL, 0, NULL);");
    }

    // Whether a closed connection of this string went back to the thread's pool, which
    // is where Close leaves it; a connection still open is not there.
    bool connectionWasClosed() const { return ConnectionPool::take(connectionString()) != nullptr; }
};

}  // namespace

TEST_F(Sql, OpenAndCloseProcedures)
{
    // Sql_CloseConnection closes an open connection and unsets the pointer. On a closed connection
    // it only unsets the pointer, and on an unset one it does nothing.
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), adStateOpen);
    // A second reference keeps the connection reachable after the procedure unsets cn, so its
    // state can still be read.
    ConnectionPtr held = cn;
    Sql_CloseConnection(cn);
    EXPECT_FALSE(cn);
    EXPECT_EQ(held->State(), adStateClosed);
    cn = held;
    Sql_CloseConnection(cn);  // closed already: only unset
    EXPECT_FALSE(cn);
    Sql_CloseConnection(cn);  // unset: nothing
    EXPECT_FALSE(cn);

    // held is assigned inside the argument so that the connection can be checked after
    // Sql_CloseRecordset, which closes only the recordset.
    RecordsetPtr rs = Sql_GetReadonlyRecordset("SELECT * FROM CURRENCY", held = Sql_GetOpenConnection(connectionString()));
    RecordsetPtr keep = rs;
    Sql_CloseRecordset(rs);
    EXPECT_FALSE(rs);
    EXPECT_EQ(keep->State(), adStateClosed);
    EXPECT_EQ(held->State(), adStateOpen);  // the recordset alone

    rs = Sql_GetReadonlyRecordset("SELECT * FROM CURRENCY", held);
    keep = rs;
    // This call closes both the recordset and its connection, and it also detaches the connection
    // from the recordset.
    Sql_CloseRecordsetAndConnection(rs);
    EXPECT_FALSE(rs);
    EXPECT_EQ(keep->State(), adStateClosed);
    EXPECT_EQ(held->State(), adStateClosed);
    EXPECT_FALSE(keep->ActiveConnection());

    RecordsetPtr unset;
    // An unset recordset is not tolerated here: the call raises ObjectVariableNotSet.
    EXPECT_EQ(raised([&] { Sql_CloseRecordsetAndConnection(unset); }).number(), err::ObjectVariableNotSet);
}

TEST_F(Sql, OpenConnectionFailureIsReportedThroughTheLayeredText)
{
    // For a provider that cannot be loaded, the error comes wrapped in a block naming the method,
    // with no INFO line. It is logged once as a type 0 entry.
    Error e = raised([] { Sql_GetOpenConnection("Provider=NoSuchProvider;Data Source=x"); });
    EXPECT_NE(e.number(), 0);
    EXPECT_NE(e.description().find(" METHOD: Lib_SQL.Sql_GetOpenConnection" + CRLF), std::string::npos);
    EXPECT_EQ(e.description().find(" INFO: "), std::string::npos);
    ASSERT_EQ(g_entries.size(), 1u);
    EXPECT_EQ(g_entries[0].type, 0);
}

TEST_F(Sql, DisconnectedRecordsetNeedsNoDatabaseOnceRead)
{
    // Both the default read and the read-committed read are checked. After each read the
    // connection is back in the pool; the test then clears the pool and deletes the database file,
    // so everything read afterwards comes from the recordset alone.
    for (bool readCommitted : {false, true}) {
        RecordsetPtr rs = Sql_GetDisconnectedRecordset(
            "SELECT CURRENCYCODE, DECIMALS FROM CURRENCY ORDER BY CURRENCYCODE", connectionString(), readCommitted);
        EXPECT_FALSE(rs->ActiveConnection());
        EXPECT_TRUE(connectionWasClosed());
        ConnectionPool::clear();
        std::filesystem::remove(m_path);  // every row is in the recordset
        EXPECT_EQ(rs->RecordCount(), 3);
        std::string codes;
        // Null DECIMALS is written as "null" by hand because CStr of Null would raise.
        for (; !rs->AtEOF(); rs->MoveNext())
            codes += CStr(field(rs, "CURRENCYCODE")) + "=" + (field(rs, "DECIMALS").isNull() ? "null" : CStr(field(rs, "DECIMALS"))) + ";";
        EXPECT_EQ(codes, "EUR=2;JPY=0;XAU=null;");
        // Moving back to the first row after reaching the end shows that the recordset can scroll
        // without its database.
        rs->MoveFirst();
        EXPECT_EQ(CStr(field(rs, "CURRENCYCODE")), "EUR");
        // Rebuilds the deleted database and its rows for the next round.
        SetUp();  // a fresh database for the second round
    }
}

TEST_F(Sql, ReaderFailuresCarryTheConnectionErrorsAndTheStatement)
{
    // A failure in the middle of the disconnected read still closes its own connection.
    Error e = raised([&] { Sql_GetDisconnectedRecordset("SELECT * FROM X", connectionString()); });
    EXPECT_NE(e.number(), 0);
    std::string desc = e.description();
    EXPECT_NE(desc.find(" METHOD: Lib_SQL.Sql_GetDisconnectedRecordset" + CRLF), std::string::npos);
    // The INFO line lists the connection's errors: a count in parentheses, then each description
    // with its number in brackets, then the statement. The bracketed number equals the number that
    // was raised.
    size_t info = desc.find(" INFO: Error(s) from connection object:  (1)");
    ASSERT_NE(info, std::string::npos) << desc;
    EXPECT_NE(desc.find("[" + std::to_string(e.number()) + "] executing: 'SELECT * FROM X'." + CRLF, info), std::string::npos)
        << desc;
    EXPECT_TRUE(connectionWasClosed());

    // The read-only reader leaves the caller's connection open.
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    // Sql_GetReadonlyRecordset keeps the caller's connection open when it fails. The connection's
    // errors can therefore still be read afterwards, and they must match the INFO text.
    e = raised([&] { Sql_GetReadonlyRecordset("SELECT * FROM X", cn); });
    EXPECT_NE(e.description().find(" METHOD: Lib_SQL.Sql_GetReadonlyRecordset" + CRLF), std::string::npos);
    EXPECT_NE(e.description().find(" INFO: " + Err_GetConnectionErrors(cn) + " executing: 'SELECT * FROM X'." + CRLF),
              std::string::npos)
        << e.description();
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), adStateOpen);

    // The writable reader closes it.
    ConnectionPtr held = cn;
    // SQL_GetWritableRecordset closes the caller's connection when it fails and unsets the
    // pointer, and held shows the connection closed.
    e = raised([&] { SQL_GetWritableRecordset("SELECT * FROM X", cn, adLockBatchOptimistic); });
    EXPECT_NE(e.description().find(" METHOD: Lib_SQL.SQL_GetWritableRecordset" + CRLF), std::string::npos);
    EXPECT_NE(e.description().find("executing: 'SELECT * FROM X'"), std::string::npos);
    EXPECT_FALSE(cn);
    EXPECT_EQ(held->State(), adStateClosed);
}

TEST_F(Sql, ConnectionErrorsText)
{
    // No connection and a connection without errors both give an empty text. After one failed
    // statement, the text is the header with count 1, the description and the number in brackets,
    // with no statement added.
    EXPECT_EQ(Err_GetConnectionErrors(nullptr), "");
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    EXPECT_EQ(Err_GetConnectionErrors(cn), "");
    Error e = raised([&] { cn->Execute("SELECT * FROM X"); });
    EXPECT_EQ(Err_GetConnectionErrors(cn),
              "Error(s) from connection object:  (1)" + cn->GetErrors()->Item(0)->Description() + "[" +
                  std::to_string(e.number()) + "]");
    Sql_CloseConnection(cn);
}

TEST_F(Sql, WritableRecordsetIsDetachedAndSendsItsChangesInOneBatch)
{
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    // The returned recordset has no active connection, while the caller's connection stays open
    // for the later batch.
    RecordsetPtr rs = SQL_GetWritableRecordset("SELECT CURRENCYCODE, DESCRIPTION FROM CURRENCY ORDER BY CURRENCYCODE", cn,
                                               adLockBatchOptimistic);
    EXPECT_FALSE(rs->ActiveConnection());
    ASSERT_TRUE(cn);
    EXPECT_EQ(cn->State(), adStateOpen);
    // Changes one existing row and adds one more, and Update stores both changes only in the
    // detached recordset.
    rs->GetFields()->Item(std::string_view("DESCRIPTION"))->setValue(Variant("Euro (EMU)"));
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("CURRENCYCODE"))->setValue(Variant("CHF"));
    rs->GetFields()->Item(std::string_view("DESCRIPTION"))->setValue(Variant("Franc"));
    rs->Update();
    EXPECT_EQ(column("SELECT DESCRIPTION FROM CURRENCY WHERE CURRENCYCODE='EUR'"), "Euro");  // nothing sent yet
    // Reattaching the connection lets UpdateBatch send both changes together. CHF sorts first, so
    // the new row leads the list.
    rs->setActiveConnection(cn);
    rs->UpdateBatch();
    EXPECT_EQ(column("SELECT DESCRIPTION FROM CURRENCY ORDER BY CURRENCYCODE"), "Franc|Euro (EMU)|Yen|Gold");
    Sql_CloseConnection(cn);
}

TEST_F(Sql, RecordAsDictionary)
{
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    RecordsetPtr rs = Sql_GetReadonlyRecordset("SELECT CURRENCYCODE AS ID, DESCRIPTION AS NAME, DECIMALS FROM CURRENCY "
                                               "WHERE CURRENCYCODE = 'XAU'",
                                               cn);
    // The keys are the column names as the statement aliases them, in column order. A Null value
    // stays Null, and keys are compared exactly.
    DictionaryPtr row = Sql_GetRecordAsDictionary(rs);
    ASSERT_EQ(row->Count(), 3);
    EXPECT_EQ(CStr(row->Keys().at(0)), "ID");
    EXPECT_EQ(CStr(row->Keys().at(1)), "NAME");
    EXPECT_EQ(CStr(row->Item(Variant("NAME"))), "Gold");
    EXPECT_TRUE(row->Item(Variant("DECIMALS")).isNull());
    EXPECT_FALSE(row->Exists(Variant("name")));  // exact key comparison
    EXPECT_EQ(rs->State(), adStateOpen);        // neither moved nor closed
    EXPECT_FALSE(rs->AtEOF());

    rs = Sql_GetReadonlyRecordset("SELECT CURRENCYCODE AS A, DESCRIPTION AS A FROM CURRENCY WHERE CURRENCYCODE = 'EUR'", cn);
    // Two columns named A give a single entry, which holds the first column's value.
    row = Sql_GetRecordAsDictionary(rs);
    ASSERT_EQ(row->Count(), 1);
    EXPECT_EQ(CStr(row->Item(Variant("A"))), "EUR");  // the first of a repeated name

    // The dictionary is empty both at EOF and for a statement that returns no rows.
    rs->MoveNext();
    EXPECT_EQ(Sql_GetRecordAsDictionary(rs)->Count(), 0);  // EOF
    rs = Sql_GetReadonlyRecordset("SELECT * FROM CURRENCY WHERE 0=1", cn);
    EXPECT_EQ(Sql_GetRecordAsDictionary(rs)->Count(), 0);
    Sql_CloseRecordsetAndConnection(rs);
}

TEST_F(Sql, RecordsAsDictionaryKeepsTheFirstOfARepeatedKeyAndNotesIt)
{
    exec("INSERT INTO OFFICE VALUES (1, 'A', NULL); INSERT INTO OFFICE VALUES (2, 'B', NULL);"
         "INSERT INTO OFFICE VALUES (3, 'C', NULL);");
    // The CASE turns OFFICEID 3 into 1, so key 1 repeats on the third row. The first row's A is
    // kept and C is dropped. A type 1 entry is logged with the text naming the statement and the
    // repeated key in its source field.
    const std::string sql = "SELECT CASE WHEN OFFICEID = 3 THEN 1 ELSE OFFICEID END, NAME FROM OFFICE ORDER BY OFFICEID";
    DictionaryPtr pairs = Sql_GetRecordsAsDictionary(connectionString(), sql);
    ASSERT_EQ(pairs->Count(), 2);
    EXPECT_EQ(CStr(pairs->Item(Variant(int32_t(1)))), "A");
    EXPECT_EQ(CStr(pairs->Item(Variant(int32_t(2)))), "B");
    EXPECT_FALSE(pairs->Exists(Variant("1")));  // keys keep their type
    ASSERT_EQ(g_entries.size(), 1u);
    EXPECT_EQ(g_entries[0].type, 1);
    EXPECT_EQ(g_entries[0].source, "Improper SQL statement '" + sql +
                                       "' to create a dictionary. The statement resulted in double key value: '1'");
    // The reader opens and closes its own connection, and it still closes it after meeting the
    // repeated key.
    EXPECT_TRUE(connectionWasClosed());
}

TEST_F(Sql, RecordsAsDictionaryOfOneColumnFailsOnTheFirstRowAndStillCloses)
{
    const std::string sql = "SELECT CURRENCYCODE FROM CURRENCY";
    // With a single column, the read fails on the first row. The error keeps its number, and its
    // block names the method and the statement.
    Error e = raised([&] { Sql_GetRecordsAsDictionary(connectionString(), sql); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800A0CC1));  // the second column is not there
    EXPECT_NE(e.description().find(" METHOD: Lib_SQL.Sql_GetRecordsAsDictionary. SQL: '" + sql + "'" + CRLF),
              std::string::npos);
    EXPECT_TRUE(connectionWasClosed());
    // With no rows no column is read, so the same statement returns an empty dictionary instead of
    // failing.
    EXPECT_EQ(Sql_GetRecordsAsDictionary(connectionString(), sql + " WHERE 0=1")->Count(), 0);
}

TEST_F(Sql, RecordExists)
{
    // Sql_RecordExists answers whether the statement returns a row, and it closes its own
    // connection either way.
    EXPECT_TRUE(Sql_RecordExists("SELECT * FROM CURRENCY WHERE CURRENCYCODE = 'EUR'", connectionString()));
    EXPECT_FALSE(Sql_RecordExists("SELECT * FROM CURRENCY WHERE CURRENCYCODE = 'USD'", connectionString(), true));
    EXPECT_TRUE(connectionWasClosed());
    // No handler of its own: the database's error arrives unwrapped.
    Error e = raised([&] { Sql_RecordExists("SELECT * FROM X", connectionString()); });
    EXPECT_NE(e.number(), 0);
    EXPECT_EQ(e.description().find("METHOD:"), std::string::npos);
}

TEST_F(Sql, ExistsInTable)
{
    exec("INSERT INTO OFFICE VALUES (1, 'O''Neil', 'EUR');");
    auto dict = Dictionary::create();
    dict->Add(Variant("CURRENCYCODE"), Variant("EUR"));
    dict->Add(Variant("NAME"), Variant("O'Neil"));
    dict->Add(Variant("NOTHING"), Variant::null());

    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    ConnectionPtr held = cn;
    // Sql_ExistsInTable returns false at once when the dictionary has no such key, and it leaves
    // the connection open and set.
    EXPECT_FALSE(Sql_ExistsInTable("OFFICE", *dict, Variant("ABSENT"), "NAME", cn));
    ASSERT_TRUE(cn);  // key absent: connection untouched
    EXPECT_EQ(cn->State(), adStateOpen);

    // Sql_KeyExistsInTable uses the key as the column name. After the query it closes the caller's
    // connection and unsets the pointer.
    EXPECT_TRUE(Sql_KeyExistsInTable("OFFICE", *dict, Variant("CURRENCYCODE"), cn));
    EXPECT_FALSE(cn);
    EXPECT_EQ(held->State(), adStateClosed);

    cn = Sql_GetOpenConnection(connectionString());
    // The quote in O'Neil reaches the database encoded, so the stored row is found.
    EXPECT_TRUE(Sql_KeyExistsInTable("OFFICE", *dict, Variant("NAME"), cn));  // N'O''Neil'
    cn = Sql_GetOpenConnection(connectionString());
    // A Null value is written as null, and a comparison with null matches no row; the connection
    // is closed all the same.
    EXPECT_FALSE(Sql_ExistsInTable("OFFICE", *dict, Variant("NOTHING"), "NAME", cn));  // = null matches nothing
    EXPECT_FALSE(cn);

    // Names that are no plain identifiers never reach the database.
    for (const char* table : {"OFFICE WHERE 1=1 --", "OFFICE;DELETE FROM OFFICE", "[OFFICE]", "", "a.b.c", "1X"}) {
        // Each name is refused with error -1 and a block naming Sql_ExistsInTable: a name with a
        // trailing clause, one with a second statement, one in brackets, an empty one, one with
        // three parts and one starting with a digit. The connection is closed even so.
        cn = held = Sql_GetOpenConnection(connectionString());
        Error e = raised([&] { Sql_KeyExistsInTable(table, *dict, Variant("NAME"), cn); });
        EXPECT_EQ(e.number(), -1) << table;
        EXPECT_NE(e.description().find(" METHOD: Sql_ExistsInTable" + CRLF), std::string::npos);
        EXPECT_NE(e.description().find("is not a plain identifier"), std::string::npos);
        EXPECT_EQ(held->State(), adStateClosed);
    }
    cn = Sql_GetOpenConnection(connectionString());
    // A two-part dbo. name is accepted. The row count shows that no refused name ran its extra
    // statement, such as the DELETE.
    EXPECT_TRUE(Sql_ExistsInTable("dbo.OFFICE", *dict, Variant("NAME"), "NAME", cn));
    EXPECT_EQ(column("SELECT count(*) FROM OFFICE"), "1");
}

// Every literal the encoders write reads back from the database as the value it encodes.
TEST_F(Sql, EncodedTextsSurviveTheDatabase)
{
    // The texts cover quotes, brackets, LIKE wildcards, backslashes, comment and placeholder
    // syntax, line breaks and tabs, non-ASCII and surrogate-pair characters, trailing blanks and
    // the empty text.
    const std::string hostile[] = {
        "O'Neil",
        "''",
        "'; DROP TABLE TEXTS; --",
        "x' OR '1'='1",
        "[bracket] ]close",
        "50%_off",
        "a_b",
        "axb",
        "back\\slash \\' \\\\",
        "\"double\" quotes",
        "N'nested'",
        "/* comment */ -- line",
        "{d '2004-03-07'}",
        "?",
        "line\r\nbreak\ttab",
        "Ünïcödé € Straße",
        "日本語テキスト",
        "emoji 😀 surrogate",
        "trailing blanks  ",
        "",
    };
    Utilities u;
    int id = 0;
    for (const auto& text : hostile) {
        ++id;
        auto fields = Dictionary::create();
        fields->Add(Variant("ID"), Variant(int32_t(id)));
        fields->Add(Variant("VALUE"), Variant(text));
        ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
        // Each row is inserted through a connection opened for it alone.
        Sql_InsertTableUnicode("TEXTS", *fields, cn);
    }
    ASSERT_EQ(column("SELECT count(*) FROM TEXTS"), std::to_string(id));
    id = 0;
    for (const auto& text : hostile) {
        ++id;
        SCOPED_TRACE(text);
        // Stored byte for byte.
        EXPECT_EQ(column("SELECT VALUE FROM TEXTS WHERE ID = " + std::to_string(id)), text);
        // Read back through a recordset and found again by the literal.
        RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT VALUE FROM TEXTS WHERE ID = " + u.SQLEncodeLng(id),
                                                       connectionString());
        ASSERT_FALSE(rs->AtEOF());
        EXPECT_EQ(CStr(field(rs, "VALUE")), text);
        // The equality literal must find the row that was stored with this id.
        rs = Sql_GetDisconnectedRecordset("SELECT ID FROM TEXTS WHERE VALUE = " + u.SQLEncodeStr(text), connectionString());
        ASSERT_FALSE(rs->AtEOF());
        EXPECT_EQ(CLng(field(rs, "ID")), id);
        // The LIKE encoder matches the text itself, not a text its wildcards would.
        rs = Sql_GetDisconnectedRecordset("SELECT ID FROM TEXTS WHERE VALUE LIKE " + u.SQLEncodeStrForLIKE(text),
                                          connectionString());
        // Exactly one row must match: if a_b were written as an unescaped pattern, it would also
        // match the axb row.
        ASSERT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(CLng(field(rs, "ID")), id);
    }
}

TEST_F(Sql, EncodedNumbersAndDatesSurviveTheDatabase)
{
    Utilities u;
    const double doubles[] = {0.0, -0.5, 1234.5678, 1e-7, -3.25e15, 130.5};
    // Each double is written as a literal, selected back and compared within a few units in the
    // last place.
    for (double d : doubles) {
        SCOPED_TRACE(d);
        RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT " + u.SQLEncodeDbl(d) + " AS V", connectionString());
        EXPECT_DOUBLE_EQ(CDbl(field(rs, "V")), d);
    }
    // The smallest Long is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in int32_t.
    for (int32_t l : {0, -1, 2147483647, -2147483647 - 1}) {
        RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT " + u.SQLEncodeLng(l) + " AS V", connectionString());
        EXPECT_EQ(CLng(field(rs, "V")), l);
    }
    // The date serial and the time serial add up to one Date value holding both.
    const Date when{DateSerial(2004, 3, 7).serial + TimeSerial(13, 45, 30).serial};
    ConnectionPtr cn = Sql_GetOpenConnection(connectionString());
    // SQLEncodeDateTime keeps the time, while SQLEncodeDate writes only the day, so the JPY row
    // reads back at midnight.
    cn->Execute("UPDATE CURRENCY SET CREATED = " + u.SQLEncodeDateTime(Variant(when)) + " WHERE CURRENCYCODE = 'EUR'");
    cn->Execute("UPDATE CURRENCY SET CREATED = " + u.SQLEncodeDate(Variant(when)) + " WHERE CURRENCYCODE = 'JPY'");
    Sql_CloseConnection(cn);
    RecordsetPtr rs = Sql_GetDisconnectedRecordset("SELECT CREATED FROM CURRENCY WHERE CURRENCYCODE IN ('EUR', 'JPY') "
                                                   "ORDER BY CURRENCYCODE",
                                                   connectionString());
    EXPECT_EQ(CDate(field(rs, "CREATED")), when);
    rs->MoveNext();
    EXPECT_EQ(CDate(field(rs, "CREATED")), DateSerial(2004, 3, 7));
}
