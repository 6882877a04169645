// TCatalog: catalog copies, new catalogs, expiry, and moving grants and favourites from
// one catalog to another, late bound so each call runs in its own transaction, on both
// providers. Each test builds the catalogs it needs and finds them by name.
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

// Runs once per provider; each test talks to Pellion.TCatalog late bound and checks the results
// with direct SQL through dbs.
class CatalogCopyTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        // A skipped provider or a failed base setup leaves writer unset, and the test body does
        // not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Cleared so that no catalog connection left by an earlier test carries over; TearDown
        // clears it again for the next one.
        pellion::catalogConnectionVariable().clear();
        writer = platform::CreateObject("Pellion.TCatalog");
    }
    void TearDown() override
    {
        // The component is released before the connection variable is cleared and before the base
        // teardown.
        writer.reset();
        pellion::catalogConnectionVariable().clear();
        ComponentProvidersTest::TearDown();
    }

    // Adds a catalog described "About <name>" with version 3.1, icon 1 and supplier id
    // "SUP-<name>", and returns its id as text. The name goes into the SQL as it is, so callers
    // double any apostrophe first; taking the id as MAX(CATALOGID) assumes ids only grow.
    std::string catalog(const std::string& name, int active = 1)
    {
        dbs.execute("catalog", "INSERT INTO CATALOG (CATALOGNAME, CATALOGDESCRIPTION, VERSION, ICONID, ACTIVE, "
                               "APPROVALCATALOG, SUPPLIERCATALOGID) VALUES (N'" + name + "', N'About " + name +
                               "', N'3.1', 1, " + std::to_string(active) + ", 0, N'SUP-" + name + "')");
        return dbs.scalar("catalog", "SELECT MAX(CATALOGID) FROM CATALOG");
    }
    // A node of the catalog; parent "NULL" for a top node. Returns its id.
    std::string node(const std::string& catalogId, const std::string& parent, const std::string& name,
                     int type = 0, const std::string& category = "NULL", int sequence = 1)
    {
        // Every node gets a URL, a description, a shop-out mark of 1 and group "G", so the copy
        // test can see which of these the copy keeps. Parent and category are SQL literals.
        dbs.execute("catalog", "INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, SEQUENCE, NODETYPE, "
                               "CATEGORYID, NODEURL, NODEDESCRIPTION, SHOPOUT, GROUPID) VALUES (" + catalogId + ", " +
                               parent + ", N'" + name + "', " + std::to_string(sequence) + ", " + std::to_string(type) +
                               ", " + category + ", N'http://x/" + name + "', N'" + name + " node', 1, N'G')");
        return dbs.scalar("catalog", "SELECT MAX(NODEID) FROM CATALOGNODE");
    }
    // Returns the new category's id as text, taken as the highest id.
    std::string category(const std::string& name)
    {
        dbs.execute("catalog", "INSERT INTO PRODUCTCATEGORY (CATEGORYNAME) VALUES (N'" + name + "')");
        return dbs.scalar("catalog", "SELECT MAX(CATEGORYID) FROM PRODUCTCATEGORY");
    }
    // An enabled product linked to one category without a sequence; the id is returned as text.
    std::string product(const std::string& partNumber, const std::string& categoryId)
    {
        dbs.execute("catalog", "INSERT INTO PRODUCT (PARTNUMBER, DISABLED) VALUES (N'" + partNumber + "', 0)");
        std::string id = dbs.scalar("catalog", "SELECT MAX(PRODUCTID) FROM PRODUCT");
        dbs.execute("catalog", "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (" + id + ", " +
                                   categoryId + ")");
        return id;
    }
    // Each node as "name|parent name|sequence|type|category|url|description", sorted.
    std::vector<std::string> tree(const std::string& catalogId)
    {
        // Parents are given by name, not id, so a copy with new node ids compares equal. Sorting
        // makes the comparison ignore row order.
        auto rows = dbs.rows("catalog", "SELECT N.NODENAME, P.NODENAME, N.SEQUENCE, N.NODETYPE, N.CATEGORYID, "
                                        "N.NODEURL, N.NODEDESCRIPTION FROM CATALOGNODE N LEFT JOIN CATALOGNODE P ON "
                                        "P.NODEID = N.PARENTNODEID WHERE N.CATALOGID = " + catalogId);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    platform::ObjectPtr writer;
};
// Each test runs once for every entry of bothProviders, named through providerName.
INSTANTIATE_TEST_SUITE_P(Providers, CatalogCopyTest, bothProviders, providerName);

}  // namespace

