// Product categories, favourite folders, supplier bindings, shop-out folders and the
// catalog look-ups, late bound as the pages call them, on both providers. Rows a test
// needs are added in the test and found by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace portalix::test;
using platform::Variant;

namespace {

// An integrity owner that says every key is still in use.
struct CategoryStillUsed : platform::Object {
    std::string className() const override { return "CategoryStillUsed"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<CategoryStillUsed>;
        // The table is built once, on the first call, and offers a single method, Exists, which
        // takes three arguments and answers True whatever they hold, so any reference check that
        // consults this owner finds the key still in use.
        static const platform::DispatchTable t = platform::DispatchTable::of<CategoryStillUsed>({
            E{"Exists", platform::InvokeKind::Method, 3, [](CategoryStillUsed&, platform::Args&) { return Variant(true); }},
        });
        return t;
    }
};
// Registers the class during static initialisation under the name CatalogUpkeepTest.StillUsed,
// which CategoryDeleteRefusedByTheChecker writes into references.ini as the Owner; creating an
// object by that name builds a CategoryStillUsed through the factory lambda.
platform::ClassRegistration upkeepStillUsedClass(
    {"CatalogUpkeepTest.StillUsed", "{5D6C2B1A-8E7F-4A3B-9C0D-1E2F3A4B5C6D}", platform::TransactionAttribute::None,
     platform::ThreadingModel::Apartment, [] { return platform::makeObject<CategoryStillUsed>(); }});

// Each test gets a fresh writer (Pellion.TCatalog) and reader (Pellion.Catalog) and runs once per
// provider; the rows it needs are inserted through dbs and found again by name or as the highest
// id.
class CatalogUpkeepTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        // Returns early when the base setup skipped or failed, so no component is created against
        // a setup that did not finish.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The shared catalog connection variable is cleared here and again in TearDown, so nothing
        // held there carries from one test or provider into the next.
        pellion::catalogConnectionVariable().clear();
        writer = platform::CreateObject("Pellion.TCatalog");
        reader = platform::CreateObject("Pellion.Catalog");
    }
    void TearDown() override
    {
        // The objects are released first, so any transaction they still hold ends before the
        // shared variable is cleared and the base teardown runs.
        writer.reset();
        reader.reset();
        pellion::catalogConnectionVariable().clear();
        ComponentProvidersTest::TearDown();
    }

    // Returns one value of a catalog query as text; it serves both for ids and for COUNT(*)
    // results, which the tests compare as strings such as "0".
    std::string id(const std::string& sql) { return dbs.scalar("catalog", sql); }
    // The name is quoted as N'...' while code goes in as raw SQL, so the default "NULL" stores a
    // SQL Null and 44121706 is stored as that number; the new id is read back as MAX(CATEGORYID),
    // which is the inserted row as long as ids rise and no other insert comes between.
    std::string category(const std::string& name, const std::string& code = "NULL")
    {
        dbs.execute("catalog", "INSERT INTO PRODUCTCATEGORY (CATEGORYNAME, UNSPSCCODE) VALUES (N'" + name + "', " +
                                   code + ")");
        return id("SELECT MAX(CATEGORYID) FROM PRODUCTCATEGORY");
    }
    std::string node(const std::string& catalogId, const std::string& parent, const std::string& name,
                     const std::string& category = "NULL", int shopOut = 0)
    {
        dbs.execute("catalog", "INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, NODETYPE, CATEGORYID, "
                               "SHOPOUT, NODEURL, NODEDESCRIPTION) VALUES (" + catalogId + ", " + parent + ", N'" +
                               name + "', " + (category == "NULL" ? "0" : "1") + ", " + category + ", " +
                               std::to_string(shopOut) + ", N'https://shop.example/" + name + "', N'About " + name +
                               "')");
        return id("SELECT MAX(NODEID) FROM CATALOGNODE");
    }
    // Part numbers linked to the category through PRODUCTSBYCATEGORY, sorted, and an empty vector
    // when the category has no links.
    std::vector<std::string> linkedParts(const std::string& categoryId)
    {
        return dbs.rows("catalog", "SELECT P.PARTNUMBER FROM PRODUCTSBYCATEGORY C JOIN PRODUCT P ON P.PRODUCTID = "
                                   "C.PRODUCTID WHERE C.CATEGORYID = " + categoryId + " ORDER BY P.PARTNUMBER");
    }
    // Rewrites the whole site.ini with one setting: on writes Yes and off writes yes, and the test
    // that uses this expects no links in the off case, so only the exact value Yes switches
    // linking on.
    void classificationLinks(bool on)
    {
        std::ofstream(dbs.home() / "config" / "site.ini")
            << "[COMMONPARAMETERS]\nUNSPSCIMPLEMENTED = " << (on ? "Yes" : "yes") << "\n";
    }

    // A writer of its own for one call: the operations that cast no vote end their
    // transaction when the object goes, as at the end of a page.
    static platform::ObjectPtr once() { return platform::CreateObject("Pellion.TCatalog"); }

    // Recreated around every test; writer carries the updates and reader the look-ups, while some
    // calls use a one-call writer from once() instead.
    platform::ObjectPtr writer, reader;
};
// Runs every TEST_P of this fixture once for each entry of bothProviders, with providerName naming
// the instances.
INSTANTIATE_TEST_SUITE_P(Providers, CatalogUpkeepTest, bothProviders, providerName);

