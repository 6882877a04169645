// Corvane.TCurrency on a real common database, each call in its own transaction: the
// message keys of the business rules, the period checks of the rate validation, the
// direct writers, the votes, and two rate writers racing for overlapping periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "components/corvane/CorvaneError.h"
#include "CurrencyDatabase.h"
#include "components/corvane/tests/TestValues.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"

using namespace platform;
using namespace corvane;
using namespace corvanetest;

namespace {

// Wraps a DateSerial value in a Variant so the cases below can pass dates the same way the
// writer's dispatch methods receive them.
Variant date(int y, int m, int d) { return Variant(DateSerial(y, m, d)); }

// Makes a fresh Corvane.TCurrency for every call and splits the columns into a names array and a
// values array. No writer object is shared between cases.
Variant currencyScript(const char* operation, const char* table, const Columns& columns)
{
    // The returned Variant is what messages() turns into the semicolon-joined keys that the cases
    // compare against; an empty string means nothing was reported.
    return CreateObject("Corvane.TCurrency")->call(operation, table, names(columns), values(columns));
}

// Answers for the tables that refer to a currency: the code "REF" is still used.
class Owner : public Object {
public:
    // Stands in for the owner class that references.ini names for BUSINESSPARTNER.CURRENCYCODE.
    std::string className() const override { return "Owner"; }
    // Exists takes three arguments and reads only the first element of the third one, the values
    // array. It answers true only for the code "REF", so every other code counts as unused.
    // BeforeDelete always allows the delete.
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Owner>;
        // The dispatch table is a function-local static, so it is built once and shared by all
        // Owner instances.
        static const DispatchTable t = DispatchTable::of<Owner>({
            E{"Exists", InvokeKind::Method, 3,
              [](Owner&, Args& a) { return Variant(CStr(a[2].asArray().at(0)) == "REF"); }},
            E{"BeforeDelete", InvokeKind::Method, 3, [](Owner&, Args&) { return Variant(true); }},
        });
        return t;
    }
};
// Registered under the name that writeConfig puts in the Owner entry. This is how a delete of REF
// reaches the lambda above and is refused with QKVCO4026.
ClassRegistration ownerClass(ClassInfo{"CorvaneTest.Owner", "", TransactionAttribute::Supported,
                                       ThreadingModel::Apartment, [] { return std::make_shared<Owner>(); }});

// A page's transaction around several writer calls: each step runs on a writer made in
// this object's context; a step that raises is caught, so the caller sees the votes decide.
class Caller : public Object {
public:
    // Its single Run method stands for a page that makes several writer calls inside one
    // transaction.
    std::string className() const override { return "Caller"; }
    // Run takes no arguments and returns an empty Variant. Whether the work is kept is decided
    // only by the votes of the writers it created.
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Caller>;
        static const DispatchTable t = DispatchTable::of<Caller>({
            E{"Run", InvokeKind::Method, 0,
              [](Caller&, Args&) {
                  for (const auto& step : g_steps) {
                      // The writer is created through the caller's object context rather than
                      // CreateObject, so it joins the transaction that the Required attribute
                      // opens for Run. A vote from the writer therefore covers the earlier steps
                      // too.
                      ObjectPtr writer = context::GetObjectContext()->CreateInstance("Corvane.TCurrency");
                      // Swallowing the Error keeps Run itself from raising. A writer that raised
                      // has already cast its vote, and that vote is what the test observes.
                      try {
                          step(writer);
                      } catch (const Error&) {
                      }
                  }
                  return Variant();
              }},
        });
        return t;
    }
    // Static and shared by every Caller instance; tests assign it before calling Run and clear it
    // afterwards so steps cannot leak into a later test.
    static inline std::vector<std::function<void(const ObjectPtr&)>> g_steps;
};
// Required makes the registry give Run a transaction of its own, which the writers created inside
// it then share.
ClassRegistration callerClass(ClassInfo{"CorvaneTest.Caller", "", TransactionAttribute::Required,
                                        ThreadingModel::Apartment, [] { return std::make_shared<Caller>(); }});

