// User and TUser on the shared test databases: the getters over a membership fixture and
// the OFFICE rows, the binding of one membership user, the paging of the membership
// lists, the deprecated writers and TUser's connections.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/tests/TestValues.h"
#include "components/corvane/user/TUser.h"
#include "components/corvane/user/User.h"
#include "outside/qxmembership/MemberStore.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

using corvane::User;
using platform::CStr;
using platform::Variant;
using namespace portalix::test;
using namespace corvanetest;

namespace {

// The password of every member addMembers creates, and the code site.ini gives for the script
// account mscript.
constexpr const char* kScriptPassword = "script-secret-42";

// A SafeArray of strings, the list form GetUserDetails takes.
Variant textList(std::vector<std::string> texts)
{
    std::vector<Variant> items;
    for (auto& t : texts)
        items.emplace_back(std::move(t));
    return Variant(platform::SafeArray::vector(std::move(items)));
}

// A Collection gives its items and a Dictionary its keys; any other value, Nothing included, gives
// an empty vector.
std::vector<std::string> itemsOf(const Variant& v)
{
    std::vector<std::string> out;
    if (auto c = v.as<platform::Collection>())
        for (const auto& e : c->entries())
            out.push_back(CStr(e.item));
    if (auto d = v.as<platform::Dictionary>())
        for (const auto& e : d->entries())
            out.push_back(CStr(e.key));
    return out;
}

// Reads a text file whole; one that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets the membership members, a site.ini naming the script account, and a request scope
// whose Session logs in as abuyer with the fixture password.
class UserTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        // Returns early so nothing is added when the base fixture was skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        addMembers();
        writeSiteSettings(kScriptPassword);
        // The session is kept so a test can change the password it holds.
        session = platform::makeObject<platform::asp::Session>();
        session->setValue("REMOTE_ACCOUNT", Variant("abuyer"));
        session->setValue("REMOTE_PASSWORD", Variant(fixturePassword));
        platform::context::Intrinsics intrinsics;
        intrinsics.session = Variant(session);
        request.emplace(intrinsics);
    }

    void TearDown() override
    {
        // The scope ends before the base fixture tears down.
        request.reset();
        ComponentTest::TearDown();
    }

    // Writing another password here makes the script account's login fail while the stored member
    // stays as it was.
    void writeSiteSettings(const std::string& password)
    {
        std::ofstream(dbs.home() / "config" / "site.ini")
            << "[MEMBERSHIP]\nMemScriptUser=mscript\nMemScriptCode=" << password << "\nLDAPRoot=o=portal\n";
    }

    void addMembers()
    {
        // Members are created with an id, a profile they inherit from, attributes and a role list,
        // all with kScriptPassword, so mscript's password equals the MemScriptCode of the
        // settings.
        qxmembership::MemberStore store(dbs.connectionString("common"));
        auto add = [&](std::string id, std::string profile, std::map<std::string, std::string> attributes,
                       std::vector<int32_t> roles) {
            store.create({std::move(id), std::move(profile), std::move(attributes), std::move(roles)}, kScriptPassword);
        };
        // p.dept is the profile u.inherit takes its values from; u.full sets nearly every
        // attribute a getter reads; u.lang's language is no number.
        add("mscript", "", {}, {});
        add("p.dept", "", {{"ADDRESSID", "77"}, {"LOCALE", "1036"}}, {6});
        add("u.empty", "", {}, {});
        add("u.full", "",
            {{"ADMINOFFICE", "Luzern Office"}, {"ADDRESSID", "12"}, {"BUSINESSPARTNERID", "5"},
             {"BILLTOBUSINESSPARTNERID", "6"}, {"PROPERTYGROUPID", "9"}, {"LANGUAGEID", "1031"}, {"LOCALE", "1031"},
             {"SPENDLIMIT", "250.5"}, {"APPROVERLIMIT", "1000"}, {"LIMITFORRFQ", "2000"}, {"LIMITFORCONTRACT", "3000"},
             {"CREDITCARDNUMBER", "5500 0000"}, {"CREDITCARDTYPE", "2"}, {"CREDITCARDEXPIRY", "2028-01-31"},
             {"OUTOFOFFICEAPPROVER", "mapprover"}, {"SUBSTITUTEBUYER", "abuyer"}, {"OUTOFOFFICEON", "1"},
             {"CHARGELINES", "1"}, {"BUYERROLE", "1"}, {"COSTCENTER", "WC20"}, {"DEFAULTURL", "https://portal.example/start"},
             {"PROJECTUSERTYPE", "3"}, {"COMPANYNUMBER", "C-17"}, {"PUROFFICE", "Freiburg Purchasing"},
             {"QXROLE", "-1"}, {"PROJECTROLE", "R\\5c(1)*"}},
            {2});
        // u.inherit sets only its office, so everything else it answers comes from p.dept or from
        // the office.
        add("u.inherit", "p.dept", {{"ADMINOFFICE", "Luzern Office"}}, {});
        add("u.lang", "", {{"LANGUAGEID", "english"}}, {});
        // Basel Office has NULL columns, Nowhere has no OFFICE row, u.office's blank card number
        // must not hide the office's, and u.wc names WC10.
        add("u.nulloffice", "", {{"ADMINOFFICE", "Basel Office"}}, {});
        add("u.norow", "", {{"ADMINOFFICE", "Nowhere"}}, {});
        add("u.office", "", {{"ADMINOFFICE", "Luzern Office"}, {"CREDITCARDNUMBER", "   "}, {"COSTCENTER", "WC20"}}, {});
        add("u.wc", "", {{"ADMINOFFICE", "Basel Office"}, {"COSTCENTER", "WC10"}}, {});
    }

    std::shared_ptr<platform::asp::Session> session;
    std::optional<platform::context::RequestScope> request;
};

