// Corvane.TUser's writers on a real common database and membership store: the reference
// checks, the sales representatives' partner lists, the office rules with their message
// keys and votes, member creation, the bidding-supplier registration as one unit, user
// deletes and the profile settings written back to the member.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CurrencyDatabase.h"
#include "components/corvane/tests/TestValues.h"
#include "components/corvane/user/TUser.h"
#include "components/support/General.h"
#include "outside/qxmembership/MemberStore.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

using namespace platform;
using namespace corvanetest;

namespace {

// A component of another subsystem that refers to offices, users and properties: its
// Exists answers True for the values in g_used.
class UserOwner : public Object {
public:
    std::string className() const override { return "UserOwner"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<UserOwner>;
        static const DispatchTable t = DispatchTable::of<UserOwner>({
            E{"Exists", InvokeKind::Method, 3,
              [](UserOwner&, Args& a) { return Variant(g_used.count(CStr(a[2].asArray().at(0))) > 0); }},
            E{"BeforeDelete", InvokeKind::Method, 3, [](UserOwner&, Args&) { return Variant(true); }},
        });
        return t;
    }
    static inline std::set<std::string> g_used;
};
ClassRegistration userOwnerClass(ClassInfo{"CorvaneTest.UserOwner", "", TransactionAttribute::Supported,
                                           ThreadingModel::Apartment, [] { return std::make_shared<UserOwner>(); }});

// A page's transaction around several TUser calls, each on an object made in its context.
class UserCaller : public Object {
public:
    std::string className() const override { return "UserCaller"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<UserCaller>;
        static const DispatchTable t = DispatchTable::of<UserCaller>({
            E{"Run", InvokeKind::Method, 0,
              [](UserCaller&, Args&) {
                  for (const auto& step : g_steps)
                      step(context::GetObjectContext()->CreateInstance("Corvane.TUser"));
                  return Variant();
              }},
        });
        return t;
    }
    static inline std::vector<std::function<void(const ObjectPtr&)>> g_steps;
};
ClassRegistration userCallerClass(ClassInfo{"CorvaneTest.UserCaller", "", TransactionAttribute::Required,
                                            ThreadingModel::Apartment, [] { return std::make_shared<UserCaller>(); }});

// Runs the steps in one transaction of the caller's.
void inOneTransaction(std::vector<std::function<void(const ObjectPtr&)>> steps)
{
    UserCaller::g_steps = std::move(steps);
    CreateObject("CorvaneTest.UserCaller")->call("Run");
    UserCaller::g_steps.clear();
}

// The caller gives up after the steps before: everything they wrote must go.
void abortTheCaller(const ObjectPtr&) { context::GetObjectContext()->SetAbort(); }

class TUserWrites : public CurrencyDatabase {
protected:
    void SetUp() override
    {
        CurrencyDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserOwner::g_used = {"501", "Luzern Office", "abuyer"};
        std::ofstream(dbs.home() / "config" / "references.ini")
            << "[OFFICE.PROJECTPROP]\nReferences=PROPERTY.PROPERTYID\nParentOwner=CorvaneTest.UserOwner\n"
               "[ORDERS.OFFICE]\nReferences=OFFICE.OFFICEDESCRIPTION\nOwner=CorvaneTest.UserOwner\n"
               "[ORDERS.BUYER]\nReferences=USER.USERID\nOwner=CorvaneTest.UserOwner\n";
        auto session = makeObject<asp::Session>();
        session->setValue("REMOTE_ACCOUNT", Variant("abuyer"));
        session->setValue("REMOTE_PASSWORD", Variant(portalix::test::fixturePassword));
        context::Intrinsics intrinsics;
        intrinsics.session = Variant(session);
        request.emplace(intrinsics);
    }
    void TearDown() override
    {
        request.reset();
        CurrencyDatabase::TearDown();
    }

    qxmembership::MemberStore store() const { return qxmembership::MemberStore(connectionString()); }
    bool isMember(const std::string& id) const { return store().find(id).has_value(); }
    std::string attribute(const std::string& id, const std::string& name) const
    {
        auto member = store().find(id);
        return member && member->attributes.count(name) ? member->attributes.at(name) : "-";
    }

