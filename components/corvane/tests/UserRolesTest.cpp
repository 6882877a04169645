// User's project roles and business processes on both providers (the flags are whatever
// columns of ROLE the provider reports as Boolean), and the paged employee list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/corvane/tests/TestValues.h"
#include "components/corvane/tests/UserRequest.h"
#include "components/corvane/user/User.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

namespace {

using platform::CStr;
using platform::Variant;
using namespace portalix::test;
using namespace corvanetest;

// Error numbers expected from User's role checks, named after the cases that raise them.
constexpr int32_t kRoleNotFound = static_cast<int32_t>(0x80040068);
constexpr int32_t kRoleBlank = static_cast<int32_t>(0x80040069);
constexpr int32_t kProcessInvalid = static_cast<int32_t>(0x8004006A);

// Wraps strings in a SafeArray variant, the list form GetUsersByBusinessProcess and
// GetEmployeeData take.
Variant texts(std::vector<std::string> items)
{
    std::vector<Variant> v;
    for (auto& t : items)
        v.emplace_back(std::move(t));
    return Variant(platform::SafeArray::vector(std::move(v)));
}

// "KEY=item;..." of a dictionary, Null items as NULL.
std::string roleEntries(const Variant& v)
{
    // An entry whose item equals its key is written as the key alone, so flag dictionaries read as
    // "APPROVAL;PROJECTHOMEPAGE"; a Null item reads KEY=NULL and an empty one KEY=, which keeps
    // Null and empty descriptions apart.
    std::string out;
    for (const auto& e : v.as<platform::Dictionary>()->entries())
        out += (out.empty() ? "" : ";") + CStr(e.key) + (platform::Equals(e.key, e.item) ? "" : "=" + (e.item.isNull() ? "NULL" : CStr(e.item)));
    return out;
}

// Runs each test on both providers over four ROLE rows whose last four columns are the flags
// HOURSREGISTRATION, APPROVAL, PROJECTHOMEPAGE and TEAMBOOKING, in that order.
class UserRolesTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // PM sets APPROVAL and PROJECTHOMEPAGE; DEV sets HOURSREGISTRATION and TEAMBOOKING, with
        // APPROVAL NULL; ADM sets only APPROVAL and has a NULL description; OPS sets no flag.
        for (const char* row : {
                 "N'PM', N'Project manager', 0, 1, 1, 0",
                 "N'DEV', N'Developer', 1, NULL, 0, 1",
                 "N'ADM', NULL, 0, 1, 0, 0",
                 "N'OPS', N'Operations', 0, 0, 0, 0",
             })
            dbs.execute("common", std::string("INSERT INTO ROLE (ROLE, DESCRIPTION, HOURSREGISTRATION, APPROVAL, "
                                              "PROJECTHOMEPAGE, TEAMBOOKING) VALUES (") + row + ")");
        // r.multi lists XX, a code ROLE has no row for, between PM and DEV; r.xx has no
        // PROJECTROLE; r.none has no role attributes at all.
        corvane_test::addMember(dbs, "r.multi", {{"PROJECTROLES", "PM,XX,DEV"}, {"PROJECTROLE", "PM"}});
        corvane_test::addMember(dbs, "r.dev", {{"PROJECTROLES", "DEV"}, {"PROJECTROLE", "DEV"}});
        corvane_test::addMember(dbs, "r.adm", {{"PROJECTROLES", "ADM"}, {"PROJECTROLE", "ADM"}});
        corvane_test::addMember(dbs, "r.ops", {{"PROJECTROLES", "OPS"}, {"PROJECTROLE", "OPS"}});
        corvane_test::addMember(dbs, "r.xx", {{"PROJECTROLES", "XX,DEV"}});
        corvane_test::addMember(dbs, "r.none", {});
    }

    // Reads PROJECTROLES straight from the store to see what a setter wrote; "?" marks a missing
    // member, and an unset attribute reads as empty.
    std::string storedRoles(const std::string& id)
    {
        auto member = qxmembership::MemberStore(dbs.connectionString("common")).find(id);
        return member ? member->attributes["PROJECTROLES"] : "?";
    }
};
INSTANTIATE_TEST_SUITE_P(Providers, UserRolesTest, bothProviders, providerName);

