// The Lib_SQL table writers: their exact statements, the rows they leave in a real
// SQLite database, the connection they close on every path and the votes they cast.
#include <functional>

#include "components/support/General.h"
#include "components/support/Sql.h"
#include "components/support/SqlStatements.h"
#include "platform/ado/AdoEnums.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/context/ObjectContext.h"
#include "ErrorText.h"
#include "SqlTestSupport.h"

using namespace platform;
using namespace platform::ado;
using namespace support;
using namespace supporttest;
namespace stmt = support::sqlstatement;

namespace {

// Entries are added in the order given. The tests rely on that order, since the writers list
// columns as they come (for example "INSERT T(CODE,NAME)").
DictionaryPtr dict(std::initializer_list<std::pair<const char*, Variant>> entries)
{
    auto d = Dictionary::create();
    for (const auto& [name, value] : entries)
        d->Add(Variant(name), value);
    return d;
}

const Date march7{DateSerial(2004, 3, 7).serial};
// march7 has no time part and march7Afternoon adds 13:45:30. In the plain statements the first
// becomes '3/7/2004' and the second '3/7/2004 1:45:30 PM', so a zero time is left out of the
// literal.
const Date march7Afternoon{DateSerial(2004, 3, 7).serial + TimeSerial(13, 45, 30).serial};

}  // namespace