// "key:item" of every entry, sorted; "Nothing" for no object.
std::string sortedEntries(const Variant& dictionary)
{
    // A non-object or a null object gives "Nothing", while a dictionary with no entries gives the
    // empty string; the check on GetCatalogByBP for an unknown partner relies on that difference.
    if (!dictionary.isObject() || !dictionary.asObject())
        return "Nothing";
    std::vector<std::string> parts;
    for (const auto& e : dictionary.as<platform::Dictionary>()->entries()) {
        std::string item;
        // Array items are joined with commas in the order the component returned them, not sorted,
        // so an expectation such as "1:1,3" also fixes the order of the catalog ids.
        if (e.item.isArray())
            for (const Variant& v : e.item.asArray().items())
                item += (item.empty() ? "" : ",") + platform::CStr(v);
        else
            item = platform::CStr(e.item);
        parts.push_back(platform::CStr(e.key) + ":" + item);
    }
    // Whole "key:item" strings are sorted, so the dictionary's own order never matters; entries
    // 4:"2" and 1:"1,3" give "1:1,3;4:2". The sort is by text, so a key 10 would come before a key
    // 2.
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ";") + p;
    return out;
}

// Returns "Null" for a Null value, and otherwise the elements as text, sorted by text and joined
// with commas, so ids 12 and 3 give "12,3".
std::string items(const Variant& value)
{
    if (value.isNull())
        return "Null";
    std::vector<std::string> parts;
    for (const Variant& v : value.asArray().items())
        parts.push_back(platform::CStr(v));
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ",") + p;
    return out;
}

