// Article-to-catalog-group maps: the PRODUCTSBYCATEGORY rows they add and remove, and the
// map errors that roll the upload back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CBMECatArticleToCatalogGroupMapHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Catalog id M-1 is the only part a test alters: MapsLinkTheProductsOfTheirOwnCatalog swaps it for
// M-2 to make a second catalog of the same supplier and version.
const char* Header =
    "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>M-1</CATALOG_ID><CATALOG_VERSION>1.0</CATALOG_VERSION>"
    "<CATALOG_NAME>Maps</CATALOG_NAME></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">315123456</SUPPLIER_ID>"
    "<SUPPLIER_NAME>Nordwind</SUPPLIER_NAME></SUPPLIER></HEADER>";

// `type` is root, node or leaf, and the group name is N followed by the id, so structure("10",
// "1", "node") gives group 10, named N10, under parent 1.
std::string structure(const std::string& id, const std::string& parent, const char* type)
{
    return std::string("<CATALOG_STRUCTURE type=\"") + type + "\">\n<GROUP_ID>" + id + "</GROUP_ID><GROUP_NAME>N" + id +
           "</GROUP_NAME><PARENT_ID>" + parent + "</PARENT_ID></CATALOG_STRUCTURE>";
}

// The short description repeats the article number, and the order unit is always PK, so every
// article carries the fields a new article needs and nothing more.
std::string article(const std::string& aid)
{
    return "<ARTICLE mode=\"new\">\n<SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>" +
           aid + "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT>"
                 "</ARTICLE_ORDER_DETAILS></ARTICLE>";
}

// One map element; `open` is its start tag, so tests choose attributes and white space.
std::string map(const std::string& aid, const std::string& group, const std::string& order = "",
                const std::string& open = "<ARTICLE_TO_CATALOGGROUP_MAP>\n")
{
    // With an empty `order` the order element is left out entirely, so map("A-1", "101") differs
    // from a map whose order is written; the default start tag ends in a newline, so white space
    // comes before ART_ID.
    return open + "<ART_ID>" + aid + "</ART_ID>\n<CATALOG_GROUP_ID>" + group + "</CATALOG_GROUP_ID>" +
           (order.empty() ? "" : "<ARTICLE_TO_CATALOGGROUP_MAP_ORDER>" + order + "</ARTICLE_TO_CATALOGGROUP_MAP_ORDER>") +
           "</ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

// A tree with an inner node 10, leaves 101, 102 and G'3, and the articles, O'Neil.
std::string catalogBody()
{
    // G'3 and O'Neil hold a single quote, so every statement the loader builds from these ids must
    // quote them; NewCatalogLinksArticlesToGroups expects links for both.
    return "<CATALOG_GROUP_SYSTEM>" + structure("1", "0", "root") + structure("10", "1", "node") +
           structure("101", "10", "leaf") + structure("102", "10", "leaf") + structure("G'3", "1", "leaf") +
           "</CATALOG_GROUP_SYSTEM>" + article("A-1") + article("A-2") + article("O'Neil");
}

// Builds each upload from a BMEcat envelope around a body and reads the links back through the
// shared fixture.
class MapTest : public LoaderTest {
protected:
    // Loads a file of `transaction` with `body`; returns the protocol.
    std::string load(const std::string& body, bool expectCommit, const std::string& transaction = "T_NEW_CATALOG",
                     const std::string& header = Header)
    {
        // Resets here as well as in upload(), so a test that loads twice starts its second load
        // from clean process state.
        ResetProcessState();
        auto file = dbs.home / "m.xml";
        // Any transaction other than T_NEW_CATALOG gets prev_version="1", so T_UPDATE_PRODUCTS
        // updates the catalog an earlier load in the same test put in place.
        std::ofstream(file) << "<BMECAT version=\"1.2\">" << header << "<" << transaction
                            << (transaction == "T_NEW_CATALOG" ? "" : " prev_version=\"1\"") << ">" << body << "</"
                            << transaction << "></BMECAT>";
        bool committed = false;
        std::string protocol = upload(file, &committed);
        // Every caller states whether it expects a commit, so a rollback that still writes a
        // plausible protocol fails the test.
        EXPECT_EQ(committed, expectCommit);
        return protocol;
    }

    // "PARTNUMBER|GROUPID|SEQUENCE" of every link.
    std::vector<std::string> links()
    {
        // Sorted by part number and then group id, so the result can be compared with a fixed
        // vector; a NULL sequence would come back as an empty text.
        return rows(
            "SELECT P.PARTNUMBER, N.GROUPID, L.SEQUENCE FROM PRODUCTSBYCATEGORY L JOIN PRODUCT P ON P.PRODUCTID = "
            "L.PRODUCTID JOIN CATALOGNODE N ON N.CATEGORYID = L.CATEGORYID ORDER BY 1, 2");
    }
};

}  // namespace