// Fixture on a real currency database. Each test is run for both providers through the
// instantiation below.
class Writers : public CurrencyDatabase {
public:
    // The base SetUp prepares the database. If it skipped the test or failed fatally, the config
    // file is not written.
    void SetUp() override
    {
        CurrencyDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Declares that BUSINESSPARTNER.CURRENCYCODE refers to CURRENCY.CURRENCYCODE and names the
        // test Owner as the class to ask. The writer is named as the parent owner.
        writeConfig("references.ini",
                    "[BUSINESSPARTNER.CURRENCYCODE]\nReferences=CURRENCY.CURRENCYCODE\nOwner=CorvaneTest.Owner\n"
                    "ParentOwner=Corvane.TCurrency\n");
    }
    // Returns the row for one code as comma-separated values, with "null" for NULL. For example,
    // "NEW,New,False,False,False,3,null". An absent code gives the empty string, which the tests
    // use to check that nothing was written.
    std::string currency(const char* code) const
    {
        return rows(std::string("SELECT CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM "
                                "CURRENCY WHERE CURRENCYCODE=N'") +
                    code + "'");
    }
    // Rows are ordered by effective date and joined with "|", as in
    // "3/1/2026,4/1/2026,2,0,1|5/1/2026,1/1/2027,2.3,0,1". Dates are written as month/day/year.
    std::string rates(const char* code) const
    {
        return rows(std::string("SELECT EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR FROM "
                                "CURRENCYRATE WHERE CURRENCYCODE=N'") +
                    code + "' ORDER BY EFFECTIVEDATE");
    }
};

// bothProviders makes every TEST_P below run once per provider, labelled by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, Writers, portalix::test::bothProviders, portalix::test::providerName);

// The rate validation's common message. Several cases expect it on its own or after a more
// specific key.
const char* kNoRate = "No valid currency rate : Application-defined or object-defined error";

// Starts from six default columns; LOCALEID is not among them, so it is written as null unless
// added. Each change replaces every column with exactly the same name (case-sensitive) or is
// appended. For example, {"LOCALEID", "x"} becomes a seventh column.
Columns currencyColumns(const char* code, Columns changes = {})
{
    Columns c = {{"CURRENCYCODE", Variant(code)}, {"CURRENCYNAME", Variant("Test")}, {"HOMECURRENCY", Variant(false)},
                 {"EURO", Variant(false)},        {"EPC", Variant(false)},           {"DECIMALS", Variant(int16_t(2))}};
    for (auto& [name, value] : changes) {
        bool found = false;
        for (auto& [n, v] : c)
            if (std::string_view(n) == name) {
                v = value;
                found = true;
            }
        if (!found)
            c.emplace_back(name, value);
    }
    return c;
}

// Takes the columns by value and drops every entry with that name, so the caller's list is
// untouched. An absent name leaves the list as it was.
Columns without(Columns columns, std::string_view name)
{
    std::erase_if(columns, [&](const auto& c) { return name == c.first; });
    return columns;
}

// A rate record; the columns named in `nulls` hold Null.
Columns rateColumns(const char* code, Variant effective, Variant expiry, double home, double euro = 0,
                    Variant factor = Variant(int16_t(1)), std::vector<std::string_view> nulls = {})
{
    // A Null here differs from an absent column made by without(). The cases use both to tell
    // "empty" messages apart from kNoRate alone.
    Columns c = {{"CURRENCYCODE", Variant(code)}, {"EFFECTIVEDATE", effective},  {"EXPIRYDATE", expiry},
                 {"HOMESALESRATE", Variant(home)}, {"EUROSALESRATE", Variant(euro)}, {"RATEFACTOR", factor}};
    // Every name listed in nulls is replaced, whatever its position in the record.
    for (auto& [name, value] : c)
        if (std::find(nulls.begin(), nulls.end(), name) != nulls.end())
            value = Variant::null();
    return c;
}

}  // namespace