TEST_P(CatalogCopyTest, CopyNames)
{
    struct Case {
        const char* source;
        std::vector<std::string> present;  // catalogs there before the copy
        const char* given;
        std::string expected;
    };
    const Case cases[] = {
        {"Pumps", {}, "", "Copy Of Pumps"},
        {"Valves", {"Copy Of Valves", "Copy (2) Of Valves"}, "", "Copy (3) Of Valves"},
        // A freed number is used again.
        {"Hoses", {"Copy Of Hoses", "Copy (3) Of Hoses"}, "", "Copy (2) Of Hoses"},
        // Case and blanks count.
        {"Seals", {"copy of seals", "Copy Of Seals "}, "", "Copy Of Seals"},
        {"O'Rings", {"Copy Of O'Rings"}, "", "Copy (2) Of O'Rings"},
        // A given name is taken as it is, taken or not.
        {"Gauges", {"Spare"}, "Spare", "Spare"},
    };
    for (const auto& c : cases) {
        // Doubles each apostrophe for the SQL text. Searching again from p + 2 skips the pair just
        // made: "O'Rings" becomes "O''Rings" and the next search finds nothing.
        auto escaped = [](std::string s) {
            for (size_t p = s.find('\''); p != std::string::npos; p = s.find('\'', p + 2))
                s.insert(p, "'");
            return s;
        };
        std::string source = catalog(escaped(c.source));
        for (const auto& name : c.present)
            catalog(escaped(name));
        // Level 0 copies the catalog row alone; the new catalog is then found as the highest id.
        writer->call("CopyCatalog", std::stoi(source), int16_t(0), c.given);
        std::string copy = dbs.scalar("catalog", "SELECT MAX(CATALOGID) FROM CATALOG");
        // Expected copy: the name from the case, description, version and icon copied, inactive,
        // an approval catalog, no supplier catalog id and CATALOGLAYOUT False.
        EXPECT_EQ(dbs.rows("catalog", "SELECT CATALOGNAME, CATALOGDESCRIPTION, VERSION, ICONID, ACTIVE, "
                                      "APPROVALCATALOG, SUPPLIERCATALOGID, CATALOGLAYOUT FROM CATALOG WHERE "
                                      "CATALOGID = " + copy),
                  std::vector<std::string>{c.expected + "|About " + c.source + "|3.1|1|False|True|NULL|False"})
            << c.source;
    }
}

TEST_P(CatalogCopyTest, DeepCopyKeepsTheTreesShape)
{
    std::string pencils = category("Copy pencils"), pens = category("Copy pens");
    std::string source = catalog("Stationery");
    // D is written before its parent B, and B before its parent A.
    std::string b = node(source, "NULL", "B", 1, pencils, 1);
    std::string d = node(source, b, "D", 0, "NULL", 1);
    std::string a = node(source, "NULL", "A", 0, "NULL", 1);
    node(source, a, "C", 1, pens, 2);
    // B is moved under A only after A exists, so a parent can have a higher id than its child; the
    // copy must not rely on parents coming first.
    dbs.execute("catalog", "UPDATE CATALOGNODE SET PARENTNODEID = " + a + " WHERE NODEID = " + b);
    // A binding and a grant on the source, which the checks below expect the copy not to take
    // along.
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYBP (CATALOGID, NODEID, BUSINESSPARTNERID) VALUES (" + source +
                               ", " + b + ", 1)");
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, NODEID, LEVEL) VALUES (" + source +
                               ", N'u1', " + a + ", 1)");
    const auto before = tree(source);
    ASSERT_EQ(before.size(), 4u);

    // Level 1 with a blank name copies the nodes and uses the default "Copy Of" name.
    writer->call("CopyCatalog", std::stoi(source), int16_t(1), "");
    std::string copy = dbs.scalar("catalog", "SELECT MAX(CATALOGID) FROM CATALOG");
    ASSERT_NE(copy, source);
    EXPECT_EQ(tree(copy), before);
    // Copying leaves the source tree unchanged.
    EXPECT_EQ(tree(source), before);
    // New nodes throughout: no parent link points back into the source tree.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGNODE N JOIN CATALOGNODE P ON P.NODEID = "
                                    "N.PARENTNODEID WHERE N.CATALOGID = " + copy + " AND P.CATALOGID <> " + copy),
              "0");
    // Neither shop-out marks, group ids, bindings nor grants come along.
    EXPECT_EQ(dbs.rows("catalog", "SELECT DISTINCT SHOPOUT, GROUPID FROM CATALOGNODE WHERE CATALOGID = " + copy),
              std::vector<std::string>{"False|NULL"});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGNODEBYBP WHERE CATALOGID = " + copy), "0");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGNODEBYUSER WHERE CATALOGID = " + copy), "0");

    // Other levels copy the catalog row alone; a catalog without nodes copies at level 1.
    for (int16_t level : {0, 2}) {
        writer->call("CopyCatalog", std::stoi(source), level, "Level " + std::to_string(level));
        EXPECT_EQ(tree(dbs.scalar("catalog", "SELECT MAX(CATALOGID) FROM CATALOG")).size(), 0u) << level;
    }
    std::string empty = catalog("Empty");
    writer->call("CopyCatalog", std::stoi(empty), int16_t(1), "");
    // Shows that a level-1 copy of a catalog with no nodes still succeeds and gets the default
    // name.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT CATALOGNAME FROM CATALOG WHERE CATALOGID = (SELECT MAX(CATALOGID) FROM "
                                    "CATALOG)"),
              "Copy Of Empty");
}