// Maps without an order take the next counter value, while an explicit order is used as given and
// leaves the counter alone. " +0" counts as no order, modes match in any case, update writes
// nothing and a delete without a link is no error. Traced: A-1/101=1, A-2/101=7, A-1/102=2,
// O'Neil/G'3=3, A-2/G'3=4 and then removed, O'Neil/101=5.
TEST_F(MapTest, NewCatalogLinksArticlesToGroups)
{
    std::string log = load(
        catalogBody() +
            map("A-1", "101") +                                   // counter: 1
            map("A-2", "101", "7") +                              // its own order, counter unchanged
            map("A-1", "102", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"new\">\n") +  // counter: 2
            map("O'Neil", "G'3", " +0") +                         // order 0 counts as none: 3
            map("A-1", "101", "9", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"New\">\n") +  // already linked: kept at 1
            map("A-2", "102", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"update\">\n") +  // writes nothing
            map("A-2", "G'3") +                                   // counter: 4 ...
            map("A-2", "G'3", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"DELETE\">") +  // ... removed again
            map("A-1", "G'3", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\">\n") +  // no link: no error
            map("O'Neil", "101", "", "<ARTICLE_TO_CATALOGGROUP_MAP type=\"x\">\n"),  // no mode: new, counter 5
        true);
    // Not even the delete of the missing A-1/G'3 link or the repeated A-1/101 link may produce an
    // error line.
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(links(), (std::vector<std::string>{"A-1|101|1", "A-1|102|2", "A-2|101|7", "O'Neil|101|5",
                                                 "O'Neil|G'3|3"}));
}

TEST_F(MapTest, UpdateOfALoadedCatalogMovesLinks)
{
    // The first run leaves A-1|101|1 and A-2|101|2.
    load(catalogBody() + map("A-1", "101") + map("A-2", "101"), true);
    // Deletes A-1/101, adds A-1/102 with its own order 4, and A-2/G'3 without an order, which gets
    // 1; A-2|101|2 from the first run stays unchanged.
    std::string log = load(map("A-1", "101", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\">\n") +
                               map("A-1", "102", "4", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"new\">\n") + map("A-2", "G'3"),
                           true, "T_UPDATE_PRODUCTS");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    // The counter starts again with the run.
    EXPECT_EQ(links(), (std::vector<std::string>{"A-1|102|4", "A-2|101|2", "A-2|G'3|1"}));
}