TEST_P(Writers, MessageKeysOfTheBusinessRules)
{
    // GBP (no rates) becomes the currency of an office and a partner.
    exec("UPDATE OFFICE SET CURRENCYCODE=N'GBP' WHERE OFFICEDESCRIPTION=N'Bern Head Office'");
    // Together with the office above, this gives GBP one user of each kind and no rates, so its
    // delete case expects exactly QKVCO4028 and QKVCO4029.
    exec("UPDATE BUSINESSPARTNER SET CURRENCYCODE=N'GBP' WHERE BUSINESSID=N'LAKESIDE'");
    // REF must exist for the owner check to be reached. OLD has no users, so its delete succeeds.
    exec("INSERT INTO CURRENCY VALUES (N'REF', N'Referred to', 0, 0, 0, 2, NULL)");
    exec("INSERT INTO CURRENCY VALUES (N'OLD', N'Unused', 0, 0, 0, 2, NULL)");
    // A Null expiry date is an open-ended rate period.
    const Variant open = Variant::null();

    // A case's messages are the semicolon-joined keys that the script call returns. A key followed
    // by ":NAME" names the column that failed a type check.
    struct Case {
        const char* what;
        const char* operation;
        const char* table;
        Columns columns;
        std::string messages;
        // Cases without a check only compare messages.
        std::function<void(Writers&)> check = nullptr;
    } cases[] = {
        {"code missing: the required check and the validation", "InsertFromScript", "CURRENCY",
         without(currencyColumns("NEW"), "CURRENCYCODE"), "QKVCO5017;QKVCO5017"},
        {"name missing", "InsertFromScript", "CURRENCY", without(currencyColumns("NEW"), "CURRENCYNAME"),
         "QKVCO5018;QKVCO5018"},
        {"euro flag missing: read as Empty before the type check", "InsertFromScript", "CURRENCY",
         without(currencyColumns("NEW"), "EURO"), "QKVCO5021;QKVCO5021;QKVBR9000:EURO"},
        {"home flag missing", "InsertFromScript", "CURRENCY", without(currencyColumns("NEW"), "HOMECURRENCY"),
         "QKVCO5022;QKVCO5022"},
        {"EPC missing", "InsertFromScript", "CURRENCY", without(currencyColumns("NEW"), "EPC"), "QKVCO5020;QKVCO5020"},
        {"decimals missing", "InsertFromScript", "CURRENCY", without(currencyColumns("NEW"), "DECIMALS"),
         "QKVCO5019;QKVCO5019"},
        {"code already there", "InsertFromScript", "CURRENCY", currencyColumns("USD"), "QKVCO5040"},
        {"second home currency", "InsertFromScript", "CURRENCY", currencyColumns("NEW", {{"HOMECURRENCY", Variant(true)}}),
         "QKVCO5006"},
        {"second euro currency", "InsertFromScript", "CURRENCY", currencyColumns("NEW", {{"EURO", Variant(true)}}),
         "QKVCO5005"},
        {"seven decimals", "InsertFromScript", "CURRENCY", currencyColumns("NEW", {{"DECIMALS", Variant(int16_t(7))}}),
         "QKVCO5011"},
        {"locale id no number", "InsertFromScript", "CURRENCY", currencyColumns("NEW", {{"LOCALEID", Variant("x")}}),
         "QKVCO5015;QKVBR9000:LOCALEID"},
        {"written without a locale id; names in any letter case", "InsertFromScript", "CURRENCY",
         {{"currencycode", Variant("NEW")}, {"CurrencyName", Variant("New")}, {"HOMECURRENCY", Variant(false)},
          {"EURO", Variant(false)}, {"EPC", Variant(false)}, {"DECIMALS", Variant(int16_t(3))},
          {"DECIMALS", Variant(int16_t(5))}, {"IGNORED", Variant(1.0)}},
         "", [](Writers& w) { EXPECT_EQ(w.currency("NEW"), "NEW,New,False,False,False,3,null"); }},
        {"the home currency written again as home", "UpdateFromScript", "CURRENCY",
         currencyColumns("CHF", {{"HOMECURRENCY", Variant(true)}, {"CURRENCYNAME", Variant("Franc!")}}), "",
         [](Writers& w) { EXPECT_EQ(w.currency("CHF"), "CHF,Franc!,True,False,False,2,2055"); }},
        {"the euro written again as the euro: always EPC", "UpdateFromScript", "CURRENCY",
         currencyColumns("EUR", {{"EURO", Variant(true)}, {"CURRENCYNAME", Variant("Euro!")}}), "",
         [](Writers& w) { EXPECT_EQ(w.currency("EUR"), "EUR,Euro!,False,True,True,2,1031"); }},
        {"update without a name", "UpdateFromScript", "CURRENCY", without(currencyColumns("USD"), "CURRENCYNAME"),
         "QKVCO5018;QKVCO5018"},
        {"update of a code of blanks: refused without a key", "UpdateFromScript", "CURRENCY", currencyColumns("   "),
         "", [](Writers& w) { EXPECT_EQ(w.rows("SELECT COUNT(*) FROM CURRENCY WHERE CURRENCYNAME=N'Test'"), "0"); }},
        {"delete of a currency with rates", "DeleteFromScript", "CURRENCY", {{"CURRENCYCODE", Variant("DEM")}},
         "QKVCO4027", [](Writers& w) { EXPECT_NE(w.currency("DEM"), ""); }},
        {"delete of a currency of an office and a partner", "DeleteFromScript", "CURRENCY",
         {{"CURRENCYCODE", Variant("GBP")}}, "QKVCO4028;QKVCO4029"},
        {"delete of a currency with rates, offices and partners", "DeleteFromScript", "CURRENCY",
         {{"CURRENCYCODE", Variant("EUR")}}, "QKVCO4027;QKVCO4028;QKVCO4029"},
        {"delete refused by the referential checker", "DeleteFromScript", "CURRENCY", {{"CURRENCYCODE", Variant("REF")}},
         "QKVCO4026", [](Writers& w) { EXPECT_NE(w.currency("REF"), ""); }},
        {"delete", "DeleteFromScript", "CURRENCY", {{"CURRENCYCODE", Variant("OLD")}}, "",
         [](Writers& w) { EXPECT_EQ(w.currency("OLD"), ""); }},
        {"a lower-case table name", "InsertFromScript", "currency", currencyColumns("LOW"), "Nothing",
         [](Writers& w) { EXPECT_EQ(w.currency("LOW"), ""); }},
        {"rate without its key: an absent entry counts as filled", "InsertFromScript", "CURRENCYRATE",
         without(without(rateColumns("NEW", date(2030, 1, 1), open, 2.0), "CURRENCYCODE"), "EFFECTIVEDATE"),
         kNoRate},
        {"rate with a Null key", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2030, 1, 1), open, 2.0, 0, Variant(int16_t(1)), {"CURRENCYCODE", "EFFECTIVEDATE"}),
         std::string("Primary key field is empty;Primary key field is empty;") + kNoRate},
        {"rate with a Null home rate", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2030, 1, 1), open, 2.0, 0, Variant(int16_t(1)), {"HOMESALESRATE"}),
         std::string("HomeSalesRate is empty;") + kNoRate},
        {"rate without an expiry entry", "InsertFromScript", "CURRENCYRATE",
         without(rateColumns("NEW", date(2030, 1, 1), open, 2.0), "EXPIRYDATE"), kNoRate},
        {"rate of a currency that does not exist", "InsertFromScript", "CURRENCYRATE",
         rateColumns("ZZZ", date(2030, 1, 1), open, 2.0), kNoRate},
        {"rate factor 0", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2030, 1, 1), open, 2.0, 0, Variant(int16_t(0))),
         "No valid currency rate : The rate factor must be a number greater than 0"},
        {"open rate written", "InsertFromScript", "CURRENCYRATE", rateColumns("NEW", date(2030, 1, 1), open, 2.0), "",
         [](Writers& w) { EXPECT_EQ(w.rates("NEW"), "1/1/2030,null,2,0,1"); }},
        {"rate with the same key", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2030, 1, 1), date(2031, 1, 1), 3.0),
         std::string("internal referential integrity conflict;") + kNoRate},
        {"rate inside an open period", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2030, 6, 1), open, 3.0), kNoRate},
        {"non-EPC rate with a euro rate", "InsertFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2029, 1, 1), date(2030, 1, 1), 3.0, 1.2), kNoRate},
        {"rate update that matches no row", "UpdateFromScript", "CURRENCYRATE",
         rateColumns("NEW", date(2035, 1, 1), open, 3.0), "", [](Writers& w) { EXPECT_EQ(w.rates("NEW"), "1/1/2030,null,2,0,1"); }},
        {"rate update", "UpdateFromScript", "CURRENCYRATE", rateColumns("NEW", date(2030, 1, 1), date(2031, 1, 1), 2.5),
         "", [](Writers& w) { EXPECT_EQ(w.rates("NEW"), "1/1/2030,1/1/2031,2.5,0,1"); }},
        {"rate delete", "DeleteFromScript", "CURRENCYRATE",
         {{"CURRENCYCODE", Variant("NEW")}, {"EFFECTIVEDATE", date(2030, 1, 1)}}, "",
         [](Writers& w) { EXPECT_EQ(w.rates("NEW"), ""); }},
    };
    // The cases share one database and run in order. The locale-less insert creates NEW with 3
    // decimals, and every later rate case depends on it. "open rate written" creates the 1/1/2030
    // rate that the overlap, update and delete cases then meet. The duplicated DECIMALS columns in
    // that insert show that the first entry (3) wins over the second (5).
    for (auto& c : cases) {
        // Labels any failing expectation with the case's text, since all cases run in one test.
        SCOPED_TRACE(c.what);
        // Each call is made on a new writer, so a refused record cannot carry state into the next
        // case.
        EXPECT_EQ(messages(currencyScript(c.operation, c.table, c.columns)), c.messages);
        if (c.check)
            c.check(*this);
    }

    // A euro currency is written as an EPC currency.
    exec("UPDATE CURRENCY SET EURO=0");
    forget();  // a change made outside the writers is seen within a minute
    // With no euro currency left after the update above, EUX passes the second-euro check. The
    // next line shows it stored with EPC True even though the columns gave EPC false.
    EXPECT_EQ(messages(currencyScript("InsertFromScript", "CURRENCY", currencyColumns("EUX", {{"EURO", Variant(true)}}))), "");
    EXPECT_EQ(currency("EUX"), "EUX,Test,False,True,True,2,null");
}