// ---- getters ------------------------------------------------------------------------------

struct GetterCase {
    const char* method;
    const char* user;
    // The Variant type the answer must have; Null answers are compared as empty text.
    platform::VbVarType type;
    const char* expected;  // CStr of the answer
};

TEST_F(UserTest, GettersFallBackFromMemberToInheritedValueToOffice)
{
    using enum platform::VbVarType;
    // Defaults depend on the office: with none, PropertyGroup is 0, CreditCardType 5 and the
    // expiry Null; with NULL office columns they are -1, -1 and Null; with an office lacking a
    // row, 0, -1 and an empty string. AddressID is -1 in all three, and an unset substitute
    // approver is the user's own id.
    const GetterCase cases[] = {
        // Values of the member's own.
        {"GetUserLocale", "u.full", vbInteger, "1031"},
        {"GetUserLocale", "u.empty", vbInteger, "0"},
        {"GetUserLanguage", "u.full", vbInteger, "1031"},
        {"GetUserLanguage", "u.empty", vbInteger, "1033"},
        {"GetAddressID", "u.full", vbLong, "12"},
        {"GetBusinessPartnerID", "u.full", vbLong, "5"},
        {"GetBillToBusinessPartnerID", "u.full", vbLong, "6"},
        {"GetPropertyGroup", "u.full", vbLong, "9"},
        {"GetSpendLimit", "u.full", vbDouble, "250.5"},
        {"GetApproverLimit", "u.full", vbDouble, "1000"},
        {"GetBuyerApprovalLimit", "u.full", vbDouble, "2000"},
        {"GetBuyerContractLimit", "u.full", vbDouble, "3000"},
        {"GetBuyerRole", "u.full", vbBoolean, "True"},
        {"GetApproverRole", "u.full", vbBoolean, "False"},
        {"IsUserOutOfOffice", "u.full", vbBoolean, "True"},
        {"IsChargeLinesAllowed", "u.full", vbBoolean, "True"},
        {"GetPurOffice", "u.full", vbString, "Freiburg Purchasing"},
        {"GetAdminOffice", "u.full", vbString, "Luzern Office"},
        {"GetCompanyNumber", "u.full", vbString, "C-17"},
        {"GetProjectUserType", "u.full", vbInteger, "3"},
        {"GetSubstituteApprover", "u.full", vbString, "mapprover"},
        {"GetSubstituteBuyer", "u.full", vbString, "abuyer"},
        {"GetCreditCardNumber", "u.full", vbString, "5500 0000"},
        {"GetCreditCardType", "u.full", vbInteger, "2"},
        {"GetNullCreditCardExpiry", "u.full", vbDate, "1/31/2028"},
        {"GetCostCenter", "u.full", vbString, "WC10"},  // WC20 is no cost centre: the office's
        {"GetCostCenter", "u.wc", vbString, "WC10"},
        // Nothing set, no administrative office: the defaults.
        {"GetAddressID", "u.empty", vbLong, "-1"},
        {"GetPropertyGroup", "u.empty", vbLong, "0"},
        {"GetSpendLimit", "u.empty", vbDouble, "-1"},
        {"GetSubstituteApprover", "u.empty", vbString, "u.empty"},
        {"GetSubstituteBuyer", "u.empty", vbString, ""},
        {"GetCreditCardType", "u.empty", vbInteger, "5"},
        {"GetNullCreditCardExpiry", "u.empty", vbNull, ""},
        {"GetCostCenter", "u.empty", vbString, ""},
        {"GetCurrencyCode", "u.empty", vbString, ""},
        // The administrative office's columns.
        {"GetAddressID", "u.office", vbLong, "3"},
        {"GetBusinessPartnerID", "u.office", vbLong, "3"},
        {"GetBillToBusinessPartnerID", "u.office", vbLong, "3"},
        {"GetPropertyGroup", "u.office", vbLong, "7"},
        {"GetCreditCardNumber", "u.office", vbString, "4111 1111"},
        {"GetCreditCardType", "u.office", vbInteger, "1"},
        {"GetNullCreditCardExpiry", "u.office", vbDate, "5/31/2027"},
        {"GetShipToContactInformation", "u.office", vbString, "Dock 3, ask for Urs"},
        {"GetCurrencyCode", "u.office", vbString, "EUR"},
        {"GetCostCenter", "u.office", vbString, "WC10"},
        // The inherited value comes before the office.
        {"GetAddressID", "u.inherit", vbLong, "77"},
        {"GetBusinessPartnerID", "u.inherit", vbLong, "3"},
        // NULL columns read typed, not as the default.
        {"GetAddressID", "u.nulloffice", vbLong, "-1"},
        {"GetPropertyGroup", "u.nulloffice", vbLong, "-1"},
        {"GetCreditCardType", "u.nulloffice", vbInteger, "-1"},
        {"GetNullCreditCardExpiry", "u.nulloffice", vbNull, ""},
        {"GetCostCenter", "u.wc", vbString, "WC10"},
        // An office without a row.
        {"GetAddressID", "u.norow", vbLong, "-1"},
        {"GetPropertyGroup", "u.norow", vbLong, "0"},
        {"GetCreditCardType", "u.norow", vbInteger, "-1"},
        {"GetNullCreditCardExpiry", "u.norow", vbString, ""},
        // Members of the common test data.
        {"GetUsername", "abuyer", vbString, "Keller"},
        {"GetEmailAddress", "mapprover", vbString, "marco.rossi@helvetia.example"},
        {"GetEmployee", "abuyer", vbString, "E100"},
        {"GetBuyerManager", "abuyer", vbString, "mapprover"},
        {"GetCompany", "alpenblick", vbString, "Alpenblick Büromaterial AG"},
        {"GetExternalRole", "alpenblick", vbBoolean, "True"},
        {"GetRequisitionerRole", "abuyer", vbBoolean, "True"},
        {"GetCurrencyCode", "abuyer", vbString, "CHF"},
    };
    // A single object answers all cases, in order.
    auto user = platform::CreateObject("Corvane.User");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.user + ")");
        Variant answer = user->call(c.method, c.user);
        EXPECT_EQ(answer.type(), c.type);
        // Type and text are checked together, so "3" as vbInteger and "3" as vbLong are different
        // answers.
        EXPECT_EQ(answer.isNull() ? std::string() : CStr(answer), c.expected);
    }
}

