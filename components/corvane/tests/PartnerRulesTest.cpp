// Corvane.BusinessPartner's business rules on a real common database, each call in its
// own transaction unless a caller's transaction holds several: the message keys of every
// kind, the script arrays, the deletes, the votes and two writers racing for one
// business id.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "CurrencyDatabase.h"
#include "components/corvane/tests/TestValues.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"

using namespace platform;
using namespace corvanetest;

namespace {

// The return keys of a result object as "NAME=value;...".
std::string returnKeys(const Variant& result)
{
    // Joins the entries in the dictionary's own order, with ";" only between them. One key gives
    // "BUSINESSPARTNERID=5", and no keys give an empty string.
    std::string text;
    const auto keys = result.asObject()->get("ReturnKeys").as<Dictionary>();
    for (const auto& e : keys->entries())
        text += (text.empty() ? "" : ";") + CStr(e.key) + "=" + CStr(e.item);
    return text;
}

// Calls the named script method with the table name, then the column names and their values as two
// parallel lists built from the same columns.
Variant script(const ObjectPtr& partner, const char* operation, const char* table, const Columns& columns)
{
    return partner->call(operation, table, names(columns), values(columns));
}

Variant script(const char* operation, const char* table, const Columns& columns)
{
    // A new partner object per call, so outside a caller's context each call runs in its own
    // transaction.
    return script(CreateObject("Corvane.BusinessPartner"), operation, table, columns);
}

// Wraps the id as a long. Ids given as non-numeric text are refused, as the address-id and delete
// cases show.
Variant id(int32_t value) { return Variant(value); }

// A page's transaction around several partner writes, each on an object made in its context.
class PartnerCaller : public Object {
public:
    std::string className() const override { return "PartnerCaller"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<PartnerCaller>;
        // Built once and shared. Run hands each step a partner created through the current object
        // context, so every step's writes join Run's one transaction.
        static const DispatchTable t = DispatchTable::of<PartnerCaller>({
            E{"Run", InvokeKind::Method, 0,
              [](PartnerCaller&, Args&) {
                  for (const auto& step : g_steps)
                      step(context::GetObjectContext()->CreateInstance("Corvane.BusinessPartner"));
                  return Variant();
              }},
        });
        return t;
    }
    // Static, so it outlives each test: a test fills it before calling Run and must clear it
    // afterwards, or later tests inherit its steps.
    static inline std::vector<std::function<void(const ObjectPtr&)>> g_steps;
};
// Registered as Required, so each Run gets a transaction, and partners made through its context
// take part in it.
ClassRegistration partnerCallerClass(ClassInfo{"CorvaneTest.PartnerCaller", "", TransactionAttribute::Required,
                                               ThreadingModel::Apartment,
                                               [] { return std::make_shared<PartnerCaller>(); }});

class PartnerRules : public CurrencyDatabase {
protected:
    // All rows of the four tables the rules write, to see that a refused record wrote nothing.
    std::string everything() const
    {
        // The "#" between tables keeps a row moving from one table's text to the next from
        // comparing equal.
        return rows("SELECT * FROM BUSINESSPARTNER ORDER BY BUSINESSPARTNERID") + "#" +
               rows("SELECT * FROM ADDRESS ORDER BY ADDRESSID") + "#" +
               rows("SELECT * FROM CUSTOMER ORDER BY BUSINESSPARTNERID") + "#" +
               rows("SELECT * FROM BUSINESSPARTNERGROUP ORDER BY BUSINESSPARTNERGRPID");
    }
    // Appends a section that turns on the Vendara module. Append mode keeps the rest of site.ini.
    void vendara() const { std::ofstream(dbs.home() / "config" / "site.ini", std::ios::app) << "\n[MODULES]\nVendara=1\n"; }
};

// Every test of the fixture runs once per provider, named by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, PartnerRules, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace

TEST_P(PartnerRules, MessageKeysOfEveryKind)
{
    // The expected text is the message keys joined by ";" in the order the rules report them, and
    // empty when the record is accepted. A ":COLUMN" suffix names a column given with the wrong
    // type, here text where a number belongs. The first case fails four checks at once: the name
    // is missing, and ALPENBLICK is another partner's id in a different case, which shows business
    // ids compare without regard to case.
    struct Case {
        const char* what;
        const char* operation;
        const char* table;
        Columns columns;
        const char* expected;
    } cases[] = {
        // Partners.
        {"every failed check in one result", "InsertFromScript", "BUSINESSPARTNER",
         {{"BUSINESSID", Variant("ALPENBLICK")}, {"DUNSNUMBER", Variant("481234567")}, {"CURRENCYCODE", Variant("GBP")}},
         "QKVCO2014;QKVBR0023;QKVBR0027;QKVBR0026"},
        {"a blank name", "InsertFromScript", "BUSINESSPARTNER", {{"NAME", Variant("  ")}}, "QKVCO2014"},
        {"a typed column given as text", "InsertFromScript", "BUSINESSPARTNER",
         {{"NAME", Variant("Typed")}, {"PRICINGMETHOD", Variant("2")}}, "QKVBR9000:PRICINGMETHOD"},
        {"pricing method 2 without the module", "InsertFromScript", "BUSINESSPARTNER",
         {{"NAME", Variant("Cards")}, {"PRICINGMETHOD", Variant(int16_t(2))}, {"CURRENCYCODE", Variant("")}}, ""},
        {"a business id of another partner", "InsertFromScript", "BUSINESSPARTNER",
         {{"NAME", Variant("Copy")}, {"BUSINESSID", Variant("rheintal")}, {"CURRENCYCODE", Variant("EUR")}}, "QKVBR0023"},
        {"own business id and DUNS number", "UpdateFromScript", "BUSINESSPARTNER",
         {{"BUSINESSPARTNERID", id(2)}, {"NAME", Variant("Rheintal AG")}, {"BUSINESSID", Variant("RHEINTAL")},
          {"DUNSNUMBER", Variant("312345678")}, {"PRICINGMETHOD", null}},
         ""},
        {"another partner's business id and DUNS number", "UpdateFromScript", "BUSINESSPARTNER",
         {{"BUSINESSPARTNERID", id(2)}, {"NAME", Variant("R")}, {"BUSINESSID", Variant("LAKESIDE")},
          {"DUNSNUMBER", Variant("481234567")}},
         "QKVBR0023;QKVBR0027"},
        {"an update without its key", "UpdateFromScript", "BUSINESSPARTNER", {{"NAME", Variant("R")}}, "QKVBR0011"},
        // Addresses.
        {"blank and missing address columns", "InsertFromScript", "ADDRESS",
         {{"SHORTDESCRIPTION", Variant("")}, {"COUNTRYCODE", null}, {"PHONE", Variant("")}, {"FAX", Variant("1-a")}},
         "QKVBR0004;QKVBR0005;QKVBR0020;QKVBR0021"},
        {"a taken short description", "InsertFromScript", "ADDRESS",
         {{"SHORTDESCRIPTION", Variant("RHEINTAL-FR")}, {"PHONE", Variant("12")}}, "QKVBR0025"},
        {"an address id given as text", "InsertFromScript", "ADDRESS", {{"ADDRESSID", Variant("7")}},
         "QKVBR9000:ADDRESSID"},
        {"an address with two digits and no fax", "InsertFromScript", "ADDRESS",
         {{"SHORTDESCRIPTION", Variant("NEW-ADDR")}, {"COUNTRYCODE", Variant("CH")}, {"PHONE", Variant("12")},
          {"FAX", Variant("")}},
         ""},
        {"its own short description", "UpdateFromScript", "ADDRESS",
         {{"ADDRESSID", id(2)}, {"SHORTDESCRIPTION", Variant("RHEINTAL-FR")}, {"CITY1", Variant("Basel")}}, ""},
        {"another address's short description", "UpdateFromScript", "ADDRESS",
         {{"ADDRESSID", id(2)}, {"SHORTDESCRIPTION", Variant("lakeside-mad")}}, "QKVBR0025"},
        {"an address update without its key", "UpdateFromScript", "ADDRESS",
         {{"SHORTDESCRIPTION", Variant("")}, {"COUNTRYCODE", Variant(" ")}}, "QKVBR0013;QKVBR0014;QKVBR0015"},
        // Customer rows.
        {"customer columns missing and a discount over 100", "InsertFromScript", "CUSTOMER",
         {{"BUSINESSPARTNERID", null}, {"CUSTOMERNAME", Variant("")}, {"ORDERDISCOUNTPERC", Variant(101.0)}},
         "QKVBR0007;QKVBR0008;QKVBR0009"},
        {"a partner with a customer row", "InsertFromScript", "CUSTOMER",
         {{"BUSINESSPARTNERID", id(2)}, {"CUSTOMERNAME", Variant("Again")}}, "QKVBR0010"},
        {"a new customer row", "InsertFromScript", "CUSTOMER",
         {{"BUSINESSPARTNERID", id(1)}, {"CUSTOMERNAME", Variant("Alpenblick")}, {"ORDERDISCOUNTPERC", Variant(5.0)}},
         ""},
        {"customer update checks", "UpdateFromScript", "CUSTOMER",
         {{"BUSINESSPARTNERID", null}, {"CUSTOMERNAME", null}, {"ORDERDISCOUNTPERC", Variant(-1.0)}},
         "QKVBR0017;QKVBR0018;QKVBR0019"},
        {"a customer discount", "UpdateFromScript", "CUSTOMER", {{"BUSINESSPARTNERID", id(2)}, {"ORDERDISCOUNTPERC", Variant(7.5)}},
         ""},
        // Groups.
        {"a group without a name", "InsertFromScript", "BUSINESSPARTNERGROUP", {{"BPGROUPNAME", Variant(" ")}}, "QKVBR1051"},
        {"a taken group name", "InsertFromScript", "BUSINESSPARTNERGROUP", {{"BPGROUPNAME", Variant("office SUPPLIERS")}},
         "QKVBR1052"},
        {"a group update without key and name", "UpdateFromScript", "BUSINESSPARTNERGROUP",
         {{"BPGROUPDESCRIPTION", Variant("x")}}, "QKVBR1053;QKVBR1051"},
        {"names are not checked on update", "UpdateFromScript", "BUSINESSPARTNERGROUP",
         {{"BUSINESSPARTNERGRPID", id(1)}, {"BPGROUPNAME", Variant("Office Suppliers")}}, ""},
    };
    // Compares every table before and after each call. Any key must leave all four tables
    // unchanged, and an accepted record must change at least one of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = everything();
        EXPECT_EQ(messages(script(c.operation, c.table, c.columns)), c.expected);
        // Tests for a non-empty expected string.
        if (*c.expected)
            EXPECT_EQ(everything(), before);  // the abort vote rolled back whatever the call did
        else
            EXPECT_NE(everything(), before);
    }
    // The partner 2 update wrote its own business id and DUNS number, and the null pricing method
    // reads back as 0.
    EXPECT_EQ(rows("SELECT NAME, BUSINESSID, DUNSNUMBER, PRICINGMETHOD FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID=2"),
              "Rheintal AG,RHEINTAL,312345678,0");
    // Without the module, pricing method 2 was accepted with a blank currency code.
    EXPECT_EQ(rows("SELECT NAME, PRICINGMETHOD FROM BUSINESSPARTNER WHERE NAME=N'Cards'"), "Cards,2");
    EXPECT_EQ(rows("SELECT SHORTDESCRIPTION, CITY1 FROM ADDRESS WHERE ADDRESSID=2"), "RHEINTAL-FR,Basel");
    // The blank FAX was stored as an empty string, not null, so the row reads "12,".
    EXPECT_EQ(rows("SELECT PHONE, FAX FROM ADDRESS WHERE SHORTDESCRIPTION=N'NEW-ADDR'"), "12,");
    // Customer 1 was added at 5 and customer 2's discount became 7.5 with its name kept. The
    // refused customer cases wrote nothing.
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC FROM CUSTOMER ORDER BY 1"),
              "1,Alpenblick,5|2,Rheintal Maschinenbau,7.5|3,Lakeside Labs,0");
    // The one group now carries the name its update set. Both group inserts were refused, and the
    // taken-name check ignored case ("office SUPPLIERS").
    EXPECT_EQ(rows("SELECT BPGROUPNAME FROM BUSINESSPARTNERGROUP"), "Office Suppliers");
}