TEST_P(Writers, BusinessRulesThroughTheServerInterfaces)
{
    // The server interfaces are called directly here, without the script wrappers.
    auto writer = CreateObject("Corvane.TCurrency");
    auto record = Dictionary::create();
    // A record whose METAObjectID is not the currency's own is answered with Success, yet nothing
    // is written, as the XXX check below shows.
    record->Add(Variant("METAObjectID"), Variant("SomethingElse"));
    record->Add(Variant("CURRENCYCODE"), Variant("XXX"));
    Variant result = writer->call("Insert", record);
    EXPECT_TRUE(CBool(result.asObject()->get("Success")));
    EXPECT_FALSE(record->Exists(Variant("METAObjectID")));  // the rules work on the caller's record
    EXPECT_EQ(currency("XXX"), "");

    // The key names and values are lower case; "usd" is still found, so the lookup ignores letter
    // case.
    auto keys = SafeArray::vector({Variant("currencycode")});
    EXPECT_TRUE(writer->call("Exists", "ANY", keys, SafeArray::vector({Variant("usd")})).asBool());
    // A value containing a quote is answered false rather than raising. A key name other than
    // CURRENCYCODE is also false, whatever its value.
    EXPECT_FALSE(writer->call("Exists", "ANY", keys, SafeArray::vector({Variant("X'Y")})).asBool());
    EXPECT_FALSE(writer->call("Exists", "ANY", SafeArray::vector({Variant("OTHER")}), SafeArray::vector({Variant("USD")})).asBool());
    // BeforeDelete allows USD. GetInstance hands back no object for this record.
    EXPECT_TRUE(writer->call("BeforeDelete", "CURRENCY", keys, SafeArray::vector({Variant("USD")})).asBool());
    EXPECT_TRUE(writer->call("GetInstance", record).asObject() == nullptr);

    // A delete of a code that is nowhere fails, wrapped by the delete and the script operation.
    Error e = raised([&] { currencyScript("DeleteFromScript", "CURRENCY", {{"CURRENCYCODE", Variant("QQQ")}}); });
    // The hex literal is unsigned, so it is cast to int32_t to compare with the error number.
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040064));
    EXPECT_NE(e.description().find("Currency not present"), std::string::npos);
    // Both method frames appear in the description: the business-rule delete adds one, and the
    // script operation wraps it again.
    EXPECT_NE(e.description().find("METHOD: Corvane.Currency.BusinessRules_Delete"), std::string::npos);
    EXPECT_NE(e.description().find("METHOD: Corvane.Currency.DeleteFromScript"), std::string::npos);
}

