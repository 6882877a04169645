// TCatalog: grants and clears of whole catalogs, the USERNODE rebuild and the referential
// answers, called late-bound so each call runs in its own transaction, on both providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace portalix::test;
using platform::Variant;

namespace {

class TCatalogTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        // If base setup skipped or failed, writer stays null and TearDown's reset does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The catalog connection variable is cleared before the writer exists and again after it
        // is released, so each test starts without a value left over from an earlier one.
        pellion::catalogConnectionVariable().clear();
        writer = platform::CreateObject("Pellion.TCatalog");
    }
    void TearDown() override
    {
        writer.reset();
        pellion::catalogConnectionVariable().clear();
        ComponentProvidersTest::TearDown();
    }

    std::vector<std::string> grants(const std::string& user)
    {
        // The ORDER BY makes each comparison independent of how rows are stored. The user id is
        // pasted into the query as given.
        return dbs.rows("catalog", "SELECT CATALOGID, NODEID, LEVEL, ISPROFILE, VIEWONLY FROM CATALOGNODEBYUSER "
                                   "WHERE USERID = N'" + user + "' ORDER BY ISPROFILE, CATALOGID, NODEID");
    }
    std::vector<std::string> userNodes(const std::string& user)
    {
        auto rows = dbs.rows("catalog", "SELECT CATALOGID, NODEID FROM USERNODE WHERE USERID = N'" + user + "'");
        // Sorting by length, then by text, puts "4|7" before "4|13", which is numeric order for a
        // single-digit catalog id.
        std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
            return std::make_pair(a.size(), a) < std::make_pair(b.size(), b);
        });
        return rows;
    }

    platform::ObjectPtr writer;
};
INSTANTIATE_TEST_SUITE_P(Providers, TCatalogTest, bothProviders, providerName);

}  // namespace

TEST_P(TCatalogTest, ClearTakesTheUsersOrTheProfilesRows)
{
    // Clearing without the flag takes only the user's rows, so the profile row added here
    // survives. Clearing with true takes it as well.
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, ISPROFILE, LEVEL) VALUES (1, N'wmixed', 1, 0)");
    EXPECT_TRUE(platform::CBool(writer->call("ClearUserCatalogIDs", "wmixed")));
    EXPECT_EQ(grants("wmixed"), (std::vector<std::string>{"1|NULL|0|1|False"}));
    EXPECT_TRUE(platform::CBool(writer->call("ClearUserCatalogIDs", "wmixed", true)));
    EXPECT_TRUE(grants("wmixed").empty());
    // USERNODE waits for the rebuild.
    writer->call("ClearUserCatalogIDs", "wfolder");
    EXPECT_EQ(userNodes("wfolder").size(), 4u);
}

TEST_P(TCatalogTest, UpdateGrantsWholeCatalogs)
{
    // user is passed as written, and owner is the trimmed id whose grants are read back; an empty
    // id array clears the grants.
    struct Case {
        const char* user;
        Variant ids;
        bool profile;
        const char* owner;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Node rows go; one catalog-wide row a catalog, VIEWONLY by the table's default.
        {"wbranch", array({4, 1}), false, "wbranch", {"1|NULL|0|0|False", "4|NULL|0|0|False"}},
        {"wcatalog", array({}), false, "wcatalog", {}},
        {"PBUYERS", array({"2"}), true, "PBUYERS", {"2|NULL|0|1|False"}},
        // The id is trimmed where it is written and where it is cleared.
        {"  wmixed ", array({3}), false, "wmixed", {"3|NULL|0|0|False"}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(platform::CBool(writer->call("UpdateUserCatalogIDs", c.user, c.ids, c.profile))) << c.user;
        EXPECT_EQ(grants(c.owner), c.rows) << c.user;
    }
}

TEST_P(TCatalogTest, AFailedUpdateLeavesTheGrantsAsTheyWere)
{
    auto before = grants("wbranch");
    // Here errorOf returns the Error itself. The string "x" among the ids gives TypeMismatch, with
    // a message naming the method, and the grants match the snapshot taken before.
    platform::Error e = errorOf([&] { writer->call("UpdateUserCatalogIDs", "wbranch", array({4, "x"})); });
    EXPECT_EQ(e.number(), platform::err::TypeMismatch);
    EXPECT_NE(e.description().find("Pellion.Catalog.UpdateUserCatalogIDs"), std::string::npos);
    EXPECT_EQ(grants("wbranch"), before);
}

TEST_P(TCatalogTest, PopulateExpandsTheGrantsBreadthFirst)
{
    struct Case {
        const char* user;
        std::vector<std::string> nodes;  // in the order written
    };
    const Case cases[] = {
        // Tops Hand tools and Drills, then Hammers, then Claw hammers.
        {"wbranch", {"4|7", "4|13", "4|8", "4|9"}},
        // The whole catalog; the expired catalog 3 and the duplicate row are gone.
        {"wcatalog", {"4|6", "4|7", "4|8", "4|9", "4|10", "4|11", "4|12", "4|13"}},
        {"wfolder", {"4|7", "4|8", "4|9"}},
        {"wmixed", {"4|6", "4|7", "4|10", "4|8", "4|13", "4|9"}},
        {"nobody", {}},
        {"PBUYERS", {}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(platform::CBool(writer->call("PopulateUserNodes", c.user))) << c.user;
        // A whole catalog comes in the database's order; branches level by level.
        if (dbs.provider() == Provider::SQLite && std::string(c.user) != "wcatalog") {
            EXPECT_EQ(dbs.rows("catalog", "SELECT CATALOGID, NODEID FROM USERNODE WHERE USERID = N'" +
                                              std::string(c.user) + "' ORDER BY rowid"),
                      c.nodes)
                << c.user;
        }
        // On both providers the content is checked with the same length-then-text order that
        // userNodes applies.
        auto sorted = c.nodes;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return std::make_pair(a.size(), a) < std::make_pair(b.size(), b);
        });
        EXPECT_EQ(userNodes(c.user), sorted) << c.user;
    }
    // The other users' lists stay.
    EXPECT_EQ(userNodes("abuyer").size(), 4u);
}