TEST_P(PartnerRules, PricingMethodTwoNeedsACustomerCodeWithTheModule)
{
    // With the module on, pricing method 2 needs a customer code. A blank BISCUSTOMERCODE next to
    // a credit-card customer code passes, while an update with a null customer code and no
    // credit-card code is refused.
    vendara();
    EXPECT_EQ(messages(script("InsertFromScript", "BUSINESSPARTNER",
                              {{"NAME", Variant("Cards")}, {"PRICINGMETHOD", Variant(int16_t(2))}})),
              "QKVBR0022");
    EXPECT_EQ(messages(script("InsertFromScript", "BUSINESSPARTNER",
                              {{"NAME", Variant("Cards")}, {"PRICINGMETHOD", Variant(int16_t(2))},
                               {"BISCUSTOMERCODE", Variant(" ")}, {"BISCREDITCARDCUSTOMERCODE", Variant("CC1")}})),
              "");
    EXPECT_EQ(messages(script("UpdateFromScript", "BUSINESSPARTNER",
                              {{"BUSINESSPARTNERID", id(1)}, {"NAME", Variant("A")}, {"PRICINGMETHOD", Variant(int16_t(2))},
                               {"BISCUSTOMERCODE", null}})),
              "QKVBR0022");
    // Only the second insert was written, since both refusals rolled back.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNER WHERE NAME=N'Cards'"), "1");
}