TEST_F(UserTest, GettersWithRulesOfTheirOwn)
{
    auto user = platform::CreateObject("Corvane.User");
    // The same start address whichever application asks.
    EXPECT_EQ(CStr(user->call("GetDefaultURL", 5, "u.full")), "https://portal.example/start");
    EXPECT_EQ(CStr(user->call("GetDefaultURL", 99, "u.full")), "https://portal.example/start");
    // A language that is no number fails its conversion.
    EXPECT_EQ(errorRaisedBy([&] { user->call("GetUserLanguage", "u.lang"); }).number(), platform::err::TypeMismatch);
    // The warehouse is read from the office row itself.
    Variant id("u.office");
    // Passed through invoke with one by-reference argument; u.office's office row names WH-LU, and
    // a user with no office gets empty text.
    EXPECT_EQ(CStr(user->invoke("GetWarehouseOfUser", std::span<Variant>(&id, 1))), "WH-LU");
    EXPECT_EQ(CStr(user->call("GetWarehouseOfUser", "u.empty")), "");
    // A setter writes the member.
    user->call("SetCompanyNumber", "C-99", "u.empty");
    // A fresh object reads the new number back, so the setter wrote the member store and not only
    // the object.
    EXPECT_EQ(CStr(platform::CreateObject("Corvane.User")->call("GetCompanyNumber", "u.empty")), "C-99");
    // IsCostCenter compares the code as given: a leading blank finds nothing.
    EXPECT_TRUE(platform::CBool(user->call("IsCostCenter", "WC10")));
    EXPECT_FALSE(platform::CBool(user->call("IsCostCenter", " WC10")));
    EXPECT_FALSE(platform::CBool(user->call("IsCostCenter", "WC20")));
    // A code with an apostrophe finds nothing and does not fail.
    EXPECT_FALSE(platform::CBool(user->call("IsCostCenter", "O'Brien")));
    // A Null code raises InvalidUseOfNull instead of answering False.
    EXPECT_EQ(errorRaisedBy([&] { user->call("IsCostCenter", Variant::null()); }).number(), platform::err::InvalidUseOfNull);
}

// Office values are cached for one office at a time, keyed by the office rather than the user.
TEST_F(UserTest, OfficePropertiesAreReadOncePerOffice)
{
    auto user = platform::CreateObject("Corvane.User");
    // The update stays unseen while the object holds Luzern Office, even when asked for u.full,
    // another member of that office.
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "u.office")), "EUR");
    dbs.execute("common", "UPDATE OFFICE SET CURRENCYCODE = N'CHF' WHERE OFFICEDESCRIPTION = N'Luzern Office'");
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "u.office")), "EUR");
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "u.full")), "EUR");
    // Another office in between makes the next question read the row again.
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "abuyer")), "CHF");
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "u.office")), "CHF");
    // Release ends the activation and drops what the object had cached.
    dbs.execute("common", "UPDATE OFFICE SET CURRENCYCODE = N'USD' WHERE OFFICEDESCRIPTION = N'Luzern Office'");
    user->call("Release");
    // The same object is still usable after Release and reads the new value.
    EXPECT_EQ(CStr(user->call("GetCurrencyCode", "u.office")), "USD");
}