// Every row of a recordset, its columns joined by "|".
std::vector<std::string> rowsOf(const Variant& recordset)
{
    // Reads from the recordset's current position up to EOF and joins every field of a row with
    // "|", then sorts the rows so the query's order does not matter.
    auto rs = recordset.as<platform::ado::Recordset>();
    std::vector<std::string> out;
    for (; !rs->AtEOF(); rs->MoveNext()) {
        std::string row;
        for (int32_t i = 0; i < rs->GetFields()->Count(); ++i)
            row += (i ? "|" : "") + platform::CStr(rs->GetFields()->Item(i)->Value());
        out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_P(CatalogUpkeepTest, CategoryDeleteTakesItsLinksVisibilitiesAndNodes)
{
    // Both categories get the same visibility, product link and two nodes, one in catalog 1 and
    // one in catalog 4, so the unchanged counts of kept show that the delete goes only by id.
    std::string doomed = category("Doomed"), kept = category("Kept");
    for (const std::string& c : {doomed, kept}) {
        dbs.execute("catalog", "INSERT INTO VISIBILITIESBYCATEGORY (CATEGORYID, VISIBILITYID) VALUES (" + c + ", 1)");
        dbs.execute("catalog", "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (1, " + c + ")");
        node("1", "NULL", "Shows " + c, c);
        node("4", "NULL", "Shows " + c, c);
    }
    // Four counts joined as visibilities|product links|nodes|category rows; after the setup above,
    // each category reads "1|1|2|1".
    auto traces = [&](const std::string& c) {
        return id("SELECT COUNT(*) FROM VISIBILITIESBYCATEGORY WHERE CATEGORYID = " + c) + "|" +
               id("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = " + c) + "|" +
               id("SELECT COUNT(*) FROM CATALOGNODE WHERE CATEGORYID = " + c) + "|" +
               id("SELECT COUNT(*) FROM PRODUCTCATEGORY WHERE CATEGORYID = " + c);
    };
    // The delete returns True, and every trace of doomed is gone, its nodes included.
    EXPECT_TRUE(platform::CBool(writer->call("DeleteProductCategory", std::stoi(doomed))));
    EXPECT_EQ(traces(doomed), "0|0|0|0");
    EXPECT_EQ(traces(kept), "1|1|2|1");

    // An id with no row raises with a fixed error number and a description about a missing
    // catalog, rather than returning False.
    platform::Error e = errorOf([&] { writer->call("DeleteProductCategory", 99999); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400CC));
    EXPECT_NE(e.description().find("Catalog doesn't exist"), std::string::npos) << e.description();

    // A category node with nodes below it would leave them without a parent: refused.
    std::string parent = id("SELECT NODEID FROM CATALOGNODE WHERE CATALOGID = 4 AND CATEGORYID = " + kept);
    // Hangs a child node under kept's node in catalog 4; the delete is then refused with "nodes
    // below", and all four counts stay as they were, so nothing is removed in part.
    node("4", parent, "Below");
    e = errorOf([&] { writer->call("DeleteProductCategory", std::stoi(kept)); });
    EXPECT_NE(e.description().find("nodes below"), std::string::npos) << e.description();
    EXPECT_EQ(traces(kept), "1|1|2|1");
}

TEST_P(CatalogUpkeepTest, CategoryDeleteRefusedByTheChecker)
{
    // Declares FAQISSUE.PRODUCTCATEGORYID as a reference to the category key, owned by
    // CategoryStillUsed, whose Exists always answers True.
    std::ofstream(dbs.home() / "config" / "references.ini") << "[FAQISSUE.PRODUCTCATEGORYID]\n"
                                                                "References=PRODUCTCATEGORY.CATEGORYID\n"
                                                                "Owner=CatalogUpkeepTest.StillUsed\n";
    std::string used = category("Still used");
    node("1", "NULL", "Used", used);
    // A refusal by the checker comes back as False rather than an error, and neither the node nor
    // the category row is removed.
    EXPECT_FALSE(platform::CBool(writer->call("DeleteProductCategory", std::stoi(used))));
    EXPECT_EQ(id("SELECT COUNT(*) FROM CATALOGNODE WHERE CATEGORYID = " + used), "1");
    EXPECT_EQ(id("SELECT COUNT(*) FROM PRODUCTCATEGORY WHERE CATEGORYID = " + used), "1");
}

TEST_P(CatalogUpkeepTest, CategoryWritersFollowTheClassificationCode)
{
    // Seed products: P-100 and P-200 have code 44121706, F-300 has 44122000.
    for (bool on : {true, false}) {
        // Each pass rewrites site.ini before its insert and uses its own category name, so the id
        // query finds only this pass's row.
        classificationLinks(on);
        const std::string name = on ? "Pumps on" : "Pumps off";
        // The lower-case field name unspsccode still reaches the code column: with links on, the
        // new category is linked at once to the two products that carry that code.
        EXPECT_TRUE(platform::CBool(
            writer->call("InsertProductCategory", array({"CATEGORYNAME", "unspsccode"}), array({name, "44121706"}))));
        std::string c = id("SELECT CATEGORYID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = N'" + name + "'");
        EXPECT_EQ(linkedParts(c), (on ? std::vector<std::string>{"P-100", "P-200"} : std::vector<std::string>{})) << on;

        // Changing the code moves the links: with links on, only F-300 is linked afterwards, and
        // P-100 and P-200 are dropped.
        EXPECT_TRUE(platform::CBool(writer->call("UpdateProductCategory", array({"CATEGORYID", "UNSPSCCODE"}),
                                                 array({std::stoi(c), "44122000"}))));
        EXPECT_EQ(linkedParts(c), (on ? std::vector<std::string>{"F-300"} : std::vector<std::string>{})) << on;
        // A change of name alone keeps the links; the key is never written.
        EXPECT_TRUE(platform::CBool(writer->call("UpdateProductCategory", array({"CATEGORYNAME", "CategoryId"}),
                                                 array({name + " renamed", std::stoi(c)}))));
        // The key is accepted in any case, here CategoryId; the name changes while the code stays
        // 44122000.
        EXPECT_EQ(dbs.rows("catalog", "SELECT CATEGORYNAME, UNSPSCCODE FROM PRODUCTCATEGORY WHERE CATEGORYID = " + c),
                  std::vector<std::string>{name + " renamed|44122000"});
        EXPECT_EQ(linkedParts(c), (on ? std::vector<std::string>{"F-300"} : std::vector<std::string>{})) << on;
    }

    // An empty value is stored as Null.
    classificationLinks(true);
    // Empty strings for UNSPSCCODE and VERSION are stored as SQL Null, which dbs.rows renders as
    // NULL.
    writer->call("InsertProductCategory", array({"CATEGORYNAME", "UNSPSCCODE", "VERSION"}), array({"Blank", "", ""}));
    EXPECT_EQ(dbs.rows("catalog", "SELECT UNSPSCCODE, VERSION FROM PRODUCTCATEGORY WHERE CATEGORYNAME = N'Blank'"),
              std::vector<std::string>{"NULL|NULL"});

    // Without a CATEGORYID field the update looks for id 0, raises with a fixed number and
    // "Product Category (0) not found", and does not fall back to an insert.
    platform::Error e = errorOf([&] {
        writer->call("UpdateProductCategory", array({"CATEGORYNAME"}), array({"Nobody"}));
    });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400D4));
    EXPECT_NE(e.description().find("Product Category (0) not found"), std::string::npos) << e.description();
    EXPECT_EQ(id("SELECT COUNT(*) FROM PRODUCTCATEGORY WHERE CATEGORYNAME = N'Nobody'"), "0");
}