TEST_P(CatalogCopyTest, CopyOfAMissingCatalogWritesNothing)
{
    std::string count = dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG");
    // errorOf catches the error the late-bound call raises; the test expects this exact number, a
    // description naming the catalog and the operation, and no new catalog row.
    platform::Error e = errorOf([&] { writer->call("CopyCatalog", 9999, int16_t(1), "Ghost"); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400CC));
    EXPECT_NE(e.description().find("Catalog 9999  not present"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("Catalog.CopyCatalog"), std::string::npos);
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG"), count);
}

TEST_P(CatalogCopyTest, InsertCatalog)
{
    // Field names and values match by position; the empty description is stored as an empty text,
    // seen as nothing between the bars.
    int32_t id = platform::CLng(writer->call("InsertCatalog", array({"CATALOGNAME", "ACTIVE", "CATALOGDESCRIPTION"}),
                                             array({"Spring", 1, ""})));
    EXPECT_EQ(dbs.rows("catalog", "SELECT CATALOGNAME, ACTIVE, CATALOGDESCRIPTION, APPROVALCATALOG FROM CATALOG WHERE "
                                  "CATALOGID = " + std::to_string(id)),
              std::vector<std::string>{"Spring|True||False"});
    std::string count = dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG");
    // An unknown column, and three fields with only two values: each is expected to raise under
    // the operation's name and add no row.
    for (const auto& fields : {array({"CATALOGNAME", "NOSUCHCOLUMN"}), array({"CATALOGNAME", "ACTIVE", "VERSION"})}) {
        platform::Error e = errorOf([&] { writer->call("InsertCatalog", fields, array({"Autumn", 1})); });
        EXPECT_NE(e.description().find("Pellion.TCatalog.InsertCatalog"), std::string::npos) << e.description();
    }
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOG"), count);
}

// p1 and p4 are in the category shown by another active catalog, p2 only in one shown by the
// expiring catalog and an inactive one, p3 only in a category reached through a type-3 node. Only
// p2 is expected to be disabled, so inactive catalogs and non-category nodes do not keep a product
// enabled.
TEST_P(CatalogCopyTest, ExpiryDisablesProductsNoOtherActiveCatalogShows)
{
    std::string shared = category("Expiry shared"), own = category("Expiry own"), linkOnly = category("Expiry link");
    std::string old = catalog("Expiring"), other = catalog("Still in use"), retired = catalog("Retired", 0);
    std::string p1 = product("E-1", shared), p2 = product("E-2", own), p3 = product("E-3", linkOnly);
    std::string p4 = product("E-4", own);
    dbs.execute("catalog", "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID) VALUES (" + p4 + ", " + shared + ")");
    std::string top = node(old, "NULL", "Top");
    node(old, top, "Shared", 1, shared);
    node(old, top, "Own", 1, own);
    node(old, top, "Own again", 1, own);
    node(old, top, "Link", 3, linkOnly);  // shows the category, but is no category node
    node(other, "NULL", "Shared", 1, shared);
    node(retired, "NULL", "Own", 1, own);

    EXPECT_TRUE(platform::CBool(writer->call("ExpireCatalog", std::stoi(old))));
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRODUCTID, DISABLED FROM PRODUCT WHERE PRODUCTID IN (" + p1 + "," + p2 + "," +
                                      p3 + "," + p4 + ") ORDER BY PRODUCTID"),
              (std::vector<std::string>{p1 + "|0", p2 + "|1", p3 + "|0", p4 + "|0"}));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT ACTIVE FROM CATALOG WHERE CATALOGID = " + old), "False");
    // The nodes stay; the seed's products are untouched.
    EXPECT_EQ(tree(old).size(), 5u);
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE DISABLED = 1 AND PARTNUMBER NOT LIKE 'E-%'"), "1");

    // Once the other catalog is expired too, nothing shows the shared products any more.
    EXPECT_TRUE(platform::CBool(writer->call("ExpireCatalog", std::stoi(other))));
    // With the other catalog expired too, p1, p2 and p4 are disabled; p3 stays enabled, since only
    // a type-3 node showed its category.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT WHERE DISABLED = 1 AND PARTNUMBER LIKE 'E-%'"), "3");

    // Workshop comes from the seed data; its result is not checked, only that it ends up inactive.
    // A missing catalog id is expected to raise under the operation's name.
    std::string workshop = dbs.scalar("catalog", "SELECT CATALOGID FROM CATALOG WHERE CATALOGNAME = N'Workshop'");
    writer->call("ExpireCatalog", std::stoi(workshop));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT ACTIVE FROM CATALOG WHERE CATALOGID = " + workshop), "False");
    platform::Error e = errorOf([&] { writer->call("ExpireCatalog", 9999); });
    EXPECT_NE(e.description().find("Pellion.TCatalog.ExpireCatalog"), std::string::npos) << e.description();
}