TEST_F(UserTest, OneMembershipBindPerUserId)
{
    // GetAUObject is not called through dispatch, so the object is cast to User and each bind runs
    // inside callInContext.
    auto object = platform::CreateObject("Corvane.User");
    auto& user = dynamic_cast<User&>(*object);
    auto bind = [&](const char* id) { return platform::context::callInContext(user, [&] { return user.GetAUObject(id); }); };
    auto first = bind("abuyer");
    EXPECT_EQ(bind("abuyer"), first);
    auto second = bind("mapprover");
    EXPECT_NE(second, first);
    EXPECT_EQ(bind("mapprover"), second);
    // Only the latest binding is kept: going back to abuyer after mapprover binds anew, giving an
    // object unlike both earlier ones.
    auto third = bind("abuyer");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    // The id is compared with its letter case: another case binds anew every time.
    auto upper = bind("ABUYER");
    EXPECT_NE(upper, third);
    EXPECT_NE(bind("ABUYER"), upper);
}

TEST_F(UserTest, BindingNeedsTheContextAndKeepsPasswordsOutOfErrors)
{
    // Outside any object context there is no Session to bind with.
    auto bare = platform::makeObject<User>();
    EXPECT_EQ(errorRaisedBy([&] { bare->GetUsername("abuyer"); }).number(), static_cast<int32_t>(0x80040000));
    bare->Release();

    const std::string wrong = "not-the-password-7731";
    // The Session now carries a wrong password, so binding abuyer fails.
    session->setValue("REMOTE_PASSWORD", Variant(wrong));
    auto user = platform::CreateObject("Corvane.User");
    auto e = errorRaisedBy([&] { user->call("GetUsername", "abuyer"); });
    // The error names the binding step, while neither its description nor the log may contain the
    // wrong password.
    EXPECT_NE(e.description().find("Utility.GetAUObject"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find(wrong), std::string::npos) << e.description();
    EXPECT_EQ(readFile(dbs.home() / "log" / "portalix.log").find(wrong), std::string::npos);
}

TEST_F(UserTest, DeprecatedWritersNameTheirReplacement)
{
    // Each called method paired with the TUser method its error must name; most keep their name,
    // the others gain a BusinessRules_ or IReferentialIntegrity_ prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"InsertFromScript", "InsertFromScript"},
        {"UpdateFromScript", "UpdateFromScript"},
        {"DeleteFromScript", "DeleteFromScript"},
        {"DeleteOffice", "DeleteOffice"},
        {"CreateUserWithAttributes", "CreateUserWithAttributes"},
        {"InsertBiddingUser", "InsertBiddingUser"},
        {"Insert", "BusinessRules_Insert"},
        {"Update", "BusinessRules_Update"},
        {"Delete", "BusinessRules_Delete"},
        {"GetInstance", "BusinessRules_GetInstance"},
        {"Exists", "IReferentialIntegrity_Exists"},
        {"BeforeDelete", "IReferentialIntegrity_BeforeDelete"},
    };
    auto user = platform::CreateObject("Corvane.User");
    for (const auto& c : cases) {
        const auto& method = c.first;
        const auto& replacement = c.second;
        SCOPED_TRACE(method);
        // Every call passes the one argument "x" and must raise number -1.
        auto e = errorRaisedBy([&] { user->call(method, "x"); });
        EXPECT_EQ(e.number(), -1);
        // The text is matched exactly, with the replacement's name inside it.
        EXPECT_NE(e.description().find(std::string("This method is depricated, Use Corvane.TUser.") + replacement + " Method"),
                  std::string::npos)
            << e.description();
    }
}

// ---- membership lists ---------------------------------------------------------------------

struct PageCase {
    std::vector<std::string> ids;
    Variant start;
    Variant pageSize;
    // The ids the page must hold.
    std::vector<std::string> page;
    // The start key expected after the call.
    std::string next;
};

