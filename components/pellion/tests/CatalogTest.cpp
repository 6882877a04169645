// Catalog: the catalog, category and favourite-folder readers and the authorisation
// queries against the fixture's catalogs (the workshop tree, catalog 4, holds the
// authorisation cases: see testing/seed/catalog.sql), on both providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace portalix::test;
using pellion::Catalog;
using platform::Variant;

namespace {

class CatalogTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The providers take turns on this thread; each test starts from its own string.
        pellion::catalogConnectionVariable().clear();
    }
    void TearDown() override
    {
        pellion::catalogConnectionVariable().clear();
        ComponentProvidersTest::TearDown();
    }

    Catalog catalog;
};
INSTANTIATE_TEST_SUITE_P(Providers, CatalogTest, bothProviders, providerName);

// "key:item" pairs of a dictionary in its order; "Nothing" for a null reference.
std::string pairs(const std::shared_ptr<platform::Dictionary>& d)
{
    if (!d)
        return "Nothing";
    std::string out;
    platform::SafeArray keys = d->Keys();
    for (const Variant& key : keys.items())
        out += (out.empty() ? "" : ",") + platform::CStr(key) + ":" + platform::CStr(d->Item(key));
    return out;
}

std::string sortedList(const std::string& joined)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (!joined.empty()) {
        size_t end = joined.find(';', start);
        parts.push_back(joined.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ";") + p;
    return out;
}

}  // namespace

// Each row checks three queries for one user and node of the workshop catalog, and the streamed
// user and node name the failing row; EXPECT rather than ASSERT lets all three checks of every row
// run even after a failure.
TEST_P(CatalogTest, NodeAuthorisation)
{
    struct Case {
        const char* user;
        int32_t node;
        bool viewOnly, orderable, visible;
    };
    // Rows from "wprofileonly" down expect false on all three queries: that user and PBUYERS are
    // profile rows, node 999 does not exist, and "nobody" has no grants.
    const Case cases[] = {
        // A folder grant: the folder is orderable, the nodes below it only visible.
        {"wfolder", 7, false, true, true},
        {"wfolder", 8, false, false, true},
        {"wfolder", 9, false, false, true},
        {"wfolder", 10, false, false, false},
        // An orderable row below a view-only ancestor stays view-only.
        {"wmixed", 6, true, false, false},
        {"wmixed", 8, true, false, false},
        {"wmixed", 7, true, false, false},
        // A catalog-wide grant: everything visible before any rebuild, orderable but the
        // view-only branch.
        {"wcatalog", 8, false, true, true},
        {"wcatalog", 12, false, true, true},
        {"wcatalog", 10, true, false, true},
        {"wcatalog", 13, true, false, true},
        {"o'brien", 12, true, false, true},
        {"abuyer", 2, false, true, true},
        {"mapprover", 2, true, false, true},
        // Profile rows and nodes that do not exist give nothing.
        {"wprofileonly", 6, false, false, false},
        {"PBUYERS", 6, false, false, false},
        {"abuyer", 999, false, false, false},
        {"nobody", 6, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog.IsViewOnlyCatalogNodeEx(c.user, c.node), c.viewOnly) << c.user << " " << c.node;
        EXPECT_EQ(catalog.IsOrderCatalogNodeEx(c.user, c.node), c.orderable) << c.user << " " << c.node;
        EXPECT_EQ(catalog.IsAuthorizedCatalogNode(c.user, c.node), c.visible) << c.user << " " << c.node;
    }
}