    std::string office(const std::string& name) const
    {
        return rows("SELECT OFFICEDESCRIPTION, OFFICETYPE, COSTCENTER, PROJECTPROP, SHIPTOCONTACTINFORMATION FROM "
                    "OFFICE WHERE OFFICEDESCRIPTION = '" + name + "'");
    }
    std::string partnersOf(const std::string& user) const
    {
        return rows("SELECT BUSINESSPARTNERID FROM BPSPERUSER WHERE USERID = '" + user + "' ORDER BY BUSINESSPARTNERID");
    }

    std::optional<context::RequestScope> request;
};

Variant tuserCall(const char* method, Variant a, Variant b, Variant c)
{
    return CreateObject("Corvane.TUser")->call(method, a, b, c);
}

Variant userScript(const char* operation, const char* table, const Columns& columns)
{
    return tuserCall(operation, Variant(table), names(columns), values(columns));
}

// ---- reference checks -------------------------------------------------------------------

TEST_P(TUserWrites, ExistsAnswersForTheFirstKeyItKnows)
{
    exec("INSERT INTO WORKCENTER (WORKCENTERCODE, WORKCENTERDESCRIPTION, COSTCENTER, BISID) VALUES (N'WC30', N'Only', 0, 30)");
    exec("INSERT INTO OFFICE (OFFICEDESCRIPTION, OFFICETYPE, ELEMENTPROP) VALUES (N'O''Brien Purchasing', 2, 77)");
    store().create({"u.project", "", {{"PROJECTROLE", "PM"}, {"PROPERTYGROUPID", "12"}, {"EMPLOYEENUMBER", "E900"}}, {}},
                   "pw");

    struct Case {
        const char* origin;
        std::vector<Variant> keys, values;
        bool exists;
    };
    const Case cases[] = {
        {"", {Variant("USERID")}, {Variant("abuyer")}, true},
        {"", {Variant("userid")}, {Variant("nobody")}, false},
        {"", {Variant("USERID"), Variant("BISID")}, {Variant("nobody"), Variant(int32_t(10))}, false},
        {"", {Variant("USERID")}, {Variant("*")}, false},  // a filter value is only compared
        {"", {Variant("OTHER"), Variant("BISID")}, {Variant("x"), Variant(int32_t(30))}, true},  // a work centre's
        {"", {Variant("BISID")}, {Variant("20")}, true},
        {"", {Variant("BISID")}, {Variant(int32_t(99))}, false},
        {"", {Variant("BUYERID")}, {Variant("abuyer")}, true},
        {"", {Variant("BUYERID")}, {Variant("alpenblick")}, false},
        {"", {Variant("SUPPLIERID")}, {Variant("alpenblick")}, true},
        {"", {Variant("EMPLOYEEID")}, {Variant("E900")}, true},
        {"", {Variant("EMPLOYEEID")}, {Variant("E999")}, false},
        {"", {Variant("OFFICEDESCRIPTION")}, {Variant("O'Brien Purchasing")}, true},
        {"", {Variant("OFFICEDESCRIPTION")}, {Variant("luzern office")}, true},
        {"", {Variant("OFFICEDESCRIPTION")}, {Variant("Nowhere")}, false},
        {"", {Variant("PROPERTYID")}, {Variant(int32_t(77))}, true},
        {"", {Variant("PROPERTYID")}, {Variant(int32_t(78))}, false},
        {"", {Variant("PROPERTYGROUPID")}, {Variant(int32_t(7))}, true},   // an office's
        {"", {Variant("PROPERTYGROUPID")}, {Variant(int32_t(12))}, true},  // a member's
        {"", {Variant("PROPERTYGROUPID")}, {Variant(int32_t(13))}, false},
        {"", {Variant("ROLE")}, {Variant("PM")}, true},
        {"", {Variant("ROLE")}, {Variant("QA")}, false},
        {"", {Variant("OTHER")}, {Variant("x")}, true},
        {"", {}, {}, true},
        {"BUDGET", {Variant("BUYERID")}, {null}, true},
        {"BUDGET", {Variant("USERID")}, {null}, true},
        {"BUDGET", {Variant("OFFICEDESCRIPTION")}, {null}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.empty() ? "no keys" : CStr(c.keys.back()) + "=" + support::Gen_NullToString(c.values.back()));
        EXPECT_EQ(tuserCall("Exists", Variant(c.origin), list(c.keys), list(c.values)).asBool(), c.exists);
    }

    // A Null is no value, except from a budget; numeric keys take numbers only.
    const Case failures[] = {
        {"Budget", {Variant("BUYERID")}, {null}, false},
        {"", {Variant("USERID")}, {null}, false},
        {"", {Variant("BISID")}, {Variant("10 OR 1=1")}, false},
        {"", {Variant("PROPERTYID")}, {Variant("0) OR (1=1")}, false},
    };
    for (const auto& c : failures) {
        Error e = raised([&] { tuserCall("Exists", Variant(c.origin), list(c.keys), list(c.values)); });
        EXPECT_NE(e.number(), 0) << support::Gen_NullToString(c.values[0]);
        EXPECT_NE(e.description().find("Corvane.TUser.Exists"), std::string::npos);
    }
}

// ---- sales representatives' partners ----------------------------------------------------

TEST_P(TUserWrites, PartnerListsAreReplacedAddedToAndDeletedPerUser)
{
    auto tuser = [] { return CreateObject("Corvane.TUser"); };
    EXPECT_TRUE(tuser()->call("InsertBPSPerUser", "rep", list({Variant(int32_t(2)), Variant("3")}), false).asBool());
    EXPECT_TRUE(tuser()->call("InsertBPSPerUser", "rep", list({Variant(int32_t(4))}), false).asBool());
    EXPECT_EQ(partnersOf("rep"), "2|3|4");
    EXPECT_TRUE(tuser()->call("InsertBPSPerUser", "rep", list({Variant(int32_t(1))}), true).asBool());
    EXPECT_EQ(partnersOf("rep"), "1");
    EXPECT_TRUE(tuser()->call("InsertBPSPerUser", "rep", list({}), true).asBool());
    EXPECT_EQ(partnersOf("rep"), "");
    EXPECT_TRUE(tuser()->call("DeleteBPSPerUser", "alpenblick").asBool());
    EXPECT_TRUE(tuser()->call("DeleteBPSPerUser", "alpenblick").asBool());
    EXPECT_EQ(partnersOf("alpenblick"), "");
    EXPECT_EQ(rows("SELECT USERID FROM BPSPERUSER"), "");

    // A partner id that is no number is refused, and the replaced rows come back.
    exec("INSERT INTO BPSPERUSER VALUES (N'O''Neil', 1)");
    Error e = raised([&] {
        tuser()->call("InsertBPSPerUser", "O'Neil", list({Variant(int32_t(2)), Variant("3'); DROP TABLE OFFICE; --")}),
                      true);
    });
    EXPECT_EQ(e.number(), err::TypeMismatch);
    EXPECT_NE(e.description().find("Corvane.TUser.InsertBPSPerUser"), std::string::npos);
    EXPECT_EQ(partnersOf("O''Neil"), "1");
}

TEST_P(TUserWrites, AReplacedPartnerListGoesWithTheCallersAbort)
{
    inOneTransaction({
        [](const ObjectPtr& t) { t->call("InsertBPSPerUser", "alpenblick", list({Variant(int32_t(2))}), true); },
        abortTheCaller,
    });
    EXPECT_EQ(partnersOf("alpenblick"), "1");
    inOneTransaction({
        [](const ObjectPtr& t) { t->call("InsertBPSPerUser", "alpenblick", list({Variant(int32_t(2))}), true); },
    });
    EXPECT_EQ(partnersOf("alpenblick"), "2");
}

// ---- offices ----------------------------------------------------------------------------

TEST_P(TUserWrites, OfficeInsertsRunTheRulesInOrder)
{
    const std::string maxText(255, 'x');
    struct Case {
        const char* table;
        Columns columns;
        const char* messages;
        const char* written;  // the office row afterwards, "" for none
    };
    const Case cases[] = {
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Zug Office")}, {"OFFICETYPE", Variant(int16_t(1))},
                    {"COSTCENTER", Variant("CC9")}, {"PROJECTPROP", Variant(int32_t(999))}},
         "", "Zug Office,1,CC9,999,null"},  // an administrative office's properties are not checked
        {"office", {{"OFFICEDESCRIPTION", Variant("Lower Office")}}, "Nothing", ""},
        {"OFFICE", {{"officedescription", Variant("First")}, {"OFFICEDESCRIPTION", Variant("Second")},
                    {"NOSUCHFIELD", Variant("x")}, {"shiptocontactinformation", Variant(maxText)}},
         "", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Luzern Office")}}, "QKVBR1008", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Text Type")}, {"OFFICETYPE", Variant("2")}}, "QKVBR9000:OFFICETYPE",
         ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Short Address")}, {"ADDRESSID", Variant(int16_t(3))}},
         "QKVBR9000:ADDRESSID", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Long Ship")}, {"SHIPTOCONTACTINFORMATION", Variant(maxText + "y")}},
         "QKVBR1007", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("   ")}, {"SHIPTOCONTACTINFORMATION", Variant(maxText + "y")}},
         "QKVBR1004;QKVBR1007", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Null Ship")}, {"SHIPTOCONTACTINFORMATION", null}}, "",
         "Null Ship,null,null,null,null"},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Bad Purchase")}, {"OFFICETYPE", Variant(int16_t(2))},
                    {"PROJECTPROP", Variant(int32_t(999))}},
         "QKVBR1025", ""},
        {"OFFICE", {{"OFFICEDESCRIPTION", Variant("Good Purchase")}, {"OFFICETYPE", Variant(int16_t(2))},
                    {"PROJECTPROP", Variant(int32_t(501))}},
         "", "Good Purchase,2,null,501,null"},
    };
    for (const auto& c : cases) {
        const std::string name = CStr(c.columns[0].second);
        SCOPED_TRACE(name);
        EXPECT_EQ(messages(userScript("InsertFromScript", c.table, c.columns)), c.messages);
        if (name != "Luzern Office" && name != "First") {
            EXPECT_EQ(office(name), c.written);
        }
    }
    EXPECT_EQ(office("First"), "First,null,null,null," + maxText);
    EXPECT_EQ(office("Second"), "");

    // A refused record is no failure: the call votes commit, so the caller's other work stays.
    inOneTransaction({
        [](const ObjectPtr& t) { t->call("InsertBPSPerUser", "rep", list({Variant(int32_t(3))}), false); },
        [](const ObjectPtr& t) {
            Columns duplicate = {{"OFFICEDESCRIPTION", Variant("Luzern Office")}};
            EXPECT_EQ(messages(t->call("InsertFromScript", "OFFICE", names(duplicate), values(duplicate))), "QKVBR1008");
        },
    });
    EXPECT_EQ(partnersOf("rep"), "3");
}