TEST_P(CatalogUpkeepTest, FavouriteFoldersBelongToTheirUser)
{
    struct Insert {
        Variant fields, values;
        bool written;
    };
    // Rows with an empty FOLDERNAME or an empty user are refused with a result of 0 or less; the
    // last row still writes a folder with an empty name, which the renames below run into.
    const Insert inserts[] = {
        {array({"FOLDERNAME", "USERID"}), array({"Drills", "u1"}), true},
        {array({"FOLDERNAME", "USERID"}), array({"", "u1"}), false},
        {array({"USERID", "FOLDERNAME"}), array({"", "Nobody's"}), false},
        // The check looks at the exact field name only.
        {array({"foldername", "USERID"}), array({"", "u1"}), true},
    };
    for (const auto& c : inserts) {
        // Counts before and after each insert, so the check is exactly one new row when written
        // and none otherwise, whatever the seed holds.
        std::string count = id("SELECT COUNT(*) FROM FAVORITEFOLDERS");
        int32_t folder = platform::CLng(writer->call("InsertFavoriteFolder", c.fields, c.values));
        EXPECT_EQ(folder > 0, c.written);
        EXPECT_EQ(id("SELECT COUNT(*) FROM FAVORITEFOLDERS"), std::to_string(std::stoi(count) + (c.written ? 1 : 0)));
    }
    std::string drills = id("SELECT FOLDERID FROM FAVORITEFOLDERS WHERE FOLDERNAME = N'Drills'");
    // Workbench is a seed folder that belongs to the user wfolder.
    std::string workbench = id("SELECT FOLDERID FROM FAVORITEFOLDERS WHERE USERID = N'wfolder' AND FOLDERNAME = "
                               "N'Workbench'");

    struct Rename {
        std::string folder;
        const char* user;
        const char* name;
        bool result;
        const char* drills;     // the folder names afterwards
        const char* workbench;
    };
    // After each rename the names of both folders are read, so a rename that touched the wrong
    // folder would show; renaming another user's folder returns True but changes nothing.
    const Rename renames[] = {
        {drills, "u1", "Saws", true, "Saws", "Workbench"},
        {drills, "u1", "", false, "Saws", "Workbench"},  // u1's other folder has the empty name
        {workbench, "u1", "Taken over", true, "Saws", "Workbench"},  // not u1's folder
        {workbench, "wfolder", "Bob's picks", false, "Saws", "Workbench"},
        {workbench, "wfolder", "Bench", true, "Saws", "Bench"},
    };
    for (const auto& r : renames) {
        // A fresh TCatalog per call, so each rename's transaction ends before the names are read
        // back.
        EXPECT_EQ(platform::CBool(once()->call("UpdateFavoriteFolderName", std::stoi(r.folder), r.user, r.name)), r.result)
            << r.name;
        EXPECT_EQ(id("SELECT FOLDERNAME FROM FAVORITEFOLDERS WHERE FOLDERID = " + drills), r.drills) << r.name;
        EXPECT_EQ(id("SELECT FOLDERNAME FROM FAVORITEFOLDERS WHERE FOLDERID = " + workbench), r.workbench) << r.name;
    }

    // One favourite filed in Drills, one of u1 at folder 0, and one of wfolder in Workbench.
    dbs.execute("catalog", "INSERT INTO FAVORITES (USERID, PRODUCTID, FOLDERID) VALUES (N'u1', 1, " + drills + ")");
    dbs.execute("catalog", "INSERT INTO FAVORITES (USERID, PRODUCTID, FOLDERID) VALUES (N'u1', 2, 0)");
    dbs.execute("catalog", "INSERT INTO FAVORITES (USERID, PRODUCTID, FOLDERID) VALUES (N'wfolder', 3, " + workbench + ")");
    auto favourites = [&] { return dbs.rows("catalog", "SELECT USERID, PRODUCTID FROM FAVORITES ORDER BY PRODUCTID"); };
    // Folder 0 gives False and removes no favourite, so u1's favourite at folder 0 survives.
    EXPECT_FALSE(platform::CBool(writer->call("DeleteFavoriteFolder", 0, "u1")));
    EXPECT_EQ(favourites().size(), 3u);
    // Another user's folder id deletes neither the folder nor its favourites.
    EXPECT_TRUE(platform::CBool(writer->call("DeleteFavoriteFolder", std::stoi(workbench), "u1")));
    EXPECT_EQ(id("SELECT COUNT(*) FROM FAVORITEFOLDERS WHERE FOLDERID = " + workbench), "1");
    // Drills goes together with the favourite filed in it, while u1's favourite at folder 0 and
    // wfolder's favourite stay.
    EXPECT_TRUE(platform::CBool(writer->call("DeleteFavoriteFolder", std::stoi(drills), "u1")));
    EXPECT_EQ(id("SELECT COUNT(*) FROM FAVORITEFOLDERS WHERE FOLDERID = " + drills), "0");
    EXPECT_EQ(favourites(), (std::vector<std::string>{"u1|2", "wfolder|3"}));
}