// Article A-1 and group 101 exist in both catalogs. Joining through CATALOG shows each link's
// product and node belong to the same catalog, with no M-1 product linked to an M-2 node.
TEST_F(MapTest, MapsLinkTheProductsOfTheirOwnCatalog)
{
    // Two catalogs of one supplier with the same version and the same article numbers.
    load(catalogBody() + map("A-1", "101"), true);
    std::string second = Header;
    // Replaces the three characters of M-1 in the header copy; the file-level Header stays as it
    // was.
    second.replace(second.find("M-1"), 3, "M-2");
    std::string log = load(catalogBody() + map("A-1", "101"), true, "T_NEW_CATALOG", second);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(rows("SELECT P.SUPPLIERCATALOGID, K.SUPPLIERCATALOGID FROM PRODUCTSBYCATEGORY L JOIN PRODUCT P ON "
                   "P.PRODUCTID = L.PRODUCTID JOIN CATALOGNODE N ON N.CATEGORYID = L.CATEGORYID JOIN CATALOG K ON "
                   "K.CATALOGID = N.CATALOGID ORDER BY 1"),
              (std::vector<std::string>{"M-1|M-1", "M-2|M-2"}));
}

TEST_F(MapTest, ALinkTheDatabaseWillNotDeleteRollsTheUploadBack)
{
    load(catalogBody() + map("A-1", "101"), true);
    // The trigger is installed with the sqlite3 command-line tool, outside the loader, so every
    // DELETE on PRODUCTSBYCATEGORY aborts with "kept".
    std::string trigger = "sqlite3 '" + dbs.file("catalog").string() +
                          "' 'CREATE TRIGGER KEEP_LINKS BEFORE DELETE ON PRODUCTSBYCATEGORY BEGIN "
                          "SELECT RAISE(ABORT, \"kept\"); END'";
    // Stops the test if the shell command fails, since without the trigger the delete would
    // succeed and the checks below would prove nothing.
    ASSERT_EQ(std::system(trigger.c_str()), 0);
    std::string log = load(map("A-1", "101", "", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\">\n"), false,
                           "T_UPDATE_PRODUCTS");
    EXPECT_NE(log.find("Delete failed for PRODUCTSBYCATEGORY for product ID"), std::string::npos) << log;
    // The link from the first load survives the rollback with its sequence of 1.
    EXPECT_EQ(links(), std::vector<std::string>{"A-1|101|1"});
}

// Each bad map sits between a good map before it and one after it; the whole upload must roll
// back, so neither A-1/101 nor O'Neil/102 may remain.
TEST_F(MapTest, MapErrorsRollTheUploadBack)
{
    struct Case {
        std::string map;
        std::string message;
    };
    // Covers an unknown article, an unknown group, inner node 10, an order of -3 that the test
    // expects to reach the insert, and a 300-character article number over the allowed size.
    const Case cases[] = {
        {map("NOPE", "101"), "Inserting ProductsByCategory failed for partnumber NOPE. ProductID not found."},
        {map("A-2", "X'9"), "and catagoryID X'9. Group ID not available."},
        // An inner node has no category to link to.
        {map("A-2", "10"), "and catagoryID 10. Group ID not available."},
        {map("A-2", "102", "-3"), "Insert failed for PRODUCTSBYCATEGORY for product ID ="},
        {map(std::string(300, 'L'), "101"), "is greater than the allowed size"},
    };
    for (const auto& c : cases) {
        std::string log = load(catalogBody() + map("A-1", "101") + c.map + map("O'Neil", "102"), false);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("Catalog rollback successful."), std::string::npos) << log;
        // Earlier cases rolled back as well, so the table stays empty from one iteration to the
        // next.
        EXPECT_TRUE(links().empty()) << c.map;
    }
}

