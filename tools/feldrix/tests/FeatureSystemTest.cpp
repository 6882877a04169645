// The feature system: property groups per supplier, shared properties, their links.
#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CBMECatFeatureSystemHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Builds a feature group with id `id`, name "Name <id>", the optional `extra` markup after the
// name, and templates T1 to Tn whose FT_ORDER equals their position.
std::string group(const std::string& id, int templates, const std::string& extra = "")
{
    std::string xml = "<FEATURE_GROUP><FEATURE_GROUP_ID>" + id + "</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>Name " + id +
                      "</FEATURE_GROUP_NAME>" + extra;
    for (int i = 1; i <= templates; ++i)
        xml += "<FEATURE_TEMPLATE>\n<FT_NAME>T" + std::to_string(i) + "</FT_NAME><FT_ORDER>" + std::to_string(i) +
               "</FT_ORDER></FEATURE_TEMPLATE>";
    return xml + "</FEATURE_GROUP>";
}

class FeatureSystemTest : public LoaderTest {
protected:
    // Resets the state and loads a new catalog, always with catalog id F-1 and the same supplier,
    // so later calls meet the groups and properties that earlier ones stored. It expects a commit
    // and returns the protocol.
    std::string load(const std::string& version, const std::string& groups)
    {
        ResetProcessState();
        auto file = dbs.home / "f.xml";
        std::ofstream(file)
            << "<BMECAT version=\"1.2\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>F-1</CATALOG_ID>"
               "<CATALOG_VERSION>"
            << version
            << "</CATALOG_VERSION></CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">315123456</SUPPLIER_ID>"
               "<SUPPLIER_NAME>Nordwind</SUPPLIER_NAME></SUPPLIER></HEADER><T_NEW_CATALOG><FEATURE_SYSTEM>"
            << groups << "</FEATURE_SYSTEM></T_NEW_CATALOG></BMECAT>";
        bool committed = false;
        std::string protocol = upload(file, &committed);
        EXPECT_TRUE(committed);
        return protocol;
    }

    // Joins the columns with single spaces, the form of the expected rows such as "A T1 3 1".
    std::vector<std::string> rows(const std::string& sql) { return LoaderTest::rows(sql, " "); }

    size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        // The search restarts one character after each hit, so overlapping occurrences are counted
        // too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // One row per link from property group to property, with the property's datatype and its
    // sequence in that group.
    const std::string links = "SELECT G.PROPERTYGROUPFEATUREID, P.PROPERTYNAME, P.DATATYPE, L.SEQUENCE FROM "
                              "PROPSBYPROPGROUP L, PROPERTY P, PROPERTYGROUP G WHERE L.PROPERTYID = P.PROPERTYID AND "
                              "L.PROPERTYGROUPID = G.PROPERTYGROUPID ORDER BY G.PROPERTYGROUPFEATUREID, L.SEQUENCE";
};

}  // namespace

TEST_F(FeatureSystemTest, GroupsPropertiesAndLinks)
{
    std::string freeEntry = "<FEATURE_GROUP><FEATURE_GROUP_ID>B</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>Name B"
                            "</FEATURE_GROUP_NAME><FEATURE_TEMPLATE type=\"free_entry\">\n<FT_NAME>Note</FT_NAME>"
                            "<FT_ORDER>1</FT_ORDER></FEATURE_TEMPLATE><FEATURE_TEMPLATE>\n<FT_NAME>T1</FT_NAME>"
                            "<FT_ORDER>2</FT_ORDER></FEATURE_TEMPLATE></FEATURE_GROUP>";
    load("1", group("A", 2) + freeEntry);
    // T1 is linked from both groups as one property: four links, three properties. Each sequence
    // is the template's FT_ORDER, and the free entry template gets a different datatype.
    std::vector<std::string> expected{"A T1 3 1", "A T2 3 2", "B Note 1 1", "B T1 3 2"};
    EXPECT_EQ(rows(links), expected);
    EXPECT_EQ(rows("SELECT PROPERTYNAME FROM PROPERTY WHERE PROPERTYNAME IN ('T1','T2','Note') ORDER BY 1").size(), 3u);
    EXPECT_EQ(g_enumPropertySequences.size(), 2u);  // T1 and T2 take listed values; Note is free entry

    // The same groups again (a new catalog version): everything is found, nothing added.
    std::string log = load("2", group("A", 2));
    EXPECT_EQ(count(log, "[WARNING] : Property Group: Name A already present for supplier: Nordwind."), 1u) << log;
    EXPECT_EQ(count(log, "[WARNING] : PROPERTY T1 already present."), 1u);
    EXPECT_EQ(count(log, "[WARNING] : PROPERTY T2 already mapped to the PropertyGroup."), 1u);
    EXPECT_EQ(rows(links), expected);
}

TEST_F(FeatureSystemTest, TwelveTemplatesWriteTheGroupTwice)
{
    // Twelve templates are written in two batches. The second write finds its own group from the
    // first write, which gives exactly one "already present" warning.
    std::string log = load("1", group("C", 12));
    EXPECT_EQ(count(log, "Property Group: Name C already present"), 1u) << log;
    auto r = rows(links);
    ASSERT_EQ(r.size(), 12u);
    // The last link keeps FT_ORDER 12 as its sequence.
    EXPECT_EQ(r[11], "C T12 3 12");
}