TEST_P(TUserWrites, OfficeUpdatesCheckEveryOfficesProperties)
{
    struct Case {
        Columns columns;
        const char* messages;
    };
    const Case cases[] = {
        {{{"OFFICEDESCRIPTION", Variant("Luzern Office")}, {"COSTCENTER", Variant("WC20")}}, ""},
        {{{"OFFICEDESCRIPTION", Variant("Luzern Office")}, {"PROJECTPROP", Variant(int32_t(999))}}, "QKVBR1026"},
        {{{"OFFICEDESCRIPTION", Variant("Luzern Office")}, {"SHIPTOCONTACTINFORMATION", Variant(std::string(256, 's'))}},
         "QKVBR1015"},
        {{{"OFFICEDESCRIPTION", Variant("")}, {"COSTCENTER", Variant("X")}}, "QKVBR1012"},
        {{{"OFFICEDESCRIPTION", Variant("Luzern Office")}, {"OFFICETYPE", Variant(int32_t(2))}}, "QKVBR9000:OFFICETYPE"},
        {{{"OFFICEDESCRIPTION", Variant("Luzern Office")}}, "QKVGE1120"},  // nothing to set: the database refuses it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages);
        EXPECT_EQ(messages(userScript("UpdateFromScript", "OFFICE", c.columns)), c.messages);
    }
    // Only the accepted update wrote, and only its column.
    EXPECT_EQ(office("Luzern Office"), "Luzern Office,1,WC20,null,Dock 3, ask for Urs");
    EXPECT_EQ(messages(userScript("UpdateFromScript", "ORDER", {{"OFFICEDESCRIPTION", Variant("x")}})), "Nothing");
}