// A start key ending in "!" resumes after that id, one without it starts at that id, and an empty
// key starts at the beginning; a full page sets the key to its last id plus "!", any other page
// clears it.
TEST(UserPaging, StartKeyPagingOverIdLists)
{
    const std::vector<std::string> abcde = {"a", "b", "c", "d", "e"};
    // a to e by 3 gives a,b,c and "c!", then d,e and "". A page ending exactly at the last id
    // still gives "b!", and the next call an empty page. "B!" resumes after b regardless of case.
    // Sizes 0 and -1 give an empty page and clear the key; a missing size gives everything from
    // the start id on.
    const PageCase cases[] = {
        {abcde, Variant(""), Variant(3), {"a", "b", "c"}, "c!"},
        {abcde, Variant("c!"), Variant(3), {"d", "e"}, ""},
        {{"a", "b"}, Variant(""), Variant(2), {"a", "b"}, "b!"},
        {{"a", "b"}, Variant("b!"), Variant(2), {}, ""},
        {{"a", "b", "c"}, Variant("B!"), Variant(2), {"c"}, ""},
        {abcde, Variant("b"), Variant(int16_t{0}), {}, ""},
        {abcde, Variant("b"), Variant(-1), {}, ""},
        {abcde, Variant("b"), Variant::missing(), {"b", "c", "d", "e"}, ""},
        {abcde, Variant(), Variant::missing(), abcde, ""},
        {{}, Variant(""), Variant(3), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.start) + " by " + (c.pageSize.isMissing() ? std::string("none") : CStr(c.pageSize)));
        auto ids = platform::Collection::create();
        auto dictionary = platform::Dictionary::create();
        for (const auto& id : c.ids) {
            // Each id is both key and item, so the collection and the dictionary hold the same
            // entries.
            ids->Add(Variant(id), Variant(id));
            dictionary->Add(Variant(id), Variant(id));
        }
        // start is reset before each call because both functions write the next key back into it.
        Variant start = c.start;
        EXPECT_EQ(itemsOf(Variant(User::getPagedCollection(*ids, start, c.pageSize))), c.page);
        EXPECT_EQ(CStr(start), c.next);
        start = c.start;
        EXPECT_EQ(itemsOf(Variant(User::getPagedDictionary(*dictionary, start, c.pageSize))), c.page);
        EXPECT_EQ(CStr(start), c.next);
    }
}

TEST_F(UserTest, RoleListsAndSearchesOfTheMembership)
{
    auto user = platform::CreateObject("Corvane.User");
    // The start key is the first argument and comes back through args[0]; with no size only it is
    // passed.
    auto page = [&](const char* method, Variant& start, Variant size) {
        Variant args[] = {start, size};
        Variant result = user->invoke(method, std::span<Variant>(args, size.isMissing() ? 1 : 2));
        start = args[0];
        return itemsOf(result);
    };
    Variant start("");
    // One buyer per page: abuyer, then u.full; the third call gets an empty page and the key is
    // cleared.
    EXPECT_EQ(page("GetAllBuyers", start, Variant(1)), std::vector<std::string>{"abuyer"});
    EXPECT_EQ(CStr(start), "abuyer!");
    EXPECT_EQ(page("GetAllBuyers", start, Variant(1)), std::vector<std::string>{"u.full"});
    EXPECT_EQ(page("GetAllBuyers", start, Variant(1)), std::vector<std::string>{});
    EXPECT_EQ(CStr(start), "");
    start = Variant("");
    EXPECT_EQ(page("GetAllApprovers", start, Variant::missing()), std::vector<std::string>{"mapprover"});
    start = Variant("");
    // The profile p.dept is among the suppliers as well as alpenblick.
    EXPECT_EQ(page("GetAllSuppliers", start, Variant::missing()), (std::vector<std::string>{"alpenblick", "p.dept"}));

    Variant args[] = {Variant(int16_t{3}), Variant("")};
    // User type 3 matches u.full's PROJECTUSERTYPE.
    EXPECT_EQ(itemsOf(user->invoke("GetUsersByUserType", std::span<Variant>(args, 2))), std::vector<std::string>{"u.full"});
    // A project role full of filter characters is found as the text it is.
    Variant roleArgs[] = {Variant("R\\5c(1)*"), Variant("")};
    EXPECT_EQ(itemsOf(user->invoke("GetUsersByProjectRole", std::span<Variant>(roleArgs, 2))),
              std::vector<std::string>{"u.full"});
    // "*" finds nobody, so it is not taken as a wildcard.
    Variant starArgs[] = {Variant("*"), Variant("")};
    EXPECT_TRUE(itemsOf(user->invoke("GetUsersByProjectRole", std::span<Variant>(starArgs, 2))).empty());

    // Business partner 1 has alpenblick as its only supplier.
    EXPECT_EQ(itemsOf(user->call("GetAllSuppliersForBP", 1)), std::vector<std::string>{"alpenblick"});
    // Offices are found by user; "*" again finds none.
    EXPECT_EQ(itemsOf(user->call("SearchOfficesByUser", "u.office")), std::vector<std::string>{"Luzern Office"});
    EXPECT_TRUE(itemsOf(user->call("SearchOfficesByUser", "*")).empty());
}