TEST_P(TCatalogTest, AFailedRebuildKeepsTheOldList)
{
    // With CATALOGNODE gone the rebuild fails. The old list, including the duplicate 4|8, is still
    // there, so the delete of the old rows was undone as well.
    dbs.execute("catalog", "DROP TABLE CATALOGNODE");
    platform::Error e = errorOf([&] { writer->call("PopulateUserNodes", "wfolder"); });
    EXPECT_NE(e.description().find("Pellion.Catalog.PopulateUserNodes"), std::string::npos);
    EXPECT_EQ(userNodes("wfolder"), (std::vector<std::string>{"4|7", "4|8", "4|8", "4|9"}));
}

TEST_P(TCatalogTest, ReferentialAnswers)
{
    struct Case {
        Variant keys, values;
        bool inUse;
    };
    // Key names match whatever their case. Empty arrays, or a key such as UNITCODE, answer False
    // without an error.
    const Case cases[] = {
        {array({"CategoryId"}), array({3}), true},
        {array({"CATEGORYID"}), array({7}), false},
        {array({"BUSINESSPARTNERID", "CATEGORYID"}), array({1, 99}), true},
        {array({"BUSINESSPARTNERID"}), array({2}), false},
        {array({}), array({}), false},
        {array({"UNITCODE"}), array({1}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CBool(writer->call("Exists", "TEST", c.keys, c.values)), c.inUse);
    // A value that is not numeric is refused with TypeMismatch instead of being used.
    EXPECT_EQ(errorOf([&] { writer->call("Exists", "TEST", array({"CATEGORYID"}), array({"1 OR 1=1"})); }).number(),
              platform::err::TypeMismatch);
    EXPECT_TRUE(platform::CBool(writer->call("BeforeDelete", "TEST", array({"X"}), array({1}))));
}

TEST_P(TCatalogTest, InterfaceOrderAndRetiredBindingWriters)
{
    const char* slots[] = {"CopyCatalog", "DeleteProductCategory", "InsertProductCategory", "UpdateProductCategory",
                           "InsertFavoriteFolder", "UpdateFavoriteFolderName", "DeleteFavoriteFolder",
                           "ClearUserCatalogIDs", "UpdateUserCatalogIDs", "PopulateUserNodes", "InsertCatalogNodeByBP",
                           "UpdateCatalogNodeByBP", "DeleteCatalogNodeByBP", "InsertCatalog", "ExpireCatalog",
                           "ChangeAuthorizationsForUser", "ChangeFavorites", "InsertCatalogNodeByBPEx",
                           "UpdateCatalogNodeByBPEx", "DeleteCatalogNodeByBPEx"};
    const auto& members = writer->dispatchTable().members();
    // The first twenty dispatch members must come in exactly this order; more members may follow.
    ASSERT_GE(members.size(), std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(members[i].name, slots[i]);
    // Each non-Ex writer raises -1 with a message that points to its Ex counterpart, followed by
    // CRLF.
    for (const char* name : {"InsertCatalogNodeByBP", "UpdateCatalogNodeByBP", "DeleteCatalogNodeByBP"}) {
        platform::Error e = errorOf([&] { writer->invoke(name, {}); });
        EXPECT_EQ(e.number(), -1) << name;
        EXPECT_NE(e.description().find(std::string("METHOD: This method is depricated, Use Pellion.TCatalog.") + name +
                                       "Ex\r\n"),
                  std::string::npos)
            << name << e.description();
    }
}