// Checks the handler alone, without a database, feeding it elements as the parser would.
TEST(MapHandler, ModesFromTheElementAttributes)
{
    using H = CBMECatArticleToCatalogGroupMapHandler;
    struct Case {
        AttributeMap attributes;
        int32_t before;
        int32_t expected;
    };
    // Empty attributes reset the mode to none even after a delete. A mode value matches in any
    // case. An unknown mode value, or attributes without mode, keep the mode that was set before.
    const Case cases[] = {
        {{}, H::modeDelete, H::modeNone},
        {{{"mode", "new"}}, H::modeNone, H::modeNew},
        {{{"mode", "UPDATE"}}, H::modeNone, H::modeUpdate},
        {{{"mode", "Delete"}}, H::modeNone, H::modeDelete},
        {{{"mode", "odd"}}, H::modeDelete, H::modeDelete},
        {{{"type", "x"}}, H::modeUpdate, H::modeUpdate},
    };
    for (const auto& c : cases) {
        H h(20, 20);
        // The earlier mode is set by an element of its own, carrying delete or update; modeNone
        // needs no earlier element.
        if (c.before != H::modeNone)
            h.CollectElement("ARTICLE_TO_CATALOGGROUP_MAP", "",
                             {{"mode", c.before == H::modeDelete ? "delete" : "update"}});
        h.CollectElement("ARTICLE_TO_CATALOGGROUP_MAP", "", c.attributes);
        EXPECT_EQ(h.GetMode(), c.expected);
    }
    // The first child carries the attributes of a start tag without text of its own.
    H h(20, 20);
    // The mode arrives with the first child's text, and article text collected across calls is
    // joined: "A-" then "1" gives A-1.
    h.CollectElement("ART_ID", "A-", {{"mode", "delete"}});
    h.CollectElement("ART_ID", "1", {});
    // Leading spaces are skipped and the trailing x is ignored, so "  -12x" gives the order -12.
    h.CollectElement("ARTICLE_TO_CATALOGGROUP_MAP_ORDER", "  -12x", {});
    EXPECT_EQ(h.GetMode(), H::modeDelete);
    EXPECT_EQ(h.GetArticleId(), "A-1");
    EXPECT_EQ(h.GetOrder(), -12);
    // An element without a name is refused with this code.
    EXPECT_EQ(h.CollectElement("", "x", {}), static_cast<int32_t>(0x80070057));
    // Clears the collected article number and order, but the mode of the last start tag stays.
    h.ResetCollected();
    EXPECT_EQ(h.GetMode(), H::modeDelete);
    EXPECT_EQ(h.GetArticleId(), "");
    EXPECT_EQ(h.GetOrder(), 0);
}

// Runs the full sample catalog with the same parameters upload() sets, reading the protocol back
// itself.
TEST_F(MapTest, SampleCatalogLoadsCleanly)
{
    ResetProcessState();
    RunParameters p;
    p.bmecatFile = std::string(SAMPLES_DIR) + "/catalog.xml";
    p.protocolFile = (dbs.home / "p.log").string();
    p.logOption = 2;
    p.validateOnly = 0;
    EXPECT_TRUE(RunUpload(p));
    g_uploadLog.Close();
    std::string log = TestDatabases::read(dbs.home / "p.log");
    EXPECT_NE(log.find("Catalog commit successful."), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    // The only warnings: no schema was given, and articles whose gross or customer price
    // replaces the list price of the same tier.
    std::istringstream lines(log);
    // Every warning line must be one of the two expected kinds; any other warning fails the test
    // with the line shown.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[WARNING]") != std::string::npos) {
            EXPECT_TRUE(line.find("No Valid XSD file") != std::string::npos ||
                        line.find("the later one in the file") != std::string::npos)
                << line;
        }
    }
    auto all = links();
    // The sample holds exactly 36 article-to-group links.
    EXPECT_EQ(all.size(), 36u);
    auto has = [&](const std::string& row) { return std::find(all.begin(), all.end(), row) != all.end(); };
    // Ordered within their leaf, one article in two groups, inner nodes hold no articles.
    for (const char* row : {"NW-11001|110|1", "NW-11005|110|5", "NW-12003|120|3", "NW-12003|230|9", "NW-41102|4110|2"})
        EXPECT_TRUE(has(row)) << row;
    // Matching "|10|" with separators on both sides finds only group id 10 itself, not ids such as
    // 110 or 4110.
    for (const auto& row : all)
        EXPECT_EQ(row.find("|10|"), std::string::npos) << row;
}