TEST_F(UserTest, InternalUsersArePagedThroughTheDirectoryWithoutSuppliers)
{
    auto user = platform::CreateObject("Corvane.User");
    std::vector<std::string> all;
    Variant start("");
    // Walks pages of two until the start key comes back empty, with 20 pages as the guard; each
    // key left by a full page must be that page's last id plus "!".
    for (int i = 0; i < 20; ++i) {
        Variant args[] = {start, Variant(2)};
        auto page = itemsOf(user->invoke("GetAllInternalUsers", std::span<Variant>(args, 2)));
        EXPECT_LE(page.size(), 2u);
        all.insert(all.end(), page.begin(), page.end());
        start = args[0];
        // The empty page after "u.wc!" clears the key, so the loop leaves before page.back() would
        // run on an empty page.
        if (CStr(start).empty())
            break;
        EXPECT_EQ(CStr(start), page.back() + "!");
    }
    // Ten ids in order; alpenblick, p.dept and u.inherit are absent.
    const std::vector<std::string> internal = {"abuyer", "mapprover", "mscript", "u.empty", "u.full", "u.lang", "u.norow", "u.nulloffice", "u.office", "u.wc"};
    EXPECT_EQ(all, internal);

    // All at once, with given name and surname; a page size of 0 is an empty page.
    Variant whole[] = {Variant("")};
    // With no page size the answer is a dictionary of all internal users, each item an array of
    // given name then surname.
    auto everything = user->invoke("GetAllInternalUsers", std::span<Variant>(whole, 1)).as<platform::Dictionary>();
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->Count(), static_cast<int32_t>(internal.size()));
    const auto& names = everything->Item(Variant("abuyer")).asArray();
    EXPECT_EQ(CStr(names.at(0)) + " " + CStr(names.at(1)), "Anna Keller");
    // A page size of 0 gives an empty page and clears the start key, even from "u".
    Variant none[] = {Variant("u"), Variant(int16_t{0})};
    EXPECT_TRUE(itemsOf(user->invoke("GetAllInternalUsers", std::span<Variant>(none, 2))).empty());
    EXPECT_EQ(CStr(none[0]), "");

    // The script account's password comes from the site settings and never shows.
    writeSiteSettings("wrong-7731");
    Variant retry[] = {Variant("")};
    // With a wrong script password in the settings the call raises; the error text must not
    // contain it, and the start key is cleared.
    auto e = errorRaisedBy([&] { user->invoke("GetAllInternalUsers", std::span<Variant>(retry, 1)); });
    EXPECT_EQ(e.description().find("wrong-7731"), std::string::npos) << e.description();
    EXPECT_EQ(CStr(retry[0]), "");
}

TEST_F(UserTest, UserDetailsTakeProfileValuesAndClearUnsetLists)
{
    auto user = platform::CreateObject("Corvane.User");
    // Keys are answered as passed, "locale" in lower case; each value is an array whose first
    // element holds the value, here the profile's locale for u.inherit.
    auto details = user->call("GetUserDetails", "u.inherit", textList({"locale", "ADMINOFFICE"})).as<platform::Dictionary>();
    ASSERT_TRUE(details);
    EXPECT_EQ(CStr(details->Item(Variant("locale")).asArray().at(0)), "1036");
    EXPECT_EQ(CStr(details->Item(Variant("ADMINOFFICE")).asArray().at(0)), "Luzern Office");
    details = user->call("GetUserDetails", "u.full", textList({"QXROLE", "Locale"})).as<platform::Dictionary>();
    // u.full's QXROLE of -1 comes back as Empty, while its own locale is answered under "Locale".
    EXPECT_TRUE(details->Item(Variant("QXROLE")).asArray().at(0).isEmpty());
    EXPECT_EQ(CStr(details->Item(Variant("Locale")).asArray().at(0)), "1031");

    // An empty array and a plain string both raise "Array is invalid."; only the first is checked
    // for its number.
    auto empty = errorRaisedBy([&] { user->call("GetUserDetails", "u.full", Variant(platform::SafeArray::vector({}))); });
    EXPECT_EQ(empty.number(), static_cast<int32_t>(0x8004006B));
    EXPECT_NE(empty.description().find("Array is invalid."), std::string::npos);
    auto notArray = errorRaisedBy([&] { user->call("GetUserDetails", "u.full", "LOCALE"); });
    EXPECT_NE(notArray.description().find("Array is invalid."), std::string::npos);
}

// ---- warehouses and work centres -----------------------------------------------------------

std::string userEntries(const Variant& v)
{
    // KEY=item for each entry, Null items written as NULL.
    std::string out;
    for (const auto& e : v.as<platform::Dictionary>()->entries())
        out += (out.empty() ? "" : ";") + CStr(e.key) + "=" + (e.item.isNull() ? std::string("NULL") : CStr(e.item));
    return out;
}