TEST_P(TUserWrites, OfficeDeletesAskTheChecker)
{
    EXPECT_EQ(messages(userScript("DeleteFromScript", "OFFICE", {{"officedescription", Variant("Basel Office")}})), "");
    EXPECT_EQ(office("Basel Office"), "");
    // Still referred to elsewhere: refused, no error, the row stays.
    EXPECT_EQ(messages(userScript("DeleteFromScript", "OFFICE", {{"OFFICEDESCRIPTION", Variant("Luzern Office")}})),
              "QKVBR1023");
    EXPECT_FALSE(CreateObject("Corvane.TUser")->call("DeleteOffice", "Luzern Office").asBool());
    EXPECT_NE(office("Luzern Office"), "");
    EXPECT_EQ(messages(userScript("DeleteFromScript", "ORDER", {{"OFFICEDESCRIPTION", Variant("x")}})), "Nothing");

    Error direct = raised([] { CreateObject("Corvane.TUser")->call("DeleteOffice", "Nowhere"); });
    EXPECT_EQ(direct.number(), static_cast<int32_t>(0x80040064));
    EXPECT_NE(direct.description().find("Office not present"), std::string::npos);
    Error rules = raised([&] { userScript("DeleteFromScript", "OFFICE", {{"OFFICEDESCRIPTION", Variant("Nowhere")}}); });
    EXPECT_EQ(rules.number(), static_cast<int32_t>(0x80040064));
    for (const char* method : {"Corvane.TUser.DeleteOffice", "Corvane.TUser.BusinessRules_Delete",
                               "Corvane.TUser.DeleteFromScript"})
        EXPECT_NE(rules.description().find(method), std::string::npos) << method;
}