TEST_P(CatalogUpkeepTest, SupplierBindings)
{
    // A node of catalog 4 with no category, used as the target for node-level bindings.
    std::string shop = node("4", "NULL", "Shop");
    // Partners bound in catalog 4 to one node, or to the catalog as a whole when nodeId is "NULL",
    // sorted by partner id.
    auto binding = [&](const std::string& nodeId) {
        return dbs.rows("catalog", "SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP WHERE CATALOGID = 4 AND " +
                                       (nodeId == "NULL" ? std::string("NODEID IS NULL") : "NODEID = " + nodeId) +
                                       " ORDER BY BUSINESSPARTNERID");
    };
    // The arguments are passed as an array so invoke can write back into them; the list string in
    // args[2] comes back as an array of its parts, which each call checks.
    auto write = [&](const char* operation, int32_t nodeId, const std::string& list) {
        Variant args[] = {Variant(nodeId), Variant(4), Variant(list)};
        bool result = platform::CBool(once()->invoke(operation, args));
        EXPECT_TRUE(args[2].isArray()) << operation << " " << list;  // the caller's variable holds the parts
        return result;
    };
    // Node 0 and node -1 both store the binding with a Null node, and the second insert adds rows
    // instead of replacing the first ones, hence two of each partner.
    EXPECT_TRUE(write("InsertCatalogNodeByBPEx", 0, "5;9"));
    EXPECT_TRUE(write("InsertCatalogNodeByBPEx", -1, "5;9"));
    EXPECT_EQ(binding("NULL"), (std::vector<std::string>{"5", "5", "9", "9"}));
    // Partner ids are 32-bit.
    EXPECT_TRUE(write("InsertCatalogNodeByBPEx", std::stoi(shop), "40000"));
    // 40000 lies above the 16-bit range and is stored as given.
    EXPECT_EQ(binding(shop), std::vector<std::string>{"40000"});

    struct Update {
        const char* list;
        std::vector<std::string> rows;
    };
    // Each update replaces the node's whole list; rows compare sorted by number, so "12;40;7"
    // reads back as 7, 12, 40, and the empty list clears the node.
    const Update updates[] = {
        {"7", {"7"}},                 // same number: in place
        {"12;40;7", {"7", "12", "40"}},  // another number: written anew
        {"70000;3;8", {"3", "8", "70000"}},
        {"", {}},
    };
    for (const auto& u : updates) {
        EXPECT_TRUE(write("UpdateCatalogNodeByBPEx", std::stoi(shop), u.list)) << u.list;
        EXPECT_EQ(binding(shop), u.rows) << u.list;
    }
    // The updates on the shop node leave the catalog-wide rows alone.
    EXPECT_EQ(binding("NULL"), (std::vector<std::string>{"5", "5", "9", "9"}));
    // Only the length is checked: four one-digit partners joined by three separators give seven
    // characters, whatever their order.
    EXPECT_EQ(platform::CStr(reader->call("GetBPFromCatalogNodeByBPEx", 0, 4)).size(), 7u);
    // An update at node 0 replaces all four catalog-wide rows with the new list.
    EXPECT_TRUE(write("UpdateCatalogNodeByBPEx", 0, "1;2;3;4"));
    EXPECT_EQ(binding("NULL"), (std::vector<std::string>{"1", "2", "3", "4"}));

    // A part that is no number fails and writes nothing.
    for (const char* bad : {"5;;9", "5;x", "1 OR 1=1", "9999999999"}) {
        for (const char* operation : {"InsertCatalogNodeByBPEx", "UpdateCatalogNodeByBPEx"}) {
            // Each bad list (an empty part, a letter, SQL text, a number above 32 bits) is tried
            // with both operations on a fresh object; each call raises and the catalog-wide rows
            // stay 1 to 4.
            Variant args[] = {Variant(0), Variant(4), Variant(bad)};
            EXPECT_NE(errorOf([&] { once()->invoke(operation, args); }).number(), 0) << bad;
            EXPECT_EQ(binding("NULL"), (std::vector<std::string>{"1", "2", "3", "4"})) << operation << " " << bad;
        }
    }
    // Removes the catalog-wide rows; a node with no bindings still gives True.
    EXPECT_TRUE(platform::CBool(once()->call("DeleteCatalogNodeByBPEx", 0, 4)));
    EXPECT_TRUE(binding("NULL").empty());
    EXPECT_TRUE(platform::CBool(once()->call("DeleteCatalogNodeByBPEx", 12345, 4)));
    // The shop node was cleared by the empty update, so its partner list reads as an empty string.
    EXPECT_EQ(platform::CStr(reader->call("GetBPFromCatalogNodeByBPEx", std::stoi(shop), 4)), "");
}