TEST_P(Writers, RatePeriodsMayNotOverlap)
{
    // TST is a plain currency, and PEG is the one the EPC cases use.
    exec("INSERT INTO CURRENCY VALUES (N'TST', N'Test', 0, 0, 0, 2, NULL)");
    exec("INSERT INTO CURRENCY VALUES (N'PEG', N'Pegged', 0, 0, 1, 2, NULL)");
    // The fixed period from 1 March to 1 April 2026 that every TST case is measured against. The
    // cleanup below keeps it.
    exec("INSERT INTO CURRENCYRATE VALUES (N'TST', {d '2026-03-01'}, {d '2026-04-01'}, 2.0, 0, 1)");
    // Null as expiry means open-ended; as home or euro rate it means no rate given.
    const Variant open = Variant::null();
    // An error of 0 means the call must not raise, since raised() then yields number 0.
    struct Case {
        const char* what;
        const char* code;
        Variant effective, expiry, home, euro, epc;
        int32_t error;
    } cases[] = {
        {"starts when the other ends", "TST", date(2026, 4, 1), open, Variant(0.9), Variant(0.0), Variant(false), 0},
        {"ends when the other starts", "TST", date(2026, 2, 1), date(2026, 3, 1), Variant(0.9), Variant(0.0), Variant(false), 0},
        {"ends inside the other", "TST", date(2026, 2, 1), date(2026, 3, 2), Variant(0.9), Variant(0.0), Variant(false), EffectiveDateRange},
        {"open before the other", "TST", date(2026, 2, 1), open, Variant(0.9), Variant(0.0), Variant(false), EffectiveDateRange},
        {"starts inside the other", "TST", date(2026, 3, 15), date(2026, 3, 20), Variant(0.9), Variant(0.0), Variant(false), EffectiveDateRange},
        {"starts with the other", "TST", date(2026, 3, 1), date(2026, 3, 2), Variant(0.9), Variant(0.0), Variant(false), EffectiveDateRange},
        {"expires when it starts", "TST", date(2027, 1, 1), date(2027, 1, 1), Variant(0.9), Variant(0.0), Variant(false), ExpiryDateRange},
        {"effective date no date", "TST", Variant("soon"), open, Variant(0.9), Variant(0.0), Variant(false), InvalidEffectiveDate},
        {"expiry date no date", "TST", date(2027, 1, 1), Variant("later"), Variant(0.9), Variant(0.0), Variant(false), InvalidExpiryDate},
        {"non-EPC with a euro rate", "TST", date(2027, 1, 1), open, Variant(0.9), Variant(1.2), Variant(false), InvalidNonEPCRate},
        {"non-EPC without a home rate", "TST", date(2027, 1, 1), open, open, Variant(0.0), Variant(false), InvalidNonEPCRate},
        {"the home currency may have any rates", "CHF", date(1990, 1, 1), date(2000, 1, 1), Variant(1.0), Variant(1.1), Variant(false), 0},
        {"but not a period over another", "CHF", date(1990, 1, 1), date(2000, 1, 2), Variant(1.0), Variant(1.1), Variant(false), EffectiveDateRange},
        {"EPC with home rate 1", "PEG", date(2027, 1, 1), open, Variant(1.0), Variant(1.95583), Variant(true), 0},
        {"EPC with home rate 2", "PEG", date(2027, 1, 1), open, Variant(2.0), Variant(1.95583), Variant(true), InvalidEPCRate},
        {"EPC without a euro rate", "PEG", date(2027, 1, 1), open, Variant(1.0), open, Variant(true), InvalidEPCRate},
        {"EPC flag missing", "TST", date(2027, 1, 1), open, Variant(0.9), Variant(0.0), Variant(), MissingEPC},
    };
    // Periods behave as half-open. A new period starting on 4/1/2026, the fixed one's expiry,
    // passes, and one ending on 3/1/2026 passes. Ending on 3/2/2026 overlaps by one day and gives
    // EffectiveDateRange.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A check that raises leaves the writer's transaction open until it is released.
        Error e = raised([&] {
            // The argument order is code, effective, expiry, home rate, euro rate, rate factor
            // (always 1 here) and EPC flag. An Empty EPC flag gives MissingEPC.
            CreateObject("Corvane.TCurrency")->call("AddCurrencyRate", c.code, c.effective, c.expiry, c.home, c.euro, Variant(int32_t(1)), c.epc);
        });
        // Each case uses a new writer, so the transaction left open by a refused call ends with
        // that writer before the next case.
        EXPECT_EQ(e.number(), c.error);
        // Errors from these checks reach the caller unwrapped: the source is Corvane and there is
        // no METHOD frame. This differs from the script and direct-writer paths elsewhere.
        if (c.error) {
            EXPECT_EQ(e.source(), "Corvane");  // straight to the caller, no layered text
            EXPECT_EQ(e.description().find("METHOD"), std::string::npos);
        }
        // Removes whatever a passing case wrote: TST and PEG rates other than the fixed one, plus
        // the 1990 CHF rate. Each case therefore sees only the starting rates.
        exec("DELETE FROM CURRENCYRATE WHERE (CURRENCYCODE IN (N'TST', N'PEG') AND EFFECTIVEDATE <> {d '2026-03-01'}) "
             "OR EFFECTIVEDATE < {d '2000-01-01'}");
    }

    // Changes: the latest rate may grow, an earlier one may not reach over the next.
    auto writer = [] { return CreateObject("Corvane.TCurrency"); };
    // Open-ended from 5/1/2026, after the fixed period's expiry on 4/1/2026, so it passes.
    writer()->call("AddCurrencyRate", "TST", date(2026, 5, 1), open, 2.2, 0.0, int32_t(1), false);
    // The latest rate may be given an expiry and a new home rate in place; the update returns
    // true.
    EXPECT_TRUE(writer()->call("UpdateCurrencyRate", "TST", date(2026, 5, 1), date(2027, 1, 1), 2.3, 0.0, int32_t(1), false).asBool());
    // Stretching the March rate to 6/1/2026 would cover the May rate's start, so it is refused
    // with EffectiveDateRange.
    EXPECT_EQ(raised([&] {
                  writer()->call("UpdateCurrencyRate", "TST", date(2026, 3, 1), date(2026, 6, 1), 2.0, 0.0, int32_t(1), false);
              }).number(),
              EffectiveDateRange);
    // The refused update left the March row as it was; only the May row changed.
    EXPECT_EQ(rates("TST"), "3/1/2026,4/1/2026,2,0,1|5/1/2026,1/1/2027,2.3,0,1");
}