TEST_P(PartnerRules, ScriptArraysAndReturnKeys)
{
    // Any letter case; the first of a name given twice; unknown names ignored; columns not
    // given are not written.
    Variant keys(SafeArray::vector({Variant("name"), Variant("NAME"), Variant("bisSupplierCode"), Variant("NOSUCH")}));
    Variant vals(SafeArray::vector({Variant("First"), Variant("Second"), Variant("S9"), Variant("x")}));
    // Names match in any letter case. "NAME" is ignored because "name" came first, and NOSUCH is
    // dropped, so the row gets "First" and S9.
    Variant partner = CreateObject("Corvane.BusinessPartner")->call("InsertFromScript", "BUSINESSPARTNER", keys, vals);
    EXPECT_EQ(messages(partner), "");
    // The highest id is taken as the row just inserted. Its return keys must name exactly that id.
    const std::string newId = rows("SELECT MAX(BUSINESSPARTNERID) FROM BUSINESSPARTNER");
    EXPECT_EQ(returnKeys(partner), "BUSINESSPARTNERID=" + newId);
    // TAXNUMBER was not given, so it stays null rather than being written empty.
    EXPECT_EQ(rows("SELECT NAME, BISSUPPLIERCODE, TAXNUMBER FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID=" + newId),
              "First,S9,null");

    Variant address = script("InsertFromScript", "ADDRESS", {{"SHORTDESCRIPTION", Variant("RK")}, {"COUNTRYCODE", Variant("CH")}});
    EXPECT_EQ(returnKeys(address), "ADDRESSID=" + rows("SELECT ADDRESSID FROM ADDRESS WHERE SHORTDESCRIPTION=N'RK'"));
    // Customer and group inserts answer no return keys.
    EXPECT_EQ(returnKeys(script("InsertFromScript", "CUSTOMER", {{"BUSINESSPARTNERID", id(4)}, {"CUSTOMERNAME", Variant("Own")}})), "");
    EXPECT_EQ(returnKeys(script("InsertFromScript", "BUSINESSPARTNERGROUP", {{"BPGROUPNAME", Variant("Spare")}})), "");

    // The table name is matched exactly; an unknown one fails the writers, and the delete answers Nothing.
    auto partners = CreateObject("Corvane.BusinessPartner");
    // "address" differs in case from ADDRESS, so no writer matches. The error carries the method's
    // full name in its description.
    Error unknown = raised([&] { script(partners, "InsertFromScript", "address", {{"SHORTDESCRIPTION", Variant("Z")}}); });
    EXPECT_EQ(unknown.number(), err::InvalidProcedureCall);
    EXPECT_NE(unknown.description().find("Corvane.BusinessPartner.InsertFromScript"), std::string::npos);
    // An unknown table on delete raises nothing and answers Nothing instead of a result with keys.
    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "OFFICE", {{"OFFICEID", id(1)}})), "Nothing");
    // Plain values where arrays belong raise an error naming UpdateFromScript.
    Error notArray = raised([&] { partners->call("UpdateFromScript", "ADDRESS", "ADDRESSID", 1); });
    EXPECT_NE(notArray.number(), 0);
    EXPECT_NE(notArray.description().find("Corvane.BusinessPartner.UpdateFromScript"), std::string::npos);
    Error shortValues = raised([&] {
        partners->call("InsertFromScript", "ADDRESS", Variant(SafeArray::vector({Variant("A"), Variant("PHONE")})),
                       Variant(SafeArray::vector({Variant("x")})));
    });
    EXPECT_NE(shortValues.number(), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ADDRESS WHERE SHORTDESCRIPTION=N'Z'"), "0");
}