TEST_P(CatalogUpkeepTest, ShopOutFolders)
{
    // bound and lone are shop-out nodes and plain is not; only bound gets partners among the
    // shop-out nodes.
    std::string bound = node("4", "NULL", "Bound shop", "NULL", 1), lone = node("4", "NULL", "Another shop", "NULL", 1),
                plain = node("4", "NULL", "Plain");
    // bound is bound twice and plain once; bound's partner id is its current row count plus one,
    // so 1 and then 2, and plain gets 3.
    for (const std::string& n : {bound, bound, plain})
        dbs.execute("catalog", "INSERT INTO CATALOGNODEBYBP (CATALOGID, NODEID, BUSINESSPARTNERID) VALUES (4, " + n +
                                   ", " + (n == plain ? "3" : id("SELECT COUNT(*) + 1 FROM CATALOGNODEBYBP WHERE "
                                                                 "NODEID = " + n)) + ")");
    // Both the user id and the password hold a quote, to check that they pass through the look-up
    // unchanged.
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, NODEID, LEVEL, SHAREDID, SHAREDPWD) "
                           "VALUES (4, N'o''brien', " + bound + ", 1, N'shop-user', N'pa''ss')");

    // This list holds one entry per partner row of a shop-out node: bound appears twice, while
    // lone, which has no partner, and plain, which is not shop-out, do not appear.
    EXPECT_EQ(items(reader->call("GetAllShopOutCatalogFolders")), bound + "," + bound);
    // The Ex form maps each shop-out node id to its name once, lone included and plain left out.
    EXPECT_EQ(sortedEntries(reader->call("GetAllShopOutCatalogFoldersEx")),
              sortedEntries(Variant([&] {
                  auto d = platform::Dictionary::create();
                  d->Add(Variant(std::stoi(bound)), Variant("Bound shop"));
                  d->Add(Variant(std::stoi(lone)), Variant("Another shop"));
                  return d;
              }())));
    // One row per partner, with the partner id last: node, catalog, name, url, description,
    // partner.
    EXPECT_EQ(rowsOf(reader->call("GetShopOutFolderDetailsEx", std::stoi(bound))),
              (std::vector<std::string>{bound + "|4|Bound shop|https://shop.example/Bound shop|About Bound shop|1",
                                        bound + "|4|Bound shop|https://shop.example/Bound shop|About Bound shop|2"}));
    // A shop-out node without partners and a node that is not shop-out both give no rows.
    EXPECT_TRUE(rowsOf(reader->call("GetShopOutFolderDetailsEx", std::stoi(lone))).empty());
    EXPECT_TRUE(rowsOf(reader->call("GetShopOutFolderDetailsEx", std::stoi(plain))).empty());
    // The quoted user finds its row, and the stored password comes back with its quote.
    EXPECT_EQ(rowsOf(reader->call("GetFolderAuthenticationDetailsEx", "o'brien", std::stoi(bound))),
              std::vector<std::string>{"shop-user|pa'ss"});
    EXPECT_TRUE(rowsOf(reader->call("GetFolderAuthenticationDetailsEx", "wcatalog", std::stoi(bound))).empty());
    // The node's partners are joined with ";", giving "1;2".
    EXPECT_EQ(platform::CStr(reader->call("GetBPFromCatalogNodeByBPEx", std::stoi(bound), 4)), "1;2");
}