TEST_P(Writers, DirectWriters)
{
    auto writer = CreateObject("Corvane.TCurrency");
    // The argument order is code, name, home flag, euro flag, EPC flag, decimals and locale id.
    EXPECT_TRUE(writer->call("AddCurrency", "NEW", "New one", false, false, false, int16_t(2), int32_t(1033)).asBool());
    EXPECT_EQ(currency("NEW"), "NEW,New one,False,False,False,2,1033");
    // A Null locale id is stored as NULL.
    EXPECT_TRUE(writer->call("UpdateCurrency", "NEW", "Renamed", false, false, true, int16_t(3), Variant::null()).asBool());
    EXPECT_EQ(currency("NEW"), "NEW,Renamed,False,False,True,3,null");
    // Updating a code that is not there still returns true.
    EXPECT_TRUE(writer->call("UpdateCurrency", "NOT", "Nowhere", false, false, false, int16_t(3), Variant::null()).asBool());

    // Failures raise through the handler with the writer's name (the class named Currency).
    Error duplicate = raised([&] { writer->call("AddCurrency", "USD", "Again", false, false, false, int16_t(2), Variant()); });
    // USD already exists, so the insert fails. Only a nonzero number is checked, along with the
    // handler's METHOD frame naming the class Currency.
    EXPECT_NE(duplicate.number(), 0);
    EXPECT_NE(duplicate.description().find("METHOD: Corvane.Currency.AddCurrency"), std::string::npos);
    // Seven decimals and a second home currency are refused before any row is written. The next
    // check shows that neither SEV nor HOM exists.
    EXPECT_EQ(raised([&] { writer->call("AddCurrency", "SEV", "Seven", false, false, false, int16_t(7), Variant()); }).number(),
              InvalidDecimals);
    EXPECT_EQ(raised([&] { writer->call("AddCurrency", "HOM", "Home", true, false, false, int16_t(2), Variant()); }).number(),
              DuplicateHomeCurrency);
    EXPECT_EQ(currency("SEV") + currency("HOM"), "");
    // A Null code raises MissingCurrencyCode, and its description is exactly that name.
    Error missing = raised([&] { writer->call("DeleteCurrency", Variant::null()); });
    EXPECT_EQ(missing.number(), MissingCurrencyCode);
    EXPECT_EQ(missing.description(), "MissingCurrencyCode");

    // DeleteCurrency takes the rates with it; CurrencyDelete refuses a currency that has some.
    EXPECT_FALSE(writer->call("CurrencyDelete", "DEM").asBool());
    EXPECT_NE(currency("DEM"), "");
    EXPECT_TRUE(writer->call("DeleteCurrency", "DEM").asBool());
    EXPECT_EQ(currency("DEM") + rates("DEM"), "");
    EXPECT_TRUE(writer->call("CurrencyDelete", "NEW").asBool());
    EXPECT_EQ(currency("NEW"), "");
    // Deleting NEW a second time raises, and the description carries the "Currency not present."
    // text.
    Error absent = raised([&] { writer->call("CurrencyDelete", "NEW"); });
    EXPECT_EQ(absent.number(), static_cast<int32_t>(0x80040064));
    EXPECT_NE(absent.description().find("DESC: Currency not present."), std::string::npos);
    // The test Owner reports REF as still used, and DeleteCurrency raises a number different from
    // the absent-code case.
    EXPECT_EQ(raised([&] { writer->call("DeleteCurrency", "REF"); }).number(), static_cast<int32_t>(0x80040080));

    EXPECT_TRUE(writer->call("AddCurrency", "RAT", "Rated", false, false, false, int16_t(2), Variant()).asBool());
    // Open-ended from 1/1/2040, so a later start in 2041 falls inside it and is refused.
    EXPECT_TRUE(writer->call("AddCurrencyRate", "RAT", date(2040, 1, 1), Variant::null(), 0.95, 0.0, int32_t(1), false).asBool());
    EXPECT_EQ(raised([&] { writer->call("AddCurrencyRate", "RAT", date(2041, 1, 1), Variant::null(), 0.95, 0.0, int32_t(1), false); })
                  .number(),
              EffectiveDateRange);
    writer = CreateObject("Corvane.TCurrency");  // the refused call's transaction ends with its writer
    EXPECT_EQ(rates("RAT"), "1/1/2040,null,0.95,0,1");
    // Deleting a rate date that has no row still returns true.
    EXPECT_TRUE(writer->call("DeleteCurrencyRate", "RAT", date(2041, 1, 1)).asBool());
    EXPECT_TRUE(writer->call("DeleteCurrencyRate", "RAT", date(2040, 1, 1)).asBool());
    EXPECT_EQ(rates("RAT"), "");
    // An Empty effective date, not Null, raises MissingEffectiveDate.
    EXPECT_EQ(raised([&] { writer->call("DeleteCurrencyRate", "CHF", Variant()); }).number(), MissingEffectiveDate);
}