TEST_P(UserRolesTest, RolesOfTheTableAndOfAUser)
{
    // Each test creates its BuyerRequest inside the onFreshThread body, so the request lives
    // exactly as long as the calls that use it.
    onFreshThread([&] {
        corvane_test::BuyerRequest request;
        auto user = platform::CreateObject("Corvane.User");
        // All roles come in code order, and ADM's NULL description stays Null.
        EXPECT_EQ(roleEntries(user->call("GetAllProjectRoles")), "ADM=NULL;DEV=Developer;OPS=Operations;PM=Project manager");
        // Only roles the table knows, in the order of their codes.
        EXPECT_EQ(roleEntries(user->call("GetProjectRoles", "r.multi")), "DEV=Developer;PM=Project manager");
        // Among a user's roles the same NULL description comes back as empty text, not Null.
        EXPECT_EQ(roleEntries(user->call("GetProjectRoles", "r.adm")), "ADM=");
        EXPECT_EQ(roleEntries(user->call("GetProjectRoles", "r.none")), "");
        // An empty user id raises instead of answering an empty dictionary.
        auto blank = errorRaisedBy([&] { user->call("GetProjectRoles", ""); });
        EXPECT_EQ(blank.number(), kRoleBlank);
        EXPECT_NE(blank.description().find("UserID not passed"), std::string::npos);

        EXPECT_EQ(CStr(user->call("GetDefaultProjectRole", "r.multi")), "PM");
        // XX is answered although ROLE has no row for it.
        EXPECT_EQ(CStr(user->call("GetDefaultProjectRole", "r.xx")), "XX");  // the profile's, known or not
        EXPECT_EQ(CStr(user->call("GetDefaultProjectRole", "r.none")), "");
        auto noId = errorRaisedBy([&] { user->call("GetDefaultProjectRole", ""); });
        EXPECT_EQ(noId.number(), kRoleBlank);
        EXPECT_EQ(noId.source(), "Corvane.User.GetDefaultProjectRole");
        EXPECT_EQ(noId.description(), "Project Role not Passed");

        // The new default goes first, the old first takes its place, unknown roles drop out.
        struct Case {
            const char* role;
            const char* stored;
        };
        // From PM,XX,DEV: setting PM drops XX and gives PM,DEV; setting DEV swaps it with PM,
        // giving DEV,PM; setting PM again restores PM,DEV.
        const Case cases[] = {{"PM", "PM,DEV"}, {"DEV", "DEV,PM"}, {"PM", "PM,DEV"}};
        for (const auto& c : cases) {
            user->call("SetDefaultProjectRole", c.role, "r.multi");
            EXPECT_EQ(storedRoles("r.multi"), c.stored) << c.role;
        }
        // A role the user does not hold raises and leaves the stored list as it was.
        auto notHeld = errorRaisedBy([&] { user->call("SetDefaultProjectRole", "ADM", "r.multi"); });
        EXPECT_EQ(notHeld.number(), kRoleNotFound);
        EXPECT_NE(notHeld.description().find("Project Role Not Present for the User."), std::string::npos);
        EXPECT_EQ(storedRoles("r.multi"), "PM,DEV");
        // Codes compare with their letter case, so pm is not PM.
        EXPECT_EQ(errorRaisedBy([&] { user->call("SetDefaultProjectRole", "pm", "r.multi"); }).number(), kRoleNotFound);
    });
}