// ---- members ----------------------------------------------------------------------------

TEST_P(TUserWrites, MembersAreCreatedWithTheAttributesTheCallerGives)
{
    auto tuser = CreateObject("Corvane.TUser");
    Variant member = tuser->call("CreateUserWithAttributes", "new.user", "its-password",
                                 list({Variant("GivenName"), Variant("email")}),
                                 list({Variant("Nora"), Variant("nora@example.test")}));
    EXPECT_EQ(CStr(member.asObject()->get("BoundUserID")), "new.user");
    EXPECT_EQ(attribute("new.user", "EMAIL"), "nora@example.test");
    EXPECT_TRUE(store().verify("new.user", "its-password"));

    // An administration page creates a buyer with its roles, offices and limits.
    CreateObject("Corvane.TUser")
        ->call("CreateUserWithAttributes", "new.buyer", "pw",
               list({Variant("Roles"), Variant("BuyerRole"), Variant("PurOffice"), Variant("AdminOffice"),
                     Variant("SpendLimit"), Variant("LimitForContract")}),
               list({Variant("2,3"), Variant("True"), Variant("Luzern Office"), Variant("Luzern Office"),
                     Variant("2500"), Variant("9000")}));
    auto buyer = store().find("new.buyer");
    ASSERT_TRUE(buyer.has_value());
    EXPECT_EQ(buyer->roles, (std::vector<int32_t>{2, 3}));
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"BUYERROLE", "True"}, {"PUROFFICE", "Luzern Office"}, {"ADMINOFFICE", "Luzern Office"},
             {"SPENDLIMIT", "2500"}, {"LIMITFORCONTRACT", "9000"}})
        EXPECT_EQ(attribute("new.buyer", name), value) << name;

    EXPECT_EQ(raised([] {
                  CreateObject("Corvane.TUser")->call("CreateUserWithAttributes", "abuyer", "pw", list({}), list({}));
              }).number(),
              qxmembership::MemberExists);
}

class Registration : public TUserWrites {
public:
    // The arrays of a registration that passes every check.
    void reset()
    {
        address = {{"SHORTDESCRIPTION", Variant("Bieler Werkstatt")}, {"COUNTRYCODE", Variant("CH")},
                   {"PHONE", Variant("+41 32 555 01 01")}, {"CITY1", Variant("Biel")}};
        partner = {{"NAME", Variant("Bieler Werkstatt GmbH")}};
        user = {{"BusinessPartnerID", Variant("")}, {"GivenName", Variant("Beat")}};
        userValues = values(user);
    }