// Both steps run in the Caller's one transaction.
TEST_P(Writers, AnAbortVoteRollsBackEverythingTheCallWrote)
{
    // The first step inserts AAA with no messages. The second step's duplicate USD raises inside
    // Run, and the writer's abort vote takes AAA back out with it.
    Caller::g_steps = {
        [](const ObjectPtr& w) {
            EXPECT_EQ(messages(w->call("InsertFromScript", "CURRENCY", names(currencyColumns("AAA")),
                                       values(currencyColumns("AAA")))),
                      "");
        },
        [](const ObjectPtr& w) { w->call("AddCurrency", "USD", "Again", false, false, false, int16_t(2), Variant()); },
    };
    // Run returns normally because its catch swallowed the Error; only the row check below shows
    // the rollback.
    CreateObject("CorvaneTest.Caller")->call("Run");
    // AAA is gone even though its own step reported nothing.
    EXPECT_EQ(currency("AAA"), "");

    // A refused record is no failure: the refused delete votes commit, so the rest stays.
    Caller::g_steps = {
        [](const ObjectPtr& w) { w->call("AddCurrency", "BBB", "B", false, false, false, int16_t(2), Variant()); },
        [](const ObjectPtr& w) {
            // A refusal reported as a message does not raise, so this writer votes commit and BBB
            // from the step before survives.
            Columns code = {{"CURRENCYCODE", Variant("REF")}};
            EXPECT_EQ(messages(w->call("DeleteFromScript", "CURRENCY", names(code), values(code))), "QKVCO4026");
        },
    };
    // REF must exist before Run so the delete reaches the Owner check and yields QKVCO4026.
    exec("INSERT INTO CURRENCY VALUES (N'REF', N'Referred to', 0, 0, 0, 2, NULL)");
    CreateObject("CorvaneTest.Caller")->call("Run");
    EXPECT_NE(currency("BBB"), "");
    // Clears the shared static so no steps remain for later tests.
    Caller::g_steps.clear();
}