TEST_P(UserRolesTest, BusinessProcessesOfRolesAndUsers)
{
    onFreshThread([&] {
        corvane_test::BuyerRequest request;
        auto user = platform::CreateObject("Corvane.User");
        // A role's flags come in column order; a role with no flag set gives an empty dictionary,
        // not an error.
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessPerRole", "PM")), "APPROVAL;PROJECTHOMEPAGE");
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessPerRole", "OPS")), "");
        // A code holding a quote and an OR clause is looked up as plain text and matches no row.
        auto unknown = errorRaisedBy([&] { user->call("GetBusinessProcessPerRole", "XX' OR '1'='1"); });
        EXPECT_EQ(unknown.number(), kRoleNotFound);
        EXPECT_EQ(unknown.description(), "Project Role Not Found");

        // The union over the user's roles, in order of first appearance.
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessForUser", "r.multi")),
                  "HOURSREGISTRATION;TEAMBOOKING;APPROVAL;PROJECTHOMEPAGE");
        // For r.multi alone, DEV's flags come before PM's, as in GetProjectRoles' code order,
        // though the profile lists PM first. With a role given, only that role counts; ADM gives
        // nothing because the user does not hold it, though ROLE sets APPROVAL for it.
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessForUser", "r.multi", "PM")), "APPROVAL;PROJECTHOMEPAGE");
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessForUser", "r.multi", "ADM")), "");
        EXPECT_EQ(roleEntries(user->call("GetBusinessProcessForUser", "r.none")), "");

        struct Case {
            const char* user;  // nullptr: IsValidBusinessProcess of the role
            const char* role;  // nullptr: no role given
            int32_t process;
            int32_t answer;  // 1 True, 0 False, else the error number
        };
        // The process number is checked before the role: 0, 8 and 9 raise kProcessInvalid even for
        // an unknown role, while 6 is accepted and answers False for r.multi. As the DEV case
        // shows, 2 reads APPROVAL, whose NULL counts as not set. Roles are trimmed, so " PM " is
        // PM.
        const Case cases[] = {
            {nullptr, "PM", 2, 1},
            {nullptr, " PM ", 3, 1},
            {nullptr, "DEV", 2, 0},  // APPROVAL is NULL
            {nullptr, "DEV", 8, kProcessInvalid},
            {nullptr, "XX", 1, kRoleNotFound},
            {nullptr, "XX", 0, kProcessInvalid},  // the number is checked first
            {"r.multi", nullptr, 1, 1},
            {"r.multi", nullptr, 6, 0},
            {"r.multi", "DEV", 2, 0},
            {"r.multi", "PM", 2, 1},
            {"r.multi", "ADM", 2, 0},  // not the user's
            {"r.none", nullptr, 1, 0},
            {"r.none", nullptr, 9, kProcessInvalid},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.user ? c.user : "-") + "/" + (c.role ? c.role : "-") + "/" + std::to_string(c.process));
            // Picks the method and the argument count from which of user and role the case leaves
            // null.
            auto ask = [&] {
                if (!c.user)
                    return user->call("IsValidBusinessProcess", c.role, c.process);
                if (!c.role)
                    return user->call("IsValidBusinessProcessForUser", c.user, c.process);
                return user->call("IsValidBusinessProcessForUser", c.user, c.process, c.role);
            };
            // Answers 0 and 1 are Booleans; every other answer is an error number, and errors from
            // both methods carry the same source.
            if (c.answer == 0 || c.answer == 1) {
                EXPECT_EQ(platform::CBool(ask()), c.answer == 1);
            } else {
                auto e = errorRaisedBy(ask);
                EXPECT_EQ(e.number(), c.answer);
                EXPECT_EQ(e.source(), "Corvane.User.ValidateBusinessProcess");
            }
        }
    });
}

