// The catalog group system: nodes below their parents, categories of leaves, icons.
#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/SqlHelpers.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// The supplier named here is the one whose name ends the category names expected for leaves below,
// as in "N101-101-Nordwind".
const char* Header =
    "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>G-1</CATALOG_ID><CATALOG_VERSION>1</CATALOG_VERSION>"
    "<CATALOG_NAME>Groups</CATALOG_NAME></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">315123456</SUPPLIER_ID>"
    "<SUPPLIER_NAME>Nordwind</SUPPLIER_NAME></SUPPLIER></HEADER>";

// Builds one CATALOG_STRUCTURE element, with the name always "N" plus the id and `extra` placed
// after PARENT_ID; for example, structure("10", "1") gives a "node" group 10 named N10 under group
// 1.
std::string structure(const std::string& id, const std::string& parent, const char* type = "node",
                      const std::string& extra = "")
{
    return std::string("<CATALOG_STRUCTURE type=\"") + type + "\">\n<GROUP_ID>" + id + "</GROUP_ID><GROUP_NAME>N" + id +
           "</GROUP_NAME><PARENT_ID>" + parent + "</PARENT_ID>" + extra + "</CATALOG_STRUCTURE>";
}

class GroupSystemTest : public LoaderTest {
protected:
    // Each call resets the process state and rewrites g.xml whole, so a test can load several
    // times from a clean start; `committed` starts false and must end equal to `expectCommit`.
    std::string load(const std::string& structures, bool expectCommit)
    {
        ResetProcessState();
        auto file = dbs.home / "g.xml";
        std::ofstream(file) << "<BMECAT version=\"1.2\">" << Header
                            << "<T_NEW_CATALOG><CATALOG_GROUP_SYSTEM>" << structures
                            << "</CATALOG_GROUP_SYSTEM></T_NEW_CATALOG></BMECAT>";
        bool committed = false;
        std::string protocol = upload(file, &committed);
        EXPECT_EQ(committed, expectCommit);
        return protocol;
    }

    // "GROUPID parent-GROUPID type category-name icon" per node, in key order.
    std::vector<std::string> nodes()
    {
        // The LEFT JOINs keep nodes with no parent, category or icon, which show "-" in those
        // places, as the expected rows show; ordering by NODEID gives insertion order.
        return rows(
            "SELECT N.GROUPID, P.GROUPID AS PARENT, N.NODETYPE, C.CATEGORYNAME, I.ICONFILENAME "
            "FROM CATALOGNODE N LEFT JOIN CATALOGNODE P ON P.NODEID = N.PARENTNODEID "
            "LEFT JOIN PRODUCTCATEGORY C ON C.CATEGORYID = N.CATEGORYID LEFT JOIN ICON I ON I.ICONID = N.ICONID "
            "ORDER BY N.NODEID",
            " ", "-");
    }

    // Changes the seeded database before a load, such as emptying ICON.
    void sql(const std::string& statement) { execute(statement); }
};

}  // namespace

TEST_F(GroupSystemTest, TreeWithCategoriesAndIcons)
{
    // Root 1 names parent 0 and leaf 2 an empty parent, and both end with no parent row; only leaf
    // 101 brings its own logo, and leaves get NODETYPE 1 and a category of their own.
    load(structure("1", "0", "root") + structure("10", "1") +
             structure("101", "10", "leaf",
                       "<MIME_INFO><MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>leaf.gif</MIME_SOURCE>"
                       "<MIME_PURPOSE>logo</MIME_PURPOSE></MIME></MIME_INFO>") +
             structure("2", "", "leaf"),
         true);
    // The default icon is read from the seeded ICON table rather than written out, so the
    // expectations follow whatever the seed holds.
    std::string defaultIcon = [&] {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        auto v = QueryText("SELECT TOP 1 ICONFILENAME FROM ICON", c);
        c->Close();
        return v;
    }();
    std::vector<std::string> expected{
        "1 - 0 - " + defaultIcon,
        "10 1 0 - " + defaultIcon,
        "101 10 1 N101-101-Nordwind leaf.gif",
        "2 - 1 N2-2-Nordwind " + defaultIcon,
    };
    EXPECT_EQ(nodes(), expected);
}

TEST_F(GroupSystemTest, BatchesKeepDocumentOrder)
{
    std::string xml = structure("g1", "0", "root");
    // Each of g2 to g23 names the one before it as parent, so a load that reordered the groups
    // would find a child before its parent.
    for (int i = 2; i <= 23; ++i)
        xml += structure("g" + std::to_string(i), "g" + std::to_string(i - 1));
    load(xml, true);
    auto n = nodes();
    ASSERT_EQ(n.size(), 23u);
    // The first eight characters are the group id, a space, the parent id and a space: "g23 g22 ".
    EXPECT_EQ(n[22].substr(0, 8), "g23 g22 ");
}

TEST_F(GroupSystemTest, ChildBeforeParentRollsBack)
{
    // Group 5 names parent 4, which only comes later, so the whole load is refused.
    std::string log = load(structure("5", "4") + structure("4", "0", "root"), false);
    // The message's own line break is written visibly too: the report stays one line.
    EXPECT_NE(log.find("[ERROR] : Unable to load the child node having Group ID 5.\\nEither the Parent catalog node "
                       "with Group ID 4 is not present in the catalog structure or has been defined after the child "
                       "node with Group ID 5."),
              std::string::npos)
        << log;
    // The rollback leaves no node at all, not even the root that came after.
    EXPECT_TRUE(nodes().empty());
}

TEST_F(GroupSystemTest, NoIconAtAllRollsBack)
{
    sql("DELETE FROM ICON");
    // A run stops before its parse then (the database is not seeded); the parse on its own
    // still refuses a group that no icon can be given.
    std::string log = load(structure("1", "0", "root"), false);
    EXPECT_NE(log.find("it is not seeded (the table ICON is empty)"), std::string::npos) << log;
    ResetProcessState();
    auto file = dbs.home / "g.xml";
    // g.xml is still the file written by the load above.
    g_uploadLog.Open((dbs.home / "parse.log").string(), 0, 2);
    EXPECT_FALSE(ParseAndUpload(file.string()));
    g_uploadLog.Close();
    log = TestDatabases::read(dbs.home / "parse.log");
    EXPECT_NE(log.find("[ERROR] : No icon is available in the Table Pellion ICON"), std::string::npos) << log;
    // The refused parse also leaves no node.
    EXPECT_TRUE(nodes().empty());
}