// Each round uses a new code, R0 then R1, so the second round does not meet the first round's
// rate.
TEST_P(Writers, OfTwoRacingOverlappingRatesExactlyOneIsWritten)
{
    for (int round = 0; round < 2; ++round) {
        std::string code = "R" + std::to_string(round);
        exec("INSERT INTO CURRENCY VALUES (N'" + code + "', N'Race', 0, 0, 0, 2, NULL)");
        // Another writer holds the rate table while both start, so that both are past
        // their first statements when it lets go: without a lock taken before the period
        // checks, both would pass them and both rates would be written.
        auto holder = ado::Connection::create();
        // The holder uses a separate connection with its own transaction, outside the writers'
        // transactions.
        holder->Open(connectionString());
        holder->BeginTrans();
        // The UPDLOCK and HOLDLOCK hints make the locks last until CommitTrans below. The
        // predicate 0=1 reads no rows.
        holder->Execute("SELECT CURRENCYCODE FROM CURRENCYRATE WITH (UPDLOCK, HOLDLOCK) WHERE 0=1");
        // Counts the threads whose script call came back with no messages.
        std::atomic<int> written{0};
        // Both threads leave the barrier together, so neither call starts before the other is
        // launched.
        std::barrier start(2);
        // Month 1 and month 6 of 2030, both open-ended, so each period covers the other's start
        // and only one may pass.
        auto insert = [&](int month) {
            start.arrive_and_wait();
            Variant result = currencyScript("InsertFromScript", "CURRENCYRATE",
                                            rateColumns(code.c_str(), date(2030, month, 1), Variant::null(), 1.5));
            if (messages(result).empty())
                ++written;
        };
        std::thread a(insert, 1), b(insert, 6);
        // The half second gives both calls time to reach the held table before the holder commits.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        holder->CommitTrans();
        holder->Close();
        a.join();
        b.join();
        // Exactly one call reports success, and exactly one row is in the table for the code.
        EXPECT_EQ(written.load(), 1) << code;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM CURRENCYRATE WHERE CURRENCYCODE=N'" + code + "'"), "1");
    }
}