TEST_F(UserTest, WarehousesAndWorkCentres)
{
    auto user = platform::CreateObject("Corvane.User");
    EXPECT_EQ(userEntries(user->call("GetAllWarehouses")), "WH-LU=Lucerne stock;WH-O'B=NULL");
    // BISID 20 holds only WH-O'B; an unused BISID gives an empty dictionary.
    EXPECT_EQ(userEntries(user->call("GetWarehousesByBISID", int16_t{20})), "WH-O'B=NULL");
    EXPECT_EQ(userEntries(user->call("GetWarehousesByBISID", int16_t{99})), "");
    EXPECT_EQ(userEntries(user->call("GetAllWorkcenters")), "WC10=Assembly;WC20=Paint shop");
    EXPECT_EQ(userEntries(user->call("GetWorkcentersByBISID", int16_t{10})), "WC10=Assembly");
    // Codes are trimmed and quoted.
    EXPECT_EQ(userEntries(user->call("GetWarehouseDetails", "  WH-LU ")), "WAREHOUSECODE=WH-LU;WAREHOUSEDESCRIPTION=Lucerne stock;BISID=10");
    // The apostrophe in the code is quoted and the row found; its NULL description stays Null.
    EXPECT_EQ(userEntries(user->call("GetWarehouseDetails", "WH-O'B")), "WAREHOUSECODE=WH-O'B;WAREHOUSEDESCRIPTION=NULL;BISID=20");
    // COSTCENTER is False for WC20, matching u.full's WC20 being passed over as its cost centre.
    EXPECT_EQ(userEntries(user->call("GetWorkcenterDetails", "WC20")),
                "WORKCENTERCODE=WC20;WORKCENTERDESCRIPTION=Paint shop;COSTCENTER=False;BISID=20");
    // Unknown codes raise the class's own errors, unwrapped.
    auto warehouse = errorRaisedBy([&] { user->call("GetWarehouseDetails", "WH-XX' OR '1'='1"); });
    // Not wrapped: number and description are the class's own, and the source is the User method
    // itself.
    EXPECT_EQ(warehouse.number(), static_cast<int32_t>(0x80040066));
    EXPECT_EQ(warehouse.description(), "WarehouseCode Not Found");
    auto workcenter = errorRaisedBy([&] { user->call("GetWorkcenterDetails", "WC99"); });
    EXPECT_EQ(workcenter.number(), static_cast<int32_t>(0x80040067));
    EXPECT_EQ(workcenter.source(), "Corvane.User.GetWorkcenterDetails");
    EXPECT_EQ(workcenter.description(), "WorkcenterCode Not Found");
}

// ---- offices and employees -----------------------------------------------------------------

std::string nullAsEmpty(const Variant& v) { return v.isNull() ? std::string() : CStr(v); }

// Walks a returned recordset to EOF, taking the named field with Null as empty text; Nothing gives
// an empty vector.
std::vector<std::string> column(const Variant& v, const char* name)
{
    std::vector<std::string> out;
    if (!v.isObject() || !v.asObject())
        return out;
    auto rs = std::dynamic_pointer_cast<platform::ado::Recordset>(v.asObject());
    for (; !rs->AtEOF(); rs->MoveNext())
        out.push_back(nullAsEmpty(rs->GetFields()->Item(std::string_view(name))->Value()));
    return out;
}

TEST_F(UserTest, OfficesAndTheEmployeeDirectory)
{
    auto user = platform::CreateObject("Corvane.User");
    // Administrative offices come in this order, not sorted by name.
    EXPECT_EQ(itemsOf(user->call("GetAllAdministrativeOffices")),
              (std::vector<std::string>{"Bern Head Office", "Luzern Office", "Basel Office"}));
    EXPECT_EQ(itemsOf(user->call("GetAllPurchaseOffices")), std::vector<std::string>{"Freiburg Purchasing"});
    // Deleting the purchase offices leaves an empty Collection, not Nothing.
    dbs.execute("common", "DELETE FROM OFFICE WHERE OFFICETYPE = 2");
    auto none = user->call("GetAllPurchaseOffices");
    ASSERT_TRUE(none.as<platform::Collection>());
    EXPECT_EQ(none.as<platform::Collection>()->Count(), 0);

    auto office = user->call("GetOfficeParams", "Basel Office").as<platform::Dictionary>();
    EXPECT_TRUE(office->Item(Variant("ADDRESSID")).isNull());
    // Basel Office's NULL ADDRESSID stays Null among its 24 entries; a name with a quote and an OR
    // clause matches no office and gives an empty dictionary.
    EXPECT_EQ(office->Count(), 24);
    EXPECT_EQ(user->call("GetOfficeParams", "x' OR '1'='1").as<platform::Dictionary>()->Count(), 0);
    EXPECT_EQ(CStr(user->call("GetEmployeeDetails", "E200").as<platform::Dictionary>()->Item(Variant("EMPLOYEENAME"))),
              "Marco Rossi");

    // With no field list all employees come back; a Collection of names selects just those
    // columns.
    EXPECT_EQ(column(user->call("GetAllEmployees"), "EMPLOYEEID"), (std::vector<std::string>{"E100", "E200", "E300"}));
    auto fields = platform::Collection::create();
    fields->Add(Variant("EMPLOYEEID"));
    fields->Add(Variant("DEPARTMENT"));
    // E300 has no department, read here as empty text.
    EXPECT_EQ(column(user->call("GetAllEmployees", Variant(fields)), "DEPARTMENT"),
              (std::vector<std::string>{"Purchasing", "Finance", ""}));
    // Column names must be the table's own.
    fields->Add(Variant("1 AS X FROM OFFICE --"));
    // A field that is not a column of the table makes the call raise.
    EXPECT_THROW(user->call("GetAllEmployees", Variant(fields)), platform::Error);

    // E300 falls outside the department range A to Z for lack of a department; the two rows come
    // E200 first.
    EXPECT_EQ(column(user->call("GetRangeOfEmployees", "E100", "E300", "A", "Z"), "EMPLOYEEID"),
              (std::vector<std::string>{"E200", "E100"}));
    EXPECT_EQ(column(user->call("GetRangeOfEmployees", "E100", "E100", "Purchasing", "Purchasing"), "EMPLOYEEID"),
              std::vector<std::string>{"E100"});
    EXPECT_EQ(column(user->call("GetAllEmployeesbyDepartment", "Finance"), "EMPLOYEEID"), std::vector<std::string>{"E200"});
    // A department without employees answers Nothing: an object variant with no object.
    EXPECT_TRUE(user->call("GetAllEmployeesbyDepartment", "Nowhere").isObject());
    EXPECT_FALSE(user->call("GetAllEmployeesbyDepartment", "Nowhere").asObject());
    EXPECT_EQ(itemsOf(user->call("GetAllDepartments")).size(), 2u);

    EXPECT_TRUE(platform::CBool(user->call("CheckUserExists", "mapprover")));
    EXPECT_FALSE(platform::CBool(user->call("CheckUserExists", "nobody")));
    Variant id("abuyer");
    // A User made outside any context answers False for an existing id instead of raising.
    EXPECT_FALSE(platform::makeObject<User>()->CheckUserExists(id));
}