// Grants are expected to move to the node with the same name path in the new catalog. The decoy
// Seals under Other is skipped, and " TOP "/"pumps" still matches "Top"/"Pumps", so case and
// surrounding blanks do not count. u3's grant on Lonely has no match in Next and is expected to
// disappear.
TEST_P(CatalogCopyTest, GrantsMoveByNodePath)
{
    std::string current = catalog("Current");
    std::string top = node(current, "NULL", "Top"), pumps = node(current, top, "Pumps"),
                seals = node(current, pumps, "Seals"), tools = node(current, "NULL", "Tools"),
                lonely = node(current, "NULL", "Lonely");
    std::string next = catalog("Next");
    // A Seals of another path comes first among the candidates; the path compares in upper case.
    std::string other = node(next, "NULL", "Other");
    node(next, other, "Seals");
    std::string newTop = node(next, "NULL", " TOP "), newPumps = node(next, newTop, "pumps"),
                newSeals = node(next, newPumps, "Seals"), newTools = node(next, "NULL", "Tools");
    node(next, "NULL", "Elsewhere");
    auto grant = [&](const std::string& catalogId, const std::string& user, int profile, const std::string& nodeId,
                     const std::string& parent, int level, int viewOnly) {
        dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, ISPROFILE, NODEID, PARENTNODEID, "
                               "LEVEL, VIEWONLY) VALUES (" + catalogId + ", N'" + user + "', " + std::to_string(profile) +
                               ", " + nodeId + ", " + parent + ", " + std::to_string(level) + ", " +
                               std::to_string(viewOnly) + ")");
    };
    grant(current, "u1", 0, "NULL", "NULL", 0, 1);
    grant(current, "u2", 0, "NULL", "NULL", 0, 0);
    grant(current, "u1", 0, seals, pumps, 3, 0);
    grant(current, "PSEALS", 1, seals, pumps, 3, 1);
    grant(current, "u2", 0, tools, "NULL", 1, 0);
    grant(current, "u3", 0, lonely, "NULL", 1, 0);
    grant(next, "u9", 0, "NULL", "NULL", 0, 0);
    auto rows = [&](const std::string& catalogId) {
        return dbs.rows("catalog", "SELECT USERID, ISPROFILE, NODEID, PARENTNODEID, LEVEL, VIEWONLY FROM "
                                   "CATALOGNODEBYUSER WHERE CATALOGID = " + catalogId + " ORDER BY USERID, NODEID");
    };
    const auto before = rows(current);

    // The new catalog has grants of its own: without leave to delete them nothing moves.
    EXPECT_FALSE(platform::CBool(writer->call("ChangeAuthorizationsForUser", std::stoi(current), std::stoi(next), false)));
    EXPECT_EQ(rows(current), before);
    EXPECT_EQ(rows(next), std::vector<std::string>{"u9|0|NULL|NULL|0|False"});

    // With the third argument omitted, u9's own grant in Next is gone afterwards. Catalog-wide
    // grants move as they are, and node grants keep profile, level and view-only but take the new
    // node and parent ids.
    EXPECT_TRUE(platform::CBool(writer->call("ChangeAuthorizationsForUser", std::stoi(current), std::stoi(next))));
    EXPECT_TRUE(rows(current).empty());
    std::vector<std::string> expected = {"PSEALS|1|" + newSeals + "|" + newPumps + "|3|True",
                                         "u1|0|NULL|NULL|0|True",
                                         "u1|0|" + newSeals + "|" + newPumps + "|3|False",
                                         "u2|0|NULL|NULL|0|False",
                                         "u2|0|" + newTools + "|NULL|1|False"};
    auto moved = rows(next);
    // Both lists are sorted as texts, because the query orders by the new node ids and not by the
    // expected strings.
    std::sort(moved.begin(), moved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(moved, expected);
}