TEST_P(CatalogUpkeepTest, CatalogsOfSuppliersAndProducts)
{
    // Partner 77: the whole office catalog, two nodes of the workshop, the expired catalog.
    for (const char* row : {"1, NULL", "4, 6", "4, 7", "3, NULL"})
        dbs.execute("catalog", std::string("INSERT INTO CATALOGNODEBYBP (CATALOGID, NODEID, BUSINESSPARTNERID) VALUES (") +
                                   row + ", 77)");
    // Catalog 3 is left out although partner 77 is bound to it, and no rows are written for 78.
    Variant suppliers = reader->call("GetCatalogByBP", 77);
    EXPECT_EQ(sortedEntries(suppliers), "1:Office Supplies;4:Workshop");
    // Keys come ordered by catalog name, so Office Supplies (1) comes before Workshop (4).
    EXPECT_EQ(platform::CStr(suppliers.as<platform::Dictionary>()->Keys().at(0)), "1");  // ordered by name
    // An unknown partner gives an empty dictionary, not Nothing.
    EXPECT_EQ(sortedEntries(reader->call("GetCatalogByBP", 78)), "");

    // Pencils (product 1) show in catalogs 1 (node 2) and 3 (node 5); the notebook in 2 (node 4).
    struct Case {
        Variant products, catalogs, nodes;
        std::string expected;
    };
    // A missing catalog list keeps every catalog, a Null list keeps none, a list of empty strings
    // keeps every catalog, and nodes True gives node ids instead of catalog ids, so pencils read
    // 1:2,5. Product 999 gets no entry, and the text "1" counts as product 1.
    const Case cases[] = {
        {array({1, 4, 999}), Variant::missing(), Variant::missing(), "1:1,3;4:2"},
        {array({1}), Variant::null(), Variant::missing(), ""},
        {array({1}), array({"", ""}), Variant(false), "1:1,3"},
        {array({1, 4}), array({3, ""}), Variant::missing(), "1:3"},
        {array({"1"}), Variant::missing(), Variant(true), "1:2,5"},
        {Variant::null(), Variant::missing(), Variant(true), ""},
    };
    for (const auto& c : cases) {
        Variant args[] = {c.products, c.catalogs, c.nodes};
        EXPECT_EQ(sortedEntries(reader->invoke("GetValidProductCatalogs", args)), c.expected) << c.expected;
    }
    // Ids reach SQL only as numbers; a product named twice is refused.
    for (const auto& bad : {std::pair{array({"1) OR (1=1"}), Variant::missing()},
                            std::pair{array({1}), array({"1) OR (1=1"})}, std::pair{array({1, 1}), Variant::missing()}}) {
        Variant args[] = {bad.first, bad.second};
        // SQL text in the product or catalog list and a product named twice each raise, with the
        // method's full name in the description.
        platform::Error e = errorOf([&] { reader->invoke("GetValidProductCatalogs", args); });
        EXPECT_NE(e.description().find("Pellion.Catalog.GetValidProductCatalogs"), std::string::npos);
    }
}