// ---- TUser ----------------------------------------------------------------------------------

TEST_F(UserTest, TUserConnections)
{
    auto object = platform::CreateObject("Corvane.TUser");
    auto& tuser = dynamic_cast<corvane::TUser&>(*object);
    // TUser's calls run inside its object context, as in the bind test.
    platform::context::callInContext(tuser, [&] {
        EXPECT_EQ(tuser.ConnectionString(), dbs.connectionString("common"));
        auto cn = tuser.GetConnection(true);
        // The connection reaches the common database and its four OFFICE rows.
        EXPECT_EQ(CStr(cn->Execute("SELECT COUNT(*) FROM OFFICE")->GetFields()->Item(0)->Value()), "4");
        cn->Close();
        // TUser too answers the same binding for the same id.
        EXPECT_EQ(tuser.GetAUObject("abuyer"), tuser.GetAUObject("abuyer"));
    });
}

// A settings store that cannot be read.
class BrokenStore : public platform::Object {
public:
    // Stands in for Traxis.Configuration; its only method, LoadStore, takes two arguments and
    // always raises with the store's number and source.
    std::string className() const override { return "BrokenStore"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<BrokenStore>;
        static const platform::DispatchTable t = platform::DispatchTable::of<BrokenStore>({
            E{"LoadStore", platform::InvokeKind::Method, 2,
              [](BrokenStore&, platform::Args&) -> Variant {
                  throw platform::Error(static_cast<int32_t>(0x80040E4D), "Traxis.Configuration", "store unreadable");
              }},
        });
        return t;
    }
};

// GetConnection of User and TUser has no handler: the store's error reaches its caller
// unchanged, to be reported under the caller's name; ConnectionString reports its own.
TEST_F(UserTest, AFailingSettingsStoreReachesGetConnectionsCallerUnchanged)
{
    // The registered class info is copied and only its factory replaced, so creating
    // Traxis.Configuration now yields a BrokenStore.
    auto& registry = platform::ClassRegistry::instance();
    auto real = registry.find("Traxis.Configuration");
    ASSERT_TRUE(real.has_value());
    platform::ClassInfo broken = *real;
    broken.factory = [] { return std::make_shared<BrokenStore>(); };
    registry.add(broken);
    // Restore re-registers the real class and clears the thread's connection string when the test
    // leaves, even after a failed assertion.
    struct Restore {
        platform::ClassInfo real;
        ~Restore()
        {
            platform::ClassRegistry::instance().add(real);
            corvane::setThreadConnectionString("");
        }
    } restore{*real};

    auto userObject = platform::CreateObject("Corvane.User");
    auto tuserObject = platform::CreateObject("Corvane.TUser");
    auto& user = dynamic_cast<User&>(*userObject);
    auto& tuser = dynamic_cast<corvane::TUser&>(*tuserObject);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* wrappedAs;  // nullptr: unchanged
    };
    const Case cases[] = {
        {"User.GetConnection", [&] { user.GetConnection(); }, nullptr},
        {"TUser.GetConnection", [&] { tuser.GetConnection(true); }, nullptr},
        {"User.ConnectionString", [&] { user.ConnectionString(); }, "Corvane.User.ConnectionString"},
        {"TUser.ConnectionString", [&] { tuser.ConnectionString(); }, "Corvane.TUser.ConnectionString"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the thread's connection string before each case keeps a value from an earlier
        // case from sparing the call its trip to the store.
        corvane::setThreadConnectionString("");
        try {
            c.call();
            // Reached only if the call returned without raising.
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            // The store's number survives in every case, wrapped or not.
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E4D));
            if (c.wrappedAs)
                EXPECT_NE(e.description().find(std::string("METHOD: ") + c.wrappedAs), std::string::npos)
                    << e.description();
            else
                EXPECT_EQ(e.description(), "store unreadable");
        }
    }
}

}  // namespace