    Variant registerAs(const ObjectPtr& tuser, const std::string& userId)
    {
        Variant args[] = {names(address), values(address), names(partner), values(partner),
                          names(user),    userValues,      Variant(userId), Variant("b-password")};
        return tuser->invoke("InsertBiddingUser", args);
    }
    Variant registerAs(const std::string& userId) { return registerAs(CreateObject("Corvane.TUser"), userId); }

    // The registration's rows: the address, the partner and their link.
    std::string written() const
    {
        return rows("SELECT A.CITY1, P.NAME FROM ADDRESS A JOIN BUSINESSPARTNERADDRESS L ON L.ADDRESSID = A.ADDRESSID "
                    "JOIN BUSINESSPARTNER P ON P.BUSINESSPARTNERID = L.BUSINESSPARTNERID WHERE A.SHORTDESCRIPTION = "
                    "'Bieler Werkstatt'") +
               "#" + rows("SELECT NAME FROM BUSINESSPARTNER WHERE NAME = 'Bieler Werkstatt GmbH'") + "#" +
               rows("SELECT CITY1 FROM ADDRESS WHERE SHORTDESCRIPTION = 'Bieler Werkstatt'");
    }

    Columns address, partner, user;
    Variant userValues;
};

TEST_P(Registration, WritesAddressPartnerLinkAndMember)
{
    reset();
    Variant result = registerAs("beat");
    EXPECT_EQ(messages(result), "");
    EXPECT_EQ(written(), "Biel,Bieler Werkstatt GmbH#Bieler Werkstatt GmbH#Biel");
    EXPECT_EQ(attribute("beat", "BUSINESSPARTNERID"),
              rows("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE NAME = 'Bieler Werkstatt GmbH'"));
    EXPECT_EQ(attribute("beat", "GIVENNAME"), "Beat");
    EXPECT_EQ(CStr(userValues.asArray().at(0)), "");  // the caller's array keeps its values
}

TEST_P(Registration, ARegistrantMayTakeTheSupplierRole)
{
    reset();
    user.push_back({"Roles", Variant("6")});
    userValues = values(user);
    EXPECT_EQ(messages(registerAs("beat")), "");
    auto member = store().find("beat");
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->roles, std::vector<int32_t>{6});
}