// u1's favourite of A-100 moves to the other A-100 and keeps its folder. u2, who may only view,
// loses it, and so does u3, who may order only the node holding "a-100", so the part number is
// expected to match with its case. B-200 has no candidate and goes. u2's favourite of a product
// outside the current catalog stays.
TEST_P(CatalogCopyTest, FavouritesMoveByPartNumberToOrderableProducts)
{
    std::string oldCategory = category("Fav old"), offered = category("Fav new"), lower = category("Fav lower");
    std::string current = catalog("Fav current"), next = catalog("Fav next");
    node(current, "NULL", "Old", 1, oldCategory);
    std::string offeredNode = node(next, "NULL", "Offered", 1, offered);
    std::string lowerNode = node(next, "NULL", "Lower", 1, lower);
    std::string a = product("A-100", oldCategory), b = product("B-200", oldCategory), elsewhere = product("C-300", lower);
    std::string a2 = product("A-100", offered), aLower = product("a-100", lower);
    // u1 orders from the whole new catalog, u2 only views it, u3 may order from the
    // node of the lower-case part number alone.
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, LEVEL, VIEWONLY) VALUES (" + next +
                               ", N'u1', 0, 0)");
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, LEVEL, VIEWONLY) VALUES (" + next +
                               ", N'u2', 0, 1)");
    dbs.execute("catalog", "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, NODEID, LEVEL, VIEWONLY) VALUES (" +
                               next + ", N'u3', " + lowerNode + ", 1, 0)");
    auto favourite = [&](const std::string& user, const std::string& productId, int folder) {
        dbs.execute("catalog", "INSERT INTO FAVORITES (USERID, PRODUCTID, FOLDERID, WAREHOUSEFAVORITE) VALUES (N'" +
                                   user + "', " + productId + ", " + std::to_string(folder) + ", 1)");
    };
    favourite("u1", a, 5);
    favourite("u2", a, 0);
    favourite("u3", a, 0);
    favourite("u1", b, 0);
    favourite("u2", elsewhere, 7);

    EXPECT_TRUE(platform::CBool(writer->call("ChangeFavorites", std::stoi(current), std::stoi(next))));
    EXPECT_EQ(dbs.rows("catalog", "SELECT USERID, PRODUCTID, FOLDERID, WAREHOUSEFAVORITE FROM FAVORITES "
                                  "ORDER BY USERID, PRODUCTID"),
              (std::vector<std::string>{"u1|" + a2 + "|5|1", "u2|" + elsewhere + "|7|1"}));
    (void)offeredNode;
    (void)aLower;

    // No candidate at all: the favourites of the current catalog's products go, no others.
    std::string last = catalog("Fav last");
    // By now the favourites are u1 on a2 and u2 on C-300. Neither product is in the current
    // catalog, so both are expected to stay while u1's A-100 and u4's B-200 go.
    favourite("u1", a, 0);
    favourite("u4", b, 0);
    EXPECT_TRUE(platform::CBool(writer->call("ChangeFavorites", std::stoi(current), std::stoi(last))));
    EXPECT_EQ(dbs.rows("catalog", "SELECT USERID, PRODUCTID FROM FAVORITES ORDER BY USERID, PRODUCTID"),
              (std::vector<std::string>{"u1|" + a2, "u2|" + elsewhere}));
}