TEST_P(CatalogUpkeepTest, Visibilities)
{
    // Three visibilities are added by description and found again by it, so their ids need not be
    // known in advance.
    for (const char* name : {"Vis public", "Vis buyers", "Vis staff"})
        dbs.execute("catalog", std::string("INSERT INTO FAQVISIBILITY (VISIBILITYDESCRIPTION) VALUES (N'") + name + "')");
    auto vis = [&](const char* name) {
        return id(std::string("SELECT VISIBILITYID FROM FAQVISIBILITY WHERE VISIBILITYDESCRIPTION = N'") + name + "'");
    };
    const std::string pub = vis("Vis public"), buy = vis("Vis buyers"), staff = vis("Vis staff");
    const std::string a = category("Vis A"), b = category("Vis B"), c = category("Vis C");
    // Category A allows public and buyers, B allows buyers, and C allows staff.
    for (const auto& [cat, v] : {std::pair{a, pub}, std::pair{a, buy}, std::pair{b, buy}, std::pair{c, staff}})
        dbs.execute("catalog", "INSERT INTO VISIBILITIESBYCATEGORY (CATEGORYID, VISIBILITYID) VALUES (" + cat + ", " + v + ")");
    const Variant A(std::stoi(a)), B(std::stoi(b)), C(std::stoi(c));
    // The expected "id:description" entry for each visibility.
    const std::string P = pub + ":Vis public", U = buy + ":Vis buyers", S = staff + ":Vis staff";
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        std::string out;
        for (const auto& s : v)
            out += (out.empty() ? "" : ";") + s;
        return out;
    };
    struct Case {
        const char* operation;
        Variant ids;
        std::string expected;
    };
    // GetVisibilitiesByCategories returns everything the given categories allow. The join form
    // returns only buyers for A, B and C, the one visibility that more than one of them allows,
    // and nothing for A alone. An empty list or an unknown id gives Nothing rather than an empty
    // dictionary.
    const Case cases[] = {
        {"GetVisibilitiesByCategories", array({A, B}), sorted({P, U})},
        {"GetVisibilitiesByCategories", array({C}), S},
        {"GetVisibilitiesByCategories", array({99999}), "Nothing"},
        {"GetVisibilitiesByCategories", array({}), "Nothing"},
        {"GetJoinVisibilitiesByCategories", array({A, B, C}), U},
        {"GetJoinVisibilitiesByCategories", array({A}), "Nothing"},
        {"GetVisibilityDescByID", array({std::stoi(pub), std::stoi(staff)}), sorted({P, S})},
        {"GetVisibilityDescByID", array({99999}), "Nothing"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(sortedEntries(reader->call(k.operation, k.ids)), k.expected) << k.operation << " " << k.expected;
    // Left out: every visibility that some category allows (the seed's categories too).
    std::string all = sortedEntries(reader->call("GetVisibilitiesByCategories"));
    // Every visibility added here must appear in the full list, which also holds the seed's
    // visibilities.
    for (const auto& expected : {P, U, S})
        EXPECT_NE(all.find(expected), std::string::npos) << all;
    // An empty argument to GetVisibilityDescByID returns all descriptions, the staff one among
    // them.
    EXPECT_NE(sortedEntries(reader->call("GetVisibilityDescByID", Variant())).find(S), std::string::npos);
    // An id that is not a number raises a type mismatch in all three operations.
    for (const char* operation : {"GetVisibilitiesByCategories", "GetJoinVisibilitiesByCategories", "GetVisibilityDescByID"})
        EXPECT_EQ(errorOf([&] { reader->call(operation, array({"1) OR (1=1"})); }).number(), platform::err::TypeMismatch)
            << operation;
}

TEST_P(CatalogUpkeepTest, CategoriesByNameAndNodePaths)
{
    // These names hold the SQL LIKE characters %, _ and brackets, and each must match only itself.
    category("50% off");
    category("50_ off");
    category("Pen[cil]s");
    // Builds the expected ids straight from the table and formats them with items(), so both sides
    // compare in the same form.
    auto ids = [&](const std::string& where) {
        return items(Variant(platform::SafeArray::vector([&] {
            std::vector<Variant> out;
            for (const auto& row : dbs.rows("catalog", "SELECT CATEGORYID FROM PRODUCTCATEGORY" + where))
                out.push_back(Variant(row));
            return out;
        }())));
    };
    struct Case {
        const char* name;
        std::string expected;
    };
    // An empty name lists every category, and a bare prefix such as Pen finds nothing, while Pen*
    // finds the names that start with Pen. The wildcard characters inside names match literally,
    // and quoted SQL text finds nothing.
    const Case cases[] = {
        {"", ids("")},
        {"Pencils", ids(" WHERE CATEGORYNAME = N'Pencils'")},
        {"Pen", "Null"},
        {"Pen*", ids(" WHERE CATEGORYNAME IN (N'Pencils', N'Pen[cil]s')")},
        {"50% off", ids(" WHERE CATEGORYNAME = N'50% off'")},
        {"50_ off", ids(" WHERE CATEGORYNAME = N'50_ off'")},
        {"Pen[cil]s", ids(" WHERE CATEGORYNAME = N'Pen[cil]s'")},
        {"x' OR 'a'='a", "Null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(items(reader->call("GetProductCategoriesByName", c.name)), c.expected) << c.name;

    // Workshop: Tools > Hand tools > Hammers > Claw hammers.
    std::string claw = id("SELECT NODEID FROM CATALOGNODE WHERE NODENAME = N'Claw hammers'");
    // The path runs from the top node down, with the names joined by backslashes.
    EXPECT_EQ(platform::CStr(reader->call("GetCatalogNodeHierarchy", std::stoi(claw))),
              "Tools\\Hand tools\\Hammers\\Claw hammers");
    std::string top = node("4", "NULL", "  Spaced top  ");
    // Spaces around a node name are trimmed.
    EXPECT_EQ(platform::CStr(reader->call("GetCatalogNodeHierarchy", std::stoi(top))), "Spaced top");
    // A parent that is gone ends the path.
    std::string orphan = node("4", "99999", "Orphan");
    // The parent 99999 has no row, so the path stops at the orphan.
    EXPECT_EQ(platform::CStr(reader->call("GetCatalogNodeHierarchy", std::stoi(orphan))), "Orphan");
    // A node id with no row raises.
    EXPECT_NE(errorOf([&] { reader->call("GetCatalogNodeHierarchy", 99999); }).number(), 0);
}

TEST_P(CatalogUpkeepTest, LayoutFlagIsReadOncePerCatalog)
{
    // Catalog 1 keeps its seed flag, and catalog 2 is set to 1.
    dbs.execute("catalog", "UPDATE CATALOG SET CATALOGLAYOUT = 1 WHERE CATALOGID = 2");
    EXPECT_FALSE(platform::CBool(reader->call("UseCatalogLayOutParameter", 1)));
    EXPECT_TRUE(platform::CBool(reader->call("UseCatalogLayOutParameter", 2)));
    // The flag is set back to 0, yet the same reader still answers True: each object reads a
    // catalog's flag once and keeps it.
    dbs.execute("catalog", "UPDATE CATALOG SET CATALOGLAYOUT = 0 WHERE CATALOGID = 2");
    EXPECT_TRUE(platform::CBool(reader->call("UseCatalogLayOutParameter", 2)));
    EXPECT_EQ(platform::CStr(reader->call("getName", 2)), "IT Equipment");
    // A new object reads the table again and sees 0.
    EXPECT_FALSE(platform::CBool(platform::CreateObject("Pellion.Catalog")->call("UseCatalogLayOutParameter", 2)));
    // An unknown catalog raises with the same number that the category delete uses for a missing
    // catalog.
    EXPECT_EQ(errorOf([&] { reader->call("UseCatalogLayOutParameter", 9999); }).number(),
              static_cast<int32_t>(0x800400CC));
}