// Each writer's text is compared whole. With Plain literals, numbers are bare, True and False
// become 1 and 0, Empty and Null become null, and text is N'...' with quotes doubled. With Unicode
// literals every value is quoted, True included as N'True'.
TEST(SqlStatements, TextsOfTheWriters)
{
    using L = stmt::Literals;
    auto o = dict({{"CODE", Variant(int32_t(7))}, {"NAME", Variant("O'Neil")}});
    auto mixed = dict({{"A", Variant()},
                       {"B", Variant::null()},
                       {"C", Variant(true)},
                       {"D", Variant(false)},
                       {"E", Variant(1.5)},
                       {"F", Variant(march7)},
                       {"G", Variant(march7Afternoon)},
                       {"H", Variant("")}});
    auto unicode = dict({{"CODE", Variant(int32_t(7))}, {"NAME", Variant("")}, {"OK", Variant(true)}, {"Q", Variant("it's")}});
    auto keys = dict({{"CURRENCYCODE", Variant("EUR")}, {"ID", Variant(int32_t(3))}});
    auto nullKey = dict({{"CURRENCYCODE", Variant::null()}});
    // An empty dictionary still yields a statement: "()" for an insert and a bare "WHERE " for an
    // update or delete. The failures test shows the database rejecting those.
    auto none = Dictionary::create();

    struct Case {
        std::string got, expected;
    } cases[] = {
        {stmt::insertStatement("T", *o, L::Plain), "INSERT T(CODE,NAME) VALUES (7,N'O''Neil')"},
        {stmt::insertStatement("T", *mixed, L::Plain),
         "INSERT T(A,B,C,D,E,F,G,H) VALUES (null,null,1,0,1.5,'3/7/2004','3/7/2004 1:45:30 PM',N'')"},
        {stmt::insertStatement("T", *unicode, L::Unicode), "INSERT T(CODE,NAME,OK,Q) VALUES (N'7',N'',N'True',N'it''s')"},
        {stmt::insertStatement("dbo.T", *none, L::Plain), "INSERT dbo.T() VALUES ()"},
        {stmt::updateStatement("CURRENCY", *o, *keys, L::Plain),
         "UPDATE CURRENCY SET CODE=7,NAME=N'O''Neil' WHERE CURRENCYCODE=N'EUR' AND ID=3"},
        {stmt::updateStatement("CURRENCY", *o, *keys, L::Unicode),
         "UPDATE CURRENCY SET CODE=N'7',NAME=N'O''Neil' WHERE CURRENCYCODE=N'EUR' AND ID=N'3'"},
        {stmt::updateStatement("CURRENCY", *o, *none, L::Plain), "UPDATE CURRENCY SET CODE=7,NAME=N'O''Neil' WHERE "},
        {stmt::updateStatement("CURRENCY", *o, *nullKey, L::Plain),
         "UPDATE CURRENCY SET CODE=7,NAME=N'O''Neil' WHERE CURRENCYCODE=null"},
        {stmt::deleteStatement("CURRENCY", *keys, L::Unicode), "DELETE FROM CURRENCY WHERE CURRENCYCODE=N'EUR' AND ID=N'3'"},
        {stmt::deleteStatement("CURRENCY", *none, L::Unicode), "DELETE FROM CURRENCY WHERE "},
        {stmt::existsStatement("OFFICE", "NAME", Variant("O'Neil")), "SELECT * FROM OFFICE WHERE (NAME=N'O''Neil')"},
        {stmt::existsStatement("OFFICE", "NAME", Variant::null()), "SELECT * FROM OFFICE WHERE (NAME=null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// A good name comes back unchanged. Any other name raises number -1 with a description that names
// the role ("table") and repeats the name.
TEST(SqlStatements, NamesMustBePlainIdentifiers)
{
    using L = stmt::Literals;
    for (const char* good : {"T", "CURRENCY_RATE", "_x1", "dbo.CURRENCY", "T9"})
        EXPECT_EQ(stmt::requireIdentifier(good, "table"), good);
    for (const char* bad : {"", "1T", "T(A) VALUES (1); --", "[T]", "\"T\"", "a.b.c", ".T", "T.", "T U", "Tä", "T;",
                            "T--", "T/*"}) {
        Error e = raised([&] { stmt::requireIdentifier(bad, "table"); });
        EXPECT_EQ(e.number(), -1) << bad;
        EXPECT_EQ(e.description(), "The table name '" + std::string(bad) +
                                       "' is not a plain identifier (letters, digits and underscore, optionally one "
                                       "owner prefix with a dot).");
    }
    // Dictionary keys become column names and go through the same check. A key carrying SQL raises
    // -1 before any statement exists, whether it is a value or a WHERE key. So does a key that is
    // a number rather than text.
    auto smuggled = dict({{"NAME) VALUES (1); DROP TABLE T; --", Variant(1.0)}});
    EXPECT_EQ(raised([&] { stmt::insertStatement("T", *smuggled, L::Plain); }).number(), -1);
    EXPECT_EQ(raised([&] { stmt::updateStatement("T", *dict({{"A", Variant(1.0)}}), *smuggled, L::Plain); }).number(), -1);
    auto numberKey = Dictionary::create();
    numberKey->Add(Variant(int32_t(1)), Variant(1.0));
    EXPECT_EQ(raised([&] { stmt::deleteStatement("T", *numberKey, L::Unicode); }).number(), -1);
}

namespace {

// Every Writers test starts with one EUR row, so duplicates, updates and deletes have a row to
// hit.
class Writers : public Database {
protected:
    void SetUp() override
    {
        Database::SetUp();
        exec("INSERT INTO CURRENCY VALUES ('EUR', 'Euro', 2, 1.0, 1, NULL);");
    }

    ConnectionPtr open() const { return Sql_GetOpenConnection(connectionString()); }

    // Runs a writer and checks what every call must leave: the connection closed and unset.
    ObjectPtr write(const std::function<ObjectPtr(ConnectionPtr&)>& writer)
    {
        ConnectionPtr cn = open();
        // held keeps a second reference because the writer resets cn. The connection's state can
        // then still be read afterwards, on the raising path as well as the returning one. The
        // Error is rethrown for the caller's raised().
        ConnectionPtr held = cn;
        ObjectPtr result;
        try {
            result = writer(cn);
        } catch (...) {
            EXPECT_FALSE(cn);
            EXPECT_EQ(held->State(), adStateClosed);
            throw;
        }
        EXPECT_FALSE(cn);
        EXPECT_EQ(held->State(), adStateClosed);
        return result;
    }

    std::string currencies() const
    {
        // Renders each row as code:description:decimals, with "null" for nulls, ordered by code so
        // the comparison text is stable.
        return column("SELECT CURRENCYCODE || ':' || IFNULL(DESCRIPTION, 'null') || ':' || IFNULL(DECIMALS, 'null') "
                      "FROM CURRENCY ORDER BY CURRENCYCODE");
    }
};

}  // namespace

TEST_F(Writers, RowsWrittenAndAnUntouchedResult)
{
    ObjectPtr result = write([](ConnectionPtr& cn) {
        return Sql_InsertTable("CURRENCY", *dict({{"CURRENCYCODE", Variant("USD")}, {"DESCRIPTION", Variant("O'Dollar")},
                                                  {"DECIMALS", Variant(int32_t(2))}, {"RATE", Variant(1.25)},
                                                  {"ACTIVE", Variant(true)}, {"CREATED", Variant()}}),
                               cn);
    });
    EXPECT_TRUE(CBool(result->get("Success")));
    // The result has Success True and an empty ReturnKeys dictionary.
    EXPECT_EQ(result->get("ReturnKeys").as<Dictionary>()->Count(), 0);
    // RATE 1.25 is kept, True is stored as 1, and the Empty CREATED is written as NULL.
    EXPECT_EQ(column("SELECT RATE || ',' || ACTIVE || ',' || IFNULL(CREATED, 'null') FROM CURRENCY WHERE CURRENCYCODE='USD'"),
              "1.25,1,null");

    write([](ConnectionPtr& cn) {
        return Sql_InsertTableUnicode("CURRENCY", *dict({{"CURRENCYCODE", Variant("CHF")}, {"DESCRIPTION", Variant("")},
                                                         {"DECIMALS", Variant(int32_t(7))}}),
                                      cn);
    });
    // CHF's empty description shows as nothing between the two colons.
    EXPECT_EQ(currencies(), "CHF::7|EUR:Euro:2|USD:O'Dollar:2");

    write([](ConnectionPtr& cn) {
        // A Null value in a plain update sets the column to NULL, giving "EUR:Euro (EMU):null"
        // below.
        return Sql_UpdateTable("CURRENCY", *dict({{"DESCRIPTION", Variant("Euro (EMU)")}, {"DECIMALS", Variant::null()}}),
                               *dict({{"CURRENCYCODE", Variant("EUR")}}), cn);
    });
    write([](ConnectionPtr& cn) {
        // The row is matched by both keys. The Unicode literal N'7' for the INT column DECIMALS
        // still finds CHF, as the changed description shows.
        return Sql_UpdateTableUnicode("CURRENCY", *dict({{"DESCRIPTION", Variant("Franc 'CH'")}}),
                                      *dict({{"CURRENCYCODE", Variant("CHF")}, {"DECIMALS", Variant(int32_t(7))}}), cn);
    });
    EXPECT_EQ(currencies(), "CHF:Franc 'CH':7|EUR:Euro (EMU):null|USD:O'Dollar:2");

    // Matching no row is no failure, a Null key included.
    write([](ConnectionPtr& cn) {
        // The Null key becomes "CURRENCYCODE=null". An SQL comparison with null is never true, so
        // no row matches and the writer still succeeds.
        return Sql_UpdateTable("CURRENCY", *dict({{"DESCRIPTION", Variant("x")}}),
                               *dict({{"CURRENCYCODE", Variant::null()}}), cn);
    });
    write([](ConnectionPtr& cn) {
        return Sql_DeleteTableUnicode("CURRENCY", *dict({{"CURRENCYCODE", Variant("GBP")}}), cn);
    });
    EXPECT_EQ(currencies(), "CHF:Franc 'CH':7|EUR:Euro (EMU):null|USD:O'Dollar:2");

    write([](ConnectionPtr& cn) {
        return Sql_DeleteTableUnicode("CURRENCY", *dict({{"CURRENCYCODE", Variant("USD")}, {"DECIMALS", Variant(int32_t(2))}}),
                                      cn);
    });
    EXPECT_EQ(currencies(), "CHF:Franc 'CH':7|EUR:Euro (EMU):null");
    // Successful writes leave no log entry.
    EXPECT_TRUE(g_entries.empty());
}

TEST_F(Writers, FailuresCloseTheConnectionChangeNothingAndRaiseWithTheWritersName)
{
    auto none = Dictionary::create();
    auto eur = dict({{"CURRENCYCODE", Variant("EUR")}});
    struct Case {
        const char* method;
        std::function<ObjectPtr(ConnectionPtr&)> writer;
        int32_t number;  // 0: whatever the database answers
    } cases[] = {
        {"Sql_InsertTable", [&](ConnectionPtr& cn) { return Sql_InsertTable("CURRENCY", *none, cn); }, 0},
        {"Sql_InsertTable", [&](ConnectionPtr& cn) { return Sql_InsertTable("CURRENCY", *eur, cn); }, 0},  // duplicate
        {"Sql_InsertTableUnicode",
         [&](ConnectionPtr& cn) {
             return Sql_InsertTableUnicode("CURRENCY", *dict({{"CURRENCYCODE", Variant("NUL")}, {"DECIMALS", Variant::null()}}), cn);
         },
         err::InvalidUseOfNull},
        {"Sql_UpdateTable",
         [&](ConnectionPtr& cn) { return Sql_UpdateTable("CURRENCY", *dict({{"DECIMALS", Variant(int32_t(9))}}), *none, cn); }, 0},
        {"Sql_UpdateTableUnicode",
         [&](ConnectionPtr& cn) {
             return Sql_UpdateTableUnicode("CURRENCY", *dict({{"NOSUCHCOLUMN", Variant("x")}}), *eur, cn);
         },
         0},
        {"Sql_DeleteTableUnicode", [&](ConnectionPtr& cn) { return Sql_DeleteTableUnicode("CURRENCY", *none, cn); }, 0},
        {"Sql_DeleteTableUnicode",
         [&](ConnectionPtr& cn) { return Sql_DeleteTableUnicode("CURRENCY WHERE 1=1 OR ", *eur, cn); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The log is cleared for each case, so the count below is for this case alone.
        g_entries.clear();
        Error e = raised([&] { write(c.writer); });
        EXPECT_NE(e.number(), 0);
        if (c.number) {
            EXPECT_EQ(e.number(), c.number);
        }
        // The writer's handler appends its own name as a " METHOD: " line between CRLFs.
        EXPECT_NE(e.description().find(CRLF + " METHOD: " + c.method + CRLF), std::string::npos) << e.description();
        EXPECT_EQ(g_entries.size(), 1u);  // logged once by the writer's handler
        // After every failure the table still holds only the seeded row.
        EXPECT_EQ(currencies(), "EUR:Euro:2");
    }
    // Without a connection the failure path runs as well.
    ConnectionPtr unset;
    // Called directly rather than through write(), since there is no connection whose state could
    // be checked.
    EXPECT_EQ(raised([&] { Sql_InsertTable("CURRENCY", *eur, unset); }).number(), err::ObjectVariableNotSet);
}

// ---- votes inside an object-context transaction -----------------------------------------

namespace {

// Shared through a global because the dispatch handlers are captureless lambdas. Votes::SetUp sets
// it for each test's own database.
std::string g_connectionString;

// A component that writes currencies through the table writers, as the business rules do.
class CurrencyWriter : public Object {
public:
    std::string className() const override { return "CurrencyWriter"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<CurrencyWriter>;
        // Built once. Each entry gives a name, an invoke kind, an argument count and a handler
        // that receives the call's arguments.
        static const DispatchTable t = DispatchTable::of<CurrencyWriter>({
            E{"Insert", InvokeKind::Method, 1,
              [](CurrencyWriter&, Args& a) {
                  // Each write gets its own open connection from Sql_GetOpenConnection, and a
                  // failure of Sql_InsertTable leaves this handler as a raised Error.
                  ConnectionPtr cn = Sql_GetOpenConnection(g_connectionString);
                  Sql_InsertTable("CURRENCY", *dict({{"CURRENCYCODE", a[0]}}), cn);
                  return Variant();
              }},
            // Writes `first` itself, then `second` through a collaborator (or itself when
            // `own` is True); answers the number of the second write's failure, 0 if none,
            // as a caller that reports the failure instead of raising would.
            E{"InsertTwo", InvokeKind::Method, 3,
              [](CurrencyWriter&, Args& a) {
                  ConnectionPtr cn = Sql_GetOpenConnection(g_connectionString);
                  Sql_InsertTable("CURRENCY", *dict({{"CURRENCYCODE", a[0]}}), cn);
                  try {
                      if (CBool(a[2])) {
                          // A fresh connection is needed because the first Sql_InsertTable leaves
                          // cn unset.
                          cn = Sql_GetOpenConnection(g_connectionString);
                          Sql_InsertTable("CURRENCY", *dict({{"CURRENCYCODE", a[1]}}), cn);
                      } else {
                          // The collaborator is a second CurrencyWriter. Its Insert raises into
                          // this handler, and the tests expect that failure to roll back the
                          // caller's own first write too.
                          Gen_GetComponent("SupportTest.CurrencyWriter")->call("Insert", a[1]);
                      }
                  } catch (const Error& e) {
                      return Variant(e.number());
                  }
                  return Variant(int32_t(0));
              }},
            // Writes the currency (a complete vote), then asks Sql_KeyExistsInTable by the
            // given key name on a table name it refuses: only a test that runs fails and
            // votes abort. Answers the failure's number, 0 if none.
            E{"WriteThenAskRefusedTable", InvokeKind::Method, 2,
              [](CurrencyWriter&, Args& a) {
                  ConnectionPtr cn = Sql_GetOpenConnection(g_connectionString);
                  auto keys = dict({{"CURRENCYCODE", a[0]}});
                  Sql_InsertTable("CURRENCY", *keys, cn);
                  // The key test needs a fresh open connection, since the insert left cn unset.
                  cn = Sql_GetOpenConnection(g_connectionString);
                  try {
                      Sql_KeyExistsInTable("CURRENCY;", *keys, a[1], cn);
                  } catch (const Error& e) {
                      return Variant(e.number());
                  }
                  return Variant(int32_t(0));
              }},
        });
        return t;
    }
};

// Registered with TransactionAttribute::Required. The tests read the table only after releasing
// the root object, and they expect its writes to be committed or rolled back together.
ClassRegistration writerClass({"SupportTest.CurrencyWriter", "", TransactionAttribute::Required,
                               ThreadingModel::Apartment, [] { return std::make_shared<CurrencyWriter>(); }});

class Votes : public Writers {
protected:
    void SetUp() override
    {
        Writers::SetUp();
        // Each test has its own temporary folder, so the string is set anew every time.
        g_connectionString = connectionString();
    }
};

}  // namespace

TEST_F(Votes, ACollaboratorsRefusedWriteDoomsTheCallersTransaction)
{
    auto root = CreateObject("SupportTest.CurrencyWriter");
    // The collaborator's duplicate-key failure is caught and answered as a nonzero number rather
    // than raised, yet CHF is still rolled back.
    EXPECT_NE(CLng(root->call("InsertTwo", "CHF", "EUR", false)), 0);  // EUR exists: the collaborator's write fails
    root.reset();
    EXPECT_EQ(column("SELECT group_concat(CURRENCYCODE) FROM CURRENCY"), "EUR");  // CHF rolled back with it
}

TEST_F(Votes, TheCallersOwnRefusedWriteDoomsItsTransaction)
{
    auto root = CreateObject("SupportTest.CurrencyWriter");
    EXPECT_NE(CLng(root->call("InsertTwo", "CHF", "EUR", true)), 0);
    root.reset();
    EXPECT_EQ(column("SELECT group_concat(CURRENCYCODE) FROM CURRENCY"), "EUR");
}

TEST_F(Votes, SuccessfulWritesCommitTogether)
{
    auto root = CreateObject("SupportTest.CurrencyWriter");
    EXPECT_EQ(CLng(root->call("InsertTwo", "CHF", "USD", false)), 0);
    root.reset();
    EXPECT_EQ(column("SELECT group_concat(CURRENCYCODE) FROM (SELECT CURRENCYCODE FROM CURRENCY ORDER BY 1)"),
              "CHF,EUR,USD");
}

TEST_F(Votes, ExistsInTableVotesOnlyWhenTheKeyIsPresent)
{
    auto root = CreateObject("SupportTest.CurrencyWriter");
    // No CURRENCYCODE-style key named NOSUCHKEY is present, so no test runs and the refused name
    // goes unchecked. CHF commits once this root is replaced by the next object.
    EXPECT_EQ(CLng(root->call("WriteThenAskRefusedTable", "CHF", "NOSUCHKEY")), 0);  // no test, no vote
    root = CreateObject("SupportTest.CurrencyWriter");
    // With the key present the test runs, and the refused table name raises -1, so USD is rolled
    // back and only CHF and EUR remain.
    EXPECT_EQ(CLng(root->call("WriteThenAskRefusedTable", "USD", "CURRENCYCODE")), -1);  // refused: votes abort
    root.reset();
    EXPECT_EQ(column("SELECT group_concat(CURRENCYCODE) FROM (SELECT CURRENCYCODE FROM CURRENCY ORDER BY 1)"), "CHF,EUR");
}