// Each row checks, for catalog 4, the level range a user is granted, whether the grant spans the
// whole catalog, whether it is view-only or orderable, and the user's top-level nodes. Both levels
// are -1 for a user with no usable grant.
TEST_P(CatalogTest, CatalogLevelsAndGrants)
{
    struct Case {
        const char* user;
        int16_t top, bottom;
        bool entire, viewOnly, orderable;
        const char* topNodes;
    };
    // The expected top nodes use pairs' form, so an empty string means an empty dictionary, not a
    // null one.
    const Case cases[] = {
        {"wfolder", 2, 2, false, false, false, "7:Hand tools"},
        {"wmixed", 1, 3, false, false, false, "6:Tools"},
        // Claw hammers lies below the granted Hand tools; Drills under the ungranted Power tools.
        {"wbranch", 2, 4, false, false, false, "7:Hand tools,13:Drills"},
        {"wcatalog", 0, 2, true, false, true, "6:Tools,11:Safety"},
        {"o'brien", 0, 0, true, true, false, "6:Tools,11:Safety"},
        {"wprofileonly", -1, -1, false, false, false, ""},
        {"nobody", -1, -1, false, false, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog.GetTopAuthorizedLevel(4, c.user), c.top) << c.user;
        EXPECT_EQ(catalog.GetBottomAuthorizedLevel(4, c.user), c.bottom) << c.user;
        EXPECT_EQ(catalog.IsEntireCatalogAuthorized(4, c.user), c.entire) << c.user;
        EXPECT_EQ(catalog.IsViewOnlyCatalog(c.user, 4), c.viewOnly) << c.user;
        EXPECT_EQ(catalog.IsOrderCatalog(c.user, 4), c.orderable) << c.user;
        EXPECT_EQ(pairs(catalog.GetUserTopLevelCatalogNodes(c.user, 4)), c.topNodes) << c.user;
    }

    // Asking by level gives only that user's nodes at that level: wbranch has Hand tools at 2 and
    // Drills at 3. A level where the user has nothing, or a negative level, returns a null
    // dictionary ("Nothing"), not an empty one.
    EXPECT_EQ(pairs(catalog.GetUserCatalogNodesByLevel("wbranch", 4, 2)), "7:Hand tools");
    EXPECT_EQ(pairs(catalog.GetUserCatalogNodesByLevel("wbranch", 4, 3)), "13:Drills");
    EXPECT_EQ(pairs(catalog.GetUserCatalogNodesByLevel("wcatalog", 4, 0)), "6:Tools,11:Safety");
    EXPECT_EQ(pairs(catalog.GetUserCatalogNodesByLevel("wfolder", 4, 0)), "Nothing");
    EXPECT_EQ(pairs(catalog.GetUserCatalogNodesByLevel("wcatalog", 4, -1)), "Nothing");
}

// Catalog ids come back as one ';'-joined string. Results whose row order the test does not fix go
// through sortedList first.
TEST_P(CatalogTest, CatalogAndNodeLists)
{
    // Only active catalogs count for a user; a profile's catalogs come in name order.
    EXPECT_EQ(catalog.GetUserCatalogIDs("wfolder"), "4");
    EXPECT_EQ(sortedList(catalog.GetUserCatalogIDs("abuyer")), "1;2");
    EXPECT_EQ(catalog.GetUserCatalogIDs("PBUYERS"), "");
    // PBUYERS is a profile, so the user lookup finds nothing and the profile lookup gives "3;4".
    // That is name order, because catalog 3 is "Office Supplies 2023" and catalog 4 is "Workshop".
    EXPECT_EQ(catalog.GetProfileCatalogIDs("PBUYERS"), "3;4");
    EXPECT_EQ(catalog.GetProfileCatalogIDs("wfolder"), "");
    EXPECT_EQ(sortedList(catalog.GetUserCatalogNodeIDs("abuyer")), "1;2;3;4");
    EXPECT_EQ(catalog.GetUserCatalogNodeIDs("nobody"), "");

    // Joins the returned array of names with ';' and sorts them, so the comparison does not depend
    // on the order in which a provider returns users.
    auto users = [&](Variant result) {
        std::string joined;
        for (const Variant& u : result.asArray().items())
            joined += (joined.empty() ? "" : ";") + platform::CStr(u);
        return sortedList(joined);
    };
    // With only a catalog id you get users. Passing true gives the profile-side names (PBUYERS,
    // wprofileonly) instead. With no id you get every catalog user, and an unknown catalog gives
    // an empty array.
    EXPECT_EQ(users(catalog.GetCatalogUsers(4)), "o'brien;wbranch;wcatalog;wfolder;wmixed");
    EXPECT_EQ(users(catalog.GetCatalogUsers(4, true)), "PBUYERS;wprofileonly");
    EXPECT_EQ(users(catalog.GetCatalogUsers()), "abuyer;mapprover;o'brien;wbranch;wcatalog;wfolder;wmixed");
    EXPECT_EQ(users(catalog.GetCatalogUsers(99)), "");

    // USERNODE holds Hammers twice for this user: still one entry.
    EXPECT_EQ(pairs(catalog.GetAllUserAuthorizedCatalogNodes("wfolder")), "9:Claw hammers,8:Hammers,7:Hand tools");
    // A catalog filter of {4} matches the unfiltered result, and {1, 2} excludes every wfolder
    // node. An array holding only a blank element filters nothing, so abuyer still gets all four
    // nodes in name order.
    EXPECT_EQ(pairs(catalog.GetAllUserAuthorizedCatalogNodes("wfolder", array({4}))),
              "9:Claw hammers,8:Hammers,7:Hand tools");
    EXPECT_EQ(pairs(catalog.GetAllUserAuthorizedCatalogNodes("wfolder", array({1, 2}))), "");
    EXPECT_EQ(pairs(catalog.GetAllUserAuthorizedCatalogNodes("abuyer", array({""}))),
              "3:Folders,4:Notebooks,2:Pencils,1:Writing and filing");
}