TEST_P(PartnerRules, DeletesAndTheServerInterface)
{
    auto partners = CreateObject("Corvane.BusinessPartner");
    // A group with members stays, and a refused delete is no failure.
    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "BUSINESSPARTNERGROUP", {{"BUSINESSPARTNERGRPID", id(1)}})),
              "QKVBR1050");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNERGROUP"), "1");
    script(partners, "InsertFromScript", "BUSINESSPARTNERGROUP", {{"BPGROUPNAME", Variant("Spare")}});
    const std::string spare = rows("SELECT BUSINESSPARTNERGRPID FROM BUSINESSPARTNERGROUP WHERE BPGROUPNAME=N'Spare'");
    // The id comes back from rows() as numeric text and is accepted. Extra columns such as
    // BPGROUPNAME are ignored by a delete.
    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "BUSINESSPARTNERGROUP",
                              {{"BUSINESSPARTNERGRPID", Variant(spare)}, {"BPGROUPNAME", Variant("ignored")}})),
              "");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNERGROUP"), "1");
    // A missing group raises, unlike a missing address or customer, which answer a message key.
    Error missing = raised([&] { script(partners, "DeleteFromScript", "BUSINESSPARTNERGROUP", {{"BUSINESSPARTNERGRPID", id(99)}}); });
    EXPECT_EQ(missing.number(), static_cast<int32_t>(0x80040064));
    EXPECT_NE(missing.description().find("Business Partner Group not found"), std::string::npos);
    EXPECT_NE(missing.description().find("Corvane.BusinessPartner.DeleteFromScript"), std::string::npos);
    // Text where the id belongs goes nowhere near the statement.
    Error text = raised([&] {
        script(partners, "DeleteFromScript", "BUSINESSPARTNERGROUP", {{"BUSINESSPARTNERGRPID", Variant("0 OR 1=1")}});
    });
    // Text that is not a number raises a type mismatch, and the group count is unchanged.
    EXPECT_EQ(text.number(), err::TypeMismatch);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNERGROUP"), "1");

    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "ADDRESS", {{"ADDRESSID", id(99)}})), "QKVBR0001");
    // The first delete of customer 3 succeeds, and the second finds no row and answers QKVBR0002.
    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "CUSTOMER", {{"BUSINESSPARTNERID", id(3)}})), "");
    EXPECT_EQ(messages(script(partners, "DeleteFromScript", "CUSTOMER", {{"BUSINESSPARTNERID", id(3)}})), "QKVBR0002");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM CUSTOMER"), "1");

    // BusinessRules, late bound: Delete takes a business data object as well as an id.
    auto record = Dictionary::create();
    record->Add(Variant("METAObjectID"), Variant("BPDataObject"));
    record->Add(Variant("NAME"), Variant("Server"));
    Variant inserted = partners->call("Insert", Variant(record));
    EXPECT_EQ(messages(inserted), "");
    EXPECT_FALSE(record->Exists(Variant("METAObjectID")));
    auto remove = Dictionary::create();
    remove->Add(Variant("METAObjectID"), Variant("BPDataObject"));
    // The new partner's id is taken from the insert's return keys and used to delete it.
    remove->Add(Variant("BUSINESSPARTNERID"), inserted.asObject()->get("ReturnKeys").as<Dictionary>()->Item(Variant("BUSINESSPARTNERID")));
    EXPECT_EQ(messages(partners->call("Delete", Variant(remove))), "");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNER WHERE NAME=N'Server'"), "0");
    auto other = Dictionary::create();
    other->Add(Variant("METAObjectID"), Variant("OfficeDataObject"));
    // A record for another data object is not handled: Update answers no keys, and GetInstance
    // answers Nothing.
    EXPECT_EQ(messages(partners->call("Update", Variant(other))), "");
    EXPECT_EQ(messages(partners->call("GetInstance", Variant(other))), "Nothing");
}

