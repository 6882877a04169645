/*
 * Tests the membership store against a fresh SQLite file for each test, seeded with four members.
 * Members creates, deletes, searches and finds members by role. User binds to an account and then
 * reads its typed properties. A free pair of functions hashes and checks passwords. Each fixture
 * test needs SetUp to have created the store before Members or User can use it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/qxmembership/Members.h"
#include "outside/qxmembership/User.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace qxmembership;
namespace fs = std::filesystem;

namespace {

// CreateMember and SearchMembers take names, values and filters as one Variant holding an array,
// so each list of items is wrapped this way.
Variant list(std::vector<Variant> items) { return Variant(SafeArray::vector(std::move(items))); }

class Membership : public ::testing::Test {
protected:
    fs::path db;
    std::shared_ptr<MemberStore> store;
    std::shared_ptr<Members> members;

    void SetUp() override
    {
        // The process id and the test name make each test's file distinct, so concurrent runs or
        // tests never open the same database.
        db = fs::temp_directory_path() /
             ("members-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // Removing a leftover file and then creating an empty one means the store always opens a
        // blank database.
        fs::remove(db);
        std::ofstream(db).close();
        store = std::make_shared<MemberStore>("Provider=SQLite;Data Source=" + db.string());
        members = std::make_shared<Members>(store);
        members->CreateMember("admin", "s3cret", Variant(), Variant());
        // "buyers" holds a SpendLimit of 500 and acts as jd's profile through jd's Profile
        // property below.
        members->CreateMember("buyers", "x", list({Variant("SpendLimit")}), list({Variant("500")}));
        members->CreateMember("jd", "pw",
                              list({Variant("Surname"), Variant("BuyerRole"), Variant("Locale"), Variant("Roles"),
                                    Variant("Profile")}),
                              list({Variant("Doe"), Variant("1"), Variant("1031"), Variant("2,4"), Variant("buyers")}));
        members->CreateMember("kim", "pw", list({Variant("Roles")}), list({Variant("2")}));
    }
    void TearDown() override { fs::remove(db); }

    std::vector<std::string> names(const std::shared_ptr<ado::Recordset>& rs)
    {
        std::vector<std::string> out;
        // An empty recordset gives an empty list without moving through it.
        if (rs->RecordCount() == 0)
            return out;
        for (rs->MoveFirst(); !rs->AtEOF(); rs->MoveNext())
            out.push_back(CStr(rs->GetFields()->Item(0)->Value()));
        return out;
    }
};

}  // namespace

TEST_F(Membership, BindChecksTheAccountAndReadsTypedProperties)
{
    auto user = std::make_shared<User>(store);
    // The password given is admin's, not jd's, and the bind still reports jd as the bound user.
    user->call("BindAs", "jd", "admin,o=portalix", "s3cret");
    EXPECT_EQ(user->get("BoundUserID").asString(), "jd");
    EXPECT_EQ(user->get("Surname").asString(), "Doe");
    EXPECT_TRUE(user->get("BuyerRole").asBool());
    EXPECT_EQ(user->get("Locale").type(), vbInteger);
    EXPECT_EQ(user->get("Locale").asInteger(), 1031);
    // Unset values are typed and empty; the profile's value shows as inherited.
    Variant limit = user->get("SpendLimit");
    // SpendLimit is not set on jd itself, yet it still comes back typed as currency with a zero
    // scaled amount.
    EXPECT_EQ(limit.type(), vbCurrency);
    EXPECT_EQ(limit.asCurrency().scaled, 0);
    EXPECT_EQ(CDbl(user->get("InheritedValues").asArray().at(0)), 500.0);
    EXPECT_TRUE(user->get("Email").asString().empty());
    EXPECT_TRUE(user->get("InheritedValues").asArray().at(0).isEmpty());
    // The stored text "2,4" reads back as an array, so element 1 is 4.
    EXPECT_EQ(CLng(user->get("Roles").asArray().at(1)), 4);
    EXPECT_TRUE(user->get("Profile").isObject());
}

TEST_F(Membership, WrongPasswordOrUnknownMemberIsRefused)
{
    auto user = std::make_shared<User>(store);
    EXPECT_THROW(user->BindAs("jd", "admin", "wrong"), Error);
    EXPECT_THROW(user->BindAs("nobody", "admin", "s3cret"), Error);
    // After both binds fail, the object stays unbound and refuses to read properties.
    EXPECT_THROW(user->get("Surname"), Error);
}

TEST_F(Membership, SearchesComeInBatchesInNamingOrder)
{
    // With a batch size of 2, the first two names in order come back and NextSearchValue gives the
    // next name, "jd".
    auto rs = members->SearchMembers(Variant(), list({Variant("Surname")}), Variant(2));
    EXPECT_EQ(names(rs), (std::vector<std::string>{"admin", "buyers"}));
    EXPECT_EQ(members->NextSearchValue(), "jd");
    // Filtering from "jd" onward continues the listing, and an empty NextSearchValue means nothing
    // is left.
    rs = members->SearchMembers(list({Variant("cn>=jd")}), Variant(), Variant(2));
    EXPECT_EQ(names(rs), (std::vector<std::string>{"jd", "kim"}));
    EXPECT_EQ(members->NextSearchValue(), "");
    // "doe" matches the stored "Doe", so the comparison ignores case.
    rs = members->SearchMembers(list({Variant("Surname=doe")}), list({Variant("Surname")}), Variant());
    ASSERT_EQ(names(rs), std::vector<std::string>{"jd"});
    rs->MoveFirst();
    EXPECT_EQ(CStr(rs->GetFields()->Item(std::string_view("Surname"))->Value()), "Doe");
    // A filter without "=" is refused.
    EXPECT_THROW(members->SearchMembers(list({Variant("Surname")}), Variant(), Variant()), Error);
    // Escaped values are read as the text they stand for; a broken escape is refused.
    EXPECT_EQ(names(members->SearchMembers(list({Variant("Surname=\\44oe")}), Variant(), Variant())), std::vector<std::string>{"jd"});
    // A complete escape is accepted, but this value matches no member.
    EXPECT_TRUE(names(members->SearchMembers(list({Variant("Surname=doe\\2a")}), Variant(), Variant())).empty());
    EXPECT_THROW(members->SearchMembers(list({Variant("Surname=doe\\2")}), Variant(), Variant()), Error);
}

TEST_F(Membership, RolesCreationAndDeletion)
{
    // kim holds only role 2, while jd's "2,4" puts jd under both roles 2 and 4.
    EXPECT_EQ(names(members->FindMembersByRole(2, "cn")), (std::vector<std::string>{"jd", "kim"}));
    EXPECT_EQ(names(members->FindMembersByRole(4, "cn")), std::vector<std::string>{"jd"});
    EXPECT_EQ(names(members->FindMembersByRoleFilter(2, list({Variant("cn=kim")}), "cn")), std::vector<std::string>{"kim"});
    // Creating a name that already exists raises an error, and so does deleting a member that is
    // already gone.
    EXPECT_THROW(members->CreateMember("kim", "pw", Variant(), Variant()), Error);
    members->DeleteMember("kim");
    EXPECT_EQ(names(members->FindMembersByRole(2, "cn")), std::vector<std::string>{"jd"});
    EXPECT_THROW(members->DeleteMember("kim"), Error);
}

TEST(PasswordHash, SaltedAndChecked)
{
    // Two hashes of the same password differ, so each hash carries its own salt, and neither
    // contains the plain text.
    std::string a = hashPassword("correct horse"), b = hashPassword("correct horse");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("horse"), std::string::npos);
    EXPECT_TRUE(passwordMatches("correct horse", a));
    // The password check is case-sensitive.
    EXPECT_FALSE(passwordMatches("correct Horse", a));
}