// errorOf runs the lambda and returns the error it raised. Every case expects TypeMismatch, so a
// non-numeric array element is refused however the rest of the array looks.
TEST_P(CatalogTest, IdentifiersReachSqlOnlyAsNumbers)
{
    // Elements that are no number fail before a statement is built.
    EXPECT_EQ(errorOf([&] { catalog.GetAllUserAuthorizedCatalogNodes("wfolder", array({4, "1) OR (1=1"})); }).number(),
              platform::err::TypeMismatch);
    // Kept in a named local so the lambda, which captures by reference, sees a live Variant.
    Variant visibility = array({"2) OR (1=1"});
    EXPECT_EQ(errorOf([&] { catalog.GetVisibleProductCategories(visibility); }).number(), platform::err::TypeMismatch);
    // Both 4 and 8 are valid numbers, but the middle element fails, so the whole call raises.
    EXPECT_EQ(errorOf([&] { catalog.IsViewOnlyCatalogNode("wmixed", array({4, "6 OR 1=1", 8})); }).number(),
              platform::err::TypeMismatch);
    // A quote in a user identifier is only text.
    EXPECT_FALSE(catalog.IsEntireCatalogAuthorized(4, "x' OR '1'='1"));
    EXPECT_TRUE(catalog.IsEntireCatalogAuthorized(4, "o'brien"));
}