TEST_P(UserRolesTest, UsersByBusinessProcessArePagedAndNamesMustBeFlags)
{
    onFreshThread([&] {
        corvane_test::BuyerRequest request;
        auto user = platform::CreateObject("Corvane.User");
        // Calls through invoke so the start key, passed by reference, can be read back from
        // args[1]; with no page size only two arguments are passed.
        auto ask = [&](const Variant& names, Variant& start, const Variant& size) {
            Variant args[] = {names, start, size};
            auto result = user->invoke("GetUsersByBusinessProcess", std::span<Variant>(args, size.isMissing() ? 2 : 3));
            start = args[1];
            std::vector<std::string> ids;
            for (const auto& e : result.as<platform::Dictionary>()->entries())
                ids.push_back(CStr(e.key));
            // Ids are sorted because the dictionary's order is not what is checked.
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        Variant start("");
        // One named flag is enough, and names match whatever their case, so DEV's TEAMBOOKING
        // brings in r.dev. r.xx, whose PROJECTROLES holds DEV but who has no PROJECTROLE, is not
        // in the answer.
        EXPECT_EQ(ask(texts({"APPROVAL", "teambooking"}), start, Variant::missing()),
                  (std::vector<std::string>{"r.adm", "r.dev", "r.multi"}));
        // With no page size everything comes at once and the start key is cleared.
        EXPECT_EQ(CStr(start), "");
        start = Variant("");
        EXPECT_EQ(ask(texts({"PROJECTHOMEPAGE"}), start, Variant(1)), std::vector<std::string>{"r.multi"});
        // A full page of one leaves the start key as its last id plus "!".
        EXPECT_EQ(CStr(start), "r.multi!");

        // Only flag columns of ROLE: anything else never reaches the statement.
        for (auto names : {texts({"APPROVAL = 1 OR 1=1 --"}), texts({"ROLE"}), texts({"DESCRIPTION"}), texts({})}) {
            // A text that is not one of ROLE's flag columns, the key and description columns
            // included, and an empty list all raise InvalidProcedureCall.
            Variant from("");
            EXPECT_EQ(errorRaisedBy([&] { ask(names, from, Variant::missing()); }).number(),
                      platform::err::InvalidProcedureCall);
        }
    });
}

// ---- the paged employee list ---------------------------------------------------------------

std::vector<std::string> pageColumn(const platform::ObjectPtr& page, const char* name)
{
    // Collects the named field from the current row to EOF through the page's GetDefault, leaving
    // the recordset at EOF.
    std::vector<std::string> out;
    for (; !platform::CBool(page->get("EOF")); page->call("MoveNext"))
        out.push_back(CStr(page->call("GetDefault", name)));
    return out;
}

TEST_P(UserRolesTest, EmployeeListPageByPage)
{
    onFreshThread([&] {
        // The new employee's name holds an apostrophe, doubled in this SQL, which must come back
        // single.
        dbs.execute("common", "INSERT INTO EMPLOYEE (EMPLOYEEID, DEPARTMENT, EMPLOYEENAME) VALUES (N'E400', N'Finance', N'Li O''Neil')");
        // No BuyerRequest here: GetEmployeeData is called directly on a User made with makeObject.
        auto user = platform::makeObject<corvane::User>();
        std::vector<std::string> seen;
        std::string state;
        // The guard ends the loop if GetStateNext never comes back empty; pages of 3 must together
        // give all four names in descending order.
        for (int guard = 0; guard < 10; ++guard) {
            auto page = user->GetEmployeeData(nullptr, state, 3, Variant::missing(), "EMPLOYEENAME DESC");
            auto names = pageColumn(page, "EMPLOYEENAME");
            seen.insert(seen.end(), names.begin(), names.end());
            state = CStr(page->call("GetStateNext"));
            if (state.empty())
                break;
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"Marco Rossi", "Li O'Neil", "Eva Meier", "Anna Keller"}));

        // Chosen ids, quoted; through a page object with its page jumps.
        auto page = platform::makeObject<FakePage>();
        // With a page object, GetEmployeeData opens the page's named connection and takes its
        // recordset from DRecordset, which FakePage points at the common database.
        page->connectionString = dbs.connectionString("common");
        // The third id holds a quote and an OR clause; taken as text it matches nothing, so only
        // two rows come back, ordered by EMPLOYEEID.
        auto chosen = user->GetEmployeeData(page, "", 10, texts({"E400", "E100", "X' OR '1'='1"}), "EMPLOYEEID");
        EXPECT_EQ(page->openedName, "CorvbaseConnection");
        EXPECT_EQ(platform::CLng(chosen->call("GetTotalNumberOfRecords")), 2);
        EXPECT_EQ(pageColumn(chosen, "EMPLOYEEID"), (std::vector<std::string>{"E100", "E400"}));

        // An empty id list is an IN list the database refuses; sort fields must be columns.
        for (auto call : std::vector<std::function<void()>>{
                 [&] { user->GetEmployeeData(nullptr, "", 5, texts({})); },
                 [&] { user->GetEmployeeData(nullptr, "", 5, Variant::missing(), "EMPLOYEEID; DROP TABLE EMPLOYEE"); },
                 [&] { user->GetEmployeeData(nullptr, "", 5, Variant::missing(), "(SELECT 1)"); },
             })
            EXPECT_THROW(call(), platform::Error);
        // An empty id list and sort fields that are not plain column names must each raise, and
        // the table still has its four rows, so the DROP text never ran.
        EXPECT_EQ(dbs.scalar("common", "SELECT COUNT(*) FROM EMPLOYEE"), "4");
    });
}

}  // namespace