TEST_P(Registration, AnyRefusalLeavesNothingBehind)
{
    struct Case {
        const char* name;
        std::function<void(Registration&)> change;
        const char* userId;
        std::string messages;
    };
    const Case cases[] = {
        {"address refused", [](Registration& r) { r.address[0].second = Variant(""); }, "beat", "QKVBR0004"},
        {"partner refused", [](Registration& r) { r.partner[0].second = Variant(""); }, "beat", "QKVCO2014"},
        {"user id taken", [](Registration&) {}, "abuyer", "QKVCO8572;QKVCO8339"},
        {"role chosen",
         [](Registration& r) {
             r.user.push_back({"Roles", Variant("2")});
             r.userValues = values(r.user);
         },
         "beat", "Roles;QKVCO8339"},
        {"a role beside the supplier's",
         [](Registration& r) {
             r.user.push_back({"Roles", Variant("6,2")});
             r.userValues = values(r.user);
         },
         "beat", "Roles;QKVCO8339"},
        {"limit chosen",
         [](Registration& r) {
             r.user.push_back({"SpendLimit", Variant("100000")});
             r.userValues = values(r.user);
         },
         "beat", "SpendLimit;QKVCO8339"},
        {"office chosen",
         [](Registration& r) {
             r.user.push_back({"purOffice", Variant("Luzern Office")});
             r.userValues = values(r.user);
         },
         "beat", "purOffice;QKVCO8339"},
        {"another partner chosen",
         [](Registration& r) {
             r.user = {{"GivenName", Variant("Beat")}, {"BusinessPartnerID", Variant("4")}};
             r.userValues = values(r.user);
         },
         "beat", "BusinessPartnerID;QKVCO8339"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.change(*this);
        std::string got = messages(registerAs(c.userId));
        if (c.messages.find(';') != std::string::npos && c.messages.substr(0, 5) != "QKVCO") {
            // The membership failure's text, then the key.
            EXPECT_NE(got.find(c.messages.substr(0, c.messages.find(';'))), std::string::npos) << got;
            EXPECT_EQ(got.substr(got.size() - 10), ";QKVCO8339");
        } else {
            EXPECT_EQ(got, c.messages);
        }
        EXPECT_EQ(written(), "##");
        EXPECT_FALSE(isMember("beat"));
    }
    EXPECT_TRUE(isMember("abuyer"));
}

TEST_P(Registration, AMemberMadeForARolledBackRegistrationIsDeletedAgain)
{
    reset();
    inOneTransaction({
        [this](const ObjectPtr& t) { EXPECT_EQ(messages(registerAs(t, "beat")), ""); },
        abortTheCaller,
    });
    EXPECT_EQ(written(), "##");
    EXPECT_FALSE(isMember("beat"));

    // A membership store outside the transaction: the member is deleted once the
    // transaction rolls back, and kept when it commits.
    store().create({"kept", "", {}, {}}, "pw");
    store().create({"dropped", "", {}, {}}, "pw");
    {
        context::Transaction committed;
        corvane::TUser::deleteMemberOnRollback(committed, "kept");
        committed.complete();
        context::Transaction rolledBack;
        corvane::TUser::deleteMemberOnRollback(rolledBack, "dropped");
        rolledBack.abort();
    }
    EXPECT_TRUE(isMember("kept"));
    EXPECT_FALSE(isMember("dropped"));
}

// ---- user deletes and profile settings --------------------------------------------------

TEST_P(TUserWrites, UserDeletesAskTheCheckerAndLogFailures)
{
    EXPECT_EQ(messages(userScript("DeleteFromScript", "USER", {{"userid", Variant("mapprover")}})), "");
    EXPECT_FALSE(isMember("mapprover"));
    EXPECT_EQ(messages(userScript("DeleteFromScript", "USER", {{"USERID", Variant("abuyer")}})), "QKVBR1020");
    EXPECT_TRUE(isMember("abuyer"));
    EXPECT_EQ(messages(userScript("DeleteFromScript", "USER", {{"USERID", Variant("ghost")}})), "QKVBR1020");
    EXPECT_NE(log().find("Corvane.TUser.Delete"), std::string::npos);
}

TEST_P(TUserWrites, CompanyNumberAndDefaultProjectRoleAreWrittenToTheMember)
{
    exec("INSERT INTO ROLE (ROLE, DESCRIPTION) VALUES (N'A', N'Analyst')");
    exec("INSERT INTO ROLE (ROLE, DESCRIPTION) VALUES (N'B', NULL)");
    exec("INSERT INTO ROLE (ROLE, DESCRIPTION) VALUES (N'C', N'Controller')");
    store().setAttribute("abuyer", "ProjectRoles", "C,Z,A,B");

    // Neither votes on success: the transaction ends when the object goes.
    CreateObject("Corvane.TUser")->call("SetCompanyNumber", "HV-01", "abuyer");
    EXPECT_EQ(attribute("abuyer", "COMPANYNUMBER"), "HV-01");

    // The roles ROLE lacks drop out, the rest follow ROLE order, the default comes first.
    CreateObject("Corvane.TUser")->call("SetDefaultProjectRole", "C", "abuyer");
    EXPECT_EQ(attribute("abuyer", "PROJECTROLES"), "C,B,A");

    Error missing = raised([&] { CreateObject("Corvane.TUser")->call("SetDefaultProjectRole", "Z", "abuyer"); });
    EXPECT_EQ(missing.number(), static_cast<int32_t>(0x80040068));
    EXPECT_NE(missing.description().find("Project Role Not Present for the User."), std::string::npos);
    Error noUser = raised([&] { CreateObject("Corvane.TUser")->call("SetDefaultProjectRole", "A", ""); });
    EXPECT_EQ(noUser.number(), static_cast<int32_t>(0x80040069));

    auto tuser = CreateObject("Corvane.TUser");
    auto& typed = dynamic_cast<corvane::TUser&>(*tuser);
    context::callInContext(typed, [&] { EXPECT_EQ(typed.GetProjectRoles("mapprover")->Count(), 0); });
}

INSTANTIATE_TEST_SUITE_P(Providers, TUserWrites, portalix::test::bothProviders, portalix::test::providerName);
INSTANTIATE_TEST_SUITE_P(Providers, Registration, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