TEST_P(PartnerRules, ARefusedRecordDoomsTheCallersTransaction)
{
    // Both steps share Run's transaction. The accepted address is written first, then the refused
    // partner's abort vote rolls back the whole transaction, address included.
    PartnerCaller::g_steps = {
        [](const ObjectPtr& p) {
            EXPECT_EQ(messages(script(p, "InsertFromScript", "ADDRESS", {{"SHORTDESCRIPTION", Variant("DOOMED")}})), "");
        },
        [](const ObjectPtr& p) {
            EXPECT_EQ(messages(script(p, "InsertFromScript", "BUSINESSPARTNER", {{"NAME", Variant("")}})), "QKVCO2014");
        },
    };
    CreateObject("CorvaneTest.PartnerCaller")->call("Run");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ADDRESS WHERE SHORTDESCRIPTION=N'DOOMED'"), "0");

    // A refused delete votes commit: the rest of the transaction stays.
    PartnerCaller::g_steps = {
        [](const ObjectPtr& p) { script(p, "InsertFromScript", "ADDRESS", {{"SHORTDESCRIPTION", Variant("KEPT")}}); },
        [](const ObjectPtr& p) {
            // The group delete is refused, but its commit vote lets the KEPT address commit.
            EXPECT_EQ(messages(script(p, "DeleteFromScript", "BUSINESSPARTNERGROUP", {{"BUSINESSPARTNERGRPID", id(1)}})),
                      "QKVBR1050");
        },
    };
    CreateObject("CorvaneTest.PartnerCaller")->call("Run");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ADDRESS WHERE SHORTDESCRIPTION=N'KEPT'"), "1");
    // Cleared so the static list carries no steps into later tests.
    PartnerCaller::g_steps.clear();
}