// The id array starts with the catalog id, and the node ids follow, the last being the node
// itself. {4, 10} is node 10 with no ancestors, and {4} alone names no node, so it is false, as is
// null.
TEST_P(CatalogTest, ViewOnlyByKnownPath)
{
    struct Case {
        const char* user;
        Variant ids;
        bool viewOnly;
    };
    const Case cases[] = {
        {"wmixed", array({4, 6, 7, 8}), true},   // view-only ancestor
        {"wfolder", array({4, 6, 7, 8}), false},
        {"wcatalog", array({4, 6, 10, 13}), true},
        {"wcatalog", array({4, 10}), true},      // own row, no ancestors
        {"o'brien", array({4, 11, 12}), true},   // catalog-wide view-only
        {"wfolder", array({4, "", 7}), false},   // a blank element names no ancestor
        {"wmixed", array({4}), false},
        {"wmixed", Variant::null(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog.IsViewOnlyCatalogNode(c.user, c.ids), c.viewOnly) << c.user;
}

// The level is a count of parent changes while walking the catalog's rows in node order, not the
// depth in the tree. Node 10 sits at depth 2 yet gets 5. A node outside the catalog gets the count
// over all rows (7), and an unknown catalog gives -1.
TEST_P(CatalogTest, NodeLevelCountsParentChangesInNodeOrder)
{
    EXPECT_EQ(catalog.GetNodeLevel(4, 6), 1);
    EXPECT_EQ(catalog.GetNodeLevel(4, 11), 1);
    EXPECT_EQ(catalog.GetNodeLevel(4, 8), 3);
    // Power tools (10) is at depth 2, but the count has passed three parents before it.
    EXPECT_EQ(catalog.GetNodeLevel(4, 10), 5);
    EXPECT_EQ(catalog.GetNodeLevel(4, 1), 7);  // not in the catalog: the count over all rows
    EXPECT_EQ(catalog.GetNodeLevel(99, 1), -1);
}

TEST_P(CatalogTest, CatalogRecordsAndTheRememberedCatalog)
{
    // All four catalogs come back in name order, keyed by id.
    EXPECT_EQ(pairs(catalog.GetAllCatalogs()),
              "2:IT Equipment,1:Office Supplies,3:Office Supplies 2023,4:Workshop");

    auto record = catalog.GetCatalog(2);
    // A catalog record is a dictionary of 7 fields, read by column name.
    EXPECT_EQ(record->Count(), 7);
    EXPECT_EQ(platform::CStr(record->Item(Variant("CATALOGNAME"))), "IT Equipment");
    EXPECT_TRUE(platform::CBool(record->Item(Variant("APPROVALCATALOG"))));
    EXPECT_EQ(platform::CStr(record->Item(Variant("SUPPLIERCATALOGID"))), "ALP-IT");
    // Accepts either null or false for CATALOGLAYOUT, so both providers' ways of storing it pass.
    EXPECT_TRUE(record->Item(Variant("CATALOGLAYOUT")).isNull() || !platform::CBool(record->Item(Variant("CATALOGLAYOUT"))));

    // An unknown catalog raises this error number. Its description carries both the method marker
    // and the message, checked separately.
    platform::Error missing = errorOf([&] { catalog.GetCatalog(99); });
    EXPECT_EQ(missing.number(), static_cast<int32_t>(0x800400CC));
    EXPECT_NE(missing.description().find("METHOD: Pellion.Catalog.getCatalog"), std::string::npos);
    EXPECT_NE(missing.description().find("Catalog not present"), std::string::npos);

    // 1, 1 reads once; 1, 2, 1 reads again.
    EXPECT_EQ(catalog.getName(1), "Office Supplies");
    dbs.execute("catalog", "UPDATE CATALOG SET CATALOGNAME = N'Renamed', ACTIVE = 0 WHERE CATALOGID = 1");
    EXPECT_EQ(catalog.getName(1), "Office Supplies");
    EXPECT_TRUE(catalog.getActive(1));
    EXPECT_FALSE(catalog.getApproval(1));
    // Switching to catalog 2 makes the next request for 1 read the row again, which now shows
    // "Renamed" and inactive.
    EXPECT_EQ(catalog.getName(2), "IT Equipment");
    EXPECT_EQ(catalog.getName(1), "Renamed");
    EXPECT_FALSE(catalog.getActive(1));
    // A failed read keeps the remembered catalog.
    EXPECT_EQ(errorOf([&] { catalog.getName(99); }).number(), static_cast<int32_t>(0x800400CC));
    dbs.execute("catalog", "UPDATE CATALOG SET CATALOGNAME = NULL WHERE CATALOGID = 1");
    EXPECT_EQ(catalog.getName(1), "Renamed");
    // Going through catalog 3 forces catalog 1 to be read again, and its NULL name raises
    // InvalidUseOfNull.
    EXPECT_EQ(errorOf([&] { catalog.getName(3); catalog.getName(1); }).number(), platform::err::InvalidUseOfNull);

    // With the table emptied, GetAllCatalogs returns an empty dictionary (""), not a null one.
    dbs.execute("catalog", "DELETE FROM CATALOG");
    EXPECT_EQ(pairs(catalog.GetAllCatalogs()), "");
}

TEST_P(CatalogTest, FavouriteFoldersAndVisibleCategories)
{
    // Folder ids are generated when the fixture is loaded, so the test reads them from the table
    // rather than fixing numbers.
    std::string workbench = dbs.scalar("catalog", "SELECT FOLDERID FROM FAVORITEFOLDERS WHERE USERID = N'wfolder' "
                                                  "AND FOLDERNAME = N'Workbench'");
    std::string picks = dbs.scalar("catalog", "SELECT FOLDERID FROM FAVORITEFOLDERS WHERE USERID = N'wfolder' "
                                              "AND FOLDERNAME <> N'Workbench'");
    // Folders come in name order, "Bob's picks" before "Workbench", keyed by generated id.
    EXPECT_EQ(pairs(catalog.GetFavoriteFolders("wfolder")), picks + ":Bob's picks," + workbench + ":Workbench");
    EXPECT_EQ(pairs(catalog.GetFavoriteFolders("nobody")), "");
    EXPECT_EQ(std::to_string(catalog.GetFavoriteFolderID("Bob's picks", "wfolder")), picks);
    // Another user's folder name gives -1. Another user's folder id, or id 0, gives an empty name.
    EXPECT_EQ(catalog.GetFavoriteFolderID("Bob's picks", "wbranch"), -1);
    EXPECT_EQ(catalog.GetFavoriteFolderName(std::stoi(workbench), "wfolder"), "Workbench");
    EXPECT_EQ(catalog.GetFavoriteFolderName(std::stoi(workbench), "wbranch"), "");
    EXPECT_EQ(catalog.GetFavoriteFolderName(0, "wfolder"), "");

    struct Case {
        Variant visibility;
        const char* categories;
    };
    // Each visibility list is matched against categories, and results come in category-name order.
    // The string "3" is taken as a number. An empty array, a scalar that is not an array, and null
    // each give an empty dictionary.
    Case cases[] = {
        {array({1}), "1:Pencils"},
        {array({2, 3}), "2:Folders,3:Notebooks,1:Pencils"},
        {array({"3"}), "3:Notebooks"},
        {array({}), ""},
        {Variant(2), ""},
        {Variant::null(), ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(pairs(catalog.GetVisibleProductCategories(c.visibility)), c.categories);
}

namespace {

// Stands in for the page toolkit's page: hands out a recording recordset and wants page jumps.
class RecordingObject : public platform::Object {
public:
    std::string className() const override { return "Recording"; }
    const platform::DispatchTable& dispatchTable() const override { return m_table; }
    std::vector<std::string> calls;
    platform::DispatchTable m_table;
};

// Builds a recordset whose six members only record their calls and return an empty Variant. The
// handlers capture a raw pointer to the object that owns the table holding them, so the pointer is
// valid for as long as the table can be called.
std::shared_ptr<RecordingObject> recordingRecordset()
{
    auto rs = std::make_shared<RecordingObject>();
    auto* self = rs.get();
    // n is the argument count the member declares. Each argument is turned to text with CStr, so
    // booleans appear as "True".
    auto record = [self](const char* name, size_t n) {
        return platform::Member{name, platform::InvokeKind::Method, n, [self, name](platform::Object&, platform::Args& a) {
                                    std::string call = name;
                                    for (size_t i = 0; i < a.count(); ++i)
                                        call += "|" + platform::CStr(a[i]);
                                    self->calls.push_back(call);
                                    return Variant();
                                }};
    };
    rs->m_table = platform::DispatchTable({record("SetState", 1), record("SetPageSize", 1), record("SetDefaultSortFields", 1),
                                           record("SetRecCountON", 0), record("SetPageJump", 2), record("OpenRS", 2)});
    return rs;
}

// The page hands out the given recordset and records connection openings. GetPageJump writes 7 and
// true into its two by-reference arguments, and these show up on the recordset as
// "SetPageJump|True|7".
std::shared_ptr<RecordingObject> recordingPage(const std::shared_ptr<RecordingObject>& recordset)
{
    auto page = std::make_shared<RecordingObject>();
    auto* self = page.get();
    page->m_table = platform::DispatchTable({
        {"OpenDatabaseConnection", platform::InvokeKind::Method, 1,
         [self](platform::Object&, platform::Args& a) {
             self->calls.push_back("OpenDatabaseConnection|" + platform::CStr(a[0]));
             return Variant();
         }},
        {"DRecordset", platform::InvokeKind::Method, 0, [recordset](platform::Object&, platform::Args&) { return Variant(recordset); }},
        {"GetPageJump", platform::InvokeKind::Method, 2,
         [](platform::Object&, platform::Args& a) {
             a.ref(0) = Variant(int16_t(7));
             a.ref(1) = Variant(true);
             return Variant();
         }},
    });
    return page;
}

}  // namespace

TEST_P(CatalogTest, ProductCategoryPages)
{
    // With a page: the page's connection and recordset; the state argument is not used.
    auto recordset = recordingRecordset();
    auto page = recordingPage(recordset);
    // With a page, the state text goes unused. The visibility array {3, 7} becomes IN (3,7), and
    // the statement is opened with CATEGORYID as the second OpenRS argument.
    catalog.GetProductCategoryData(page, "not a state", 10, array({3, 7}), "CATEGORYNAME");
    EXPECT_EQ(page->calls, (std::vector<std::string>{"OpenDatabaseConnection|PellionConnection"}));
    // The exact order matters: page size, sort fields and record counting are set before the page
    // jump and OpenRS.
    EXPECT_EQ(recordset->calls,
              (std::vector<std::string>{"SetPageSize|10", "SetDefaultSortFields|CATEGORYNAME", "SetRecCountON",
                                        "SetPageJump|True|7",
                                        "OpenRS|SELECT * FROM PRODUCTCATEGORY WHERE (CATEGORYID IN (3,7))|CATEGORYID"}));

    // Without a page: a recordset of its own, on the catalog connection, with the state.
    auto rowsOf = [](const platform::ObjectPtr& rs) {
        std::string out;
        for (; !platform::CBool(rs->get("EOF")); rs->call("MoveNext"))
            out += (out.empty() ? "" : ",") +
                   platform::CStr(rs->get("Fields").asObject()->call("Item", "CATEGORYNAME").asObject()->get("Value"));
        return out;
    };
    // Without a page, the component opens its own recordset. A page size of 2 yields only two
    // rows.
    EXPECT_EQ(rowsOf(catalog.GetProductCategoryData(nullptr, "", 2)), "Pencils,Folders");
    // With {3, 1} and a CATEGORYNAME sort, only those two categories return, alphabetically.
    EXPECT_EQ(rowsOf(catalog.GetProductCategoryData(nullptr, "", 10, array({3, 1}), "CATEGORYNAME")), "Notebooks,Pencils");
    EXPECT_EQ(rowsOf(catalog.GetProductCategoryData(nullptr, "", 10, array({}))), "");
    // A state string that cannot be used raises an error whose description names the method.
    platform::Error badState = errorOf([&] { catalog.GetProductCategoryData(nullptr, "%%%", 10); });
    EXPECT_NE(badState.description().find("Pellion.Catalog.GetProductCategoryData"), std::string::npos);

    // The sort text becomes ORDER BY: only the table's own columns, each with ASC or DESC.
    EXPECT_EQ(rowsOf(catalog.GetProductCategoryData(nullptr, "", 10, Variant::missing(), "[CATEGORYNAME] DESC")),
              "Pencils,Notebooks,Folders");
    // Each sort text here goes beyond a column of the table plus one ASC/DESC, and each must raise
    // InvalidProcedureCall. The PRODUCT count staying at 4 afterwards shows that none of the texts
    // reached the database.
    for (const char* sort : {"CATEGORYNAME; DELETE FROM PRODUCT --", "(SELECT MAX(PARTNUMBER) FROM PRODUCT)",
                             "CATEGORYNAME DESC DESC", "PRODUCT.PARTNUMBER", "CATEGORYNAME, 1/0"}) {
        platform::Error refused =
            errorOf([&] { catalog.GetProductCategoryData(nullptr, "", 10, Variant::missing(), sort); });
        EXPECT_EQ(refused.number(), platform::err::InvalidProcedureCall) << sort;
    }
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT"), "4");
}

// Late-bound callers reach members by slot position, so the dispatch table must list these names
// first and in exactly this order. The message reports the slot number counted from firstSlot.
TEST_P(CatalogTest, LateBoundInterface)
{
    platform::ObjectPtr object = platform::CreateObject("Pellion.Catalog");
    const char* slots[] = {
        "GetAllCatalogs", "GetProductCategoryData", "GetVisibleProductCategories", "GetCatalog", "getName", "getActive",
        "getApproval", "CopyCatalog", "DeleteProductCategory", "InsertProductCategory", "UpdateProductCategory",
        "GetFavoriteFolders", "GetFavoriteFolderName", "InsertFavoriteFolder", "UpdateFavoriteFolderName",
        "GetFavoriteFolderID", "DeleteFavoriteFolder", "GetAllUserAuthorizedCatalogNodes", "GetUserCatalogNodesByLevel",
        "IsViewOnlyCatalog", "IsViewOnlyCatalogNode", "GetNodeLevel", "GetTopAuthorizedLevel",
        "IsEntireCatalogAuthorized", "GetProfileCatalogIDs", "GetUserCatalogIDs", "ClearUserCatalogIDs",
        "UpdateUserCatalogIDs", "PopulateUserNodes", "GetCatalogUsers", "IsAuthorizedCatalogNode",
        "IsViewOnlyCatalogNodeEx", "InsertCatalogNodeByBP", "GetBPFromCatalogNodeByBP", "UpdateCatalogNodeByBP",
        "DeleteCatalogNodeByBP", "GetAllShopOutCatalogFolders", "GetShopOutFolderDetails",
        "GetFolderAuthenticationDetails", "GetBottomAuthorizedLevel", "GetUserTopLevelCatalogNodes",
        "UseCatalogLayOutParameter", "GetCatalogByBP", "GetValidProductCatalogs", "GetVisibilitiesByCategories",
        "GetJoinVisibilitiesByCategories", "GetProductCategoriesByName", "GetVisibilityDescByID", "IsOrderCatalogNodeEx",
        "GetCatalogNodeHierarchy", "IsOrderCatalog", "GetShopOutFolderDetailsEx", "GetBPFromCatalogNodeByBPEx",
        "GetFolderAuthenticationDetailsEx", "GetAllShopOutCatalogFoldersEx", "GetUserCatalogNodeIDs"};
    const auto& members = object->dispatchTable().members();
    // ASSERT stops the test before indexing past the end of a short table.
    ASSERT_GE(members.size(), std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(members[i].name, slots[i]) << "slot " << i + platform::DispatchTable::firstSlot;

    EXPECT_TRUE(platform::CBool(object->call("IsOrderCatalogNodeEx", "wcatalog", 12)));
    // A null dictionary still comes back as an object Variant, one that holds nullptr.
    EXPECT_TRUE(object->call("GetUserCatalogNodesByLevel", "wfolder", 4, 0).isObject());
    EXPECT_EQ(object->call("GetUserCatalogNodesByLevel", "wfolder", 4, 0).asObject(), nullptr);
    EXPECT_EQ(platform::CStr(object->call("getName", 4)), "Workshop");
    // invoke takes its arguments as an array of Variants, and the single visibility {3} matches
    // one category.
    Variant visibility = array({3});
    Variant args[] = {visibility};
    EXPECT_EQ(object->invoke("GetVisibleProductCategories", args).as<platform::Dictionary>()->Count(), 1);
}

// Each retired member raises number -1. Its description names the replacement under
// Pellion.TCatalog and ends with "\r\n".
TEST_P(CatalogTest, RetiredOperationsRaise)
{
    platform::ObjectPtr object = platform::CreateObject("Pellion.Catalog");
    struct Retired {
        const char* name;
        const char* replacement;
    };
    const Retired retired[] = {
        {"CopyCatalog", "CopyCatalog"},
        {"DeleteProductCategory", "DeleteProductCategory"},
        {"InsertProductCategory", "InsertProductCategory"},
        {"UpdateProductCategory", "UpdateProductCategory"},
        {"InsertFavoriteFolder", "InsertFavouriteFolder"},
        {"UpdateFavoriteFolderName", "UpdateFavoriteFolderName"},
        {"DeleteFavoriteFolder", "DeleteFavoriteFolder"},
        {"ClearUserCatalogIDs", "ClearUserCatalogIDs"},
        {"UpdateUserCatalogIDs", "UpdateUserCatalogIDs"},
        {"PopulateUserNodes", "PopulateUserNodes"},
        {"Exists", "IReferentialIntegrity_Exists"},
        {"BeforeDelete", "IReferentialIntegrity_BeforeDelete"},
    };
    for (const auto& r : retired) {
        // These members are invoked with no arguments at all.
        platform::Error e = errorOf([&] { object->invoke(r.name, {}); });
        EXPECT_EQ(e.number(), -1) << r.name;
        EXPECT_NE(e.description().find(std::string("METHOD: This method is depricated, Use Pellion.TCatalog.") +
                                       r.replacement + "\r\n"),
                  std::string::npos)
            << r.name << e.description();
    }
    // The supplier bindings' older forms, whatever their arguments.
    const Retired bindings[] = {
        {"InsertCatalogNodeByBP", "TCatalog.InsertCatalogNodeByBP"},
        {"GetBPFromCatalogNodeByBP", "Catalog.GetBPFromCatalogNodeByBPEx"},
        {"UpdateCatalogNodeByBP", "TCatalog.UpdateCatalogNodeByBP"},
        {"DeleteCatalogNodeByBP", "TCatalog.DeleteCatalogNodeByBP"},
        {"GetShopOutFolderDetails", "Catalog.GetShopOutFolderDetailsEx"},
        {"GetFolderAuthenticationDetails", "Catalog.GetFolderAuthenticationDetailsEx"},
    };
    for (const auto& r : bindings) {
        platform::Error e = errorOf([&] { object->call(r.name, int16_t(1)); });
        EXPECT_EQ(e.number(), -1) << r.name;
        EXPECT_NE(e.description().find(std::string("METHOD: This method is depricated, Use Pellion.") + r.replacement +
                                       "\r\n"),
                  std::string::npos)
            << r.name << e.description();
    }
}