TEST_P(PartnerRules, OfTwoRacingInsertsOfOneBusinessIdExactlyOneIsWritten)
{
    for (int round = 0; round < 2; ++round) {
        // A new business id each round, so round 1 is not refused by round 0's row.
        const std::string businessId = "RACE" + std::to_string(round);
        // Another writer holds the partner table while both start, so that both are past
        // their first statements when it lets go: without the lock the rules take before
        // their checks, both would find the id free and both would write it.
        auto holder = ado::Connection::create();
        holder->Open(connectionString());
        holder->BeginTrans();
        holder->Execute("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WITH (UPDLOCK, HOLDLOCK) WHERE 0=1");
        std::atomic<int> written{0};
        // Both threads wait here, so their calls start together.
        std::barrier start(2);
        auto insert = [&](const char* name) {
            start.arrive_and_wait();
            Variant result = script("InsertFromScript", "BUSINESSPARTNER",
                                    {{"NAME", Variant(name)}, {"BUSINESSID", Variant(businessId)}});
            std::string text = messages(result);
            // The losing writer must answer exactly QKVBR0023, not some other key.
            if (text.empty())
                ++written;
            else
                EXPECT_EQ(text, "QKVBR0023");
        };
        std::thread a(insert, "First"), b(insert, "Second");
        // Gives both calls time to reach the held table and block there before the commit releases
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        holder->CommitTrans();
        holder->Close();
        a.join();
        b.join();
        // Exactly one insert succeeded, and exactly one row holds the id.
        EXPECT_EQ(written.load(), 1);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM BUSINESSPARTNER WHERE BUSINESSID=N'" + businessId + "'"), "1");
    }
}
