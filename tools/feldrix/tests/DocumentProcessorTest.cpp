// The document processor over the real SAX reader, with recording section handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xml/SaxReader.h"
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/tests/StubHandlers.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Each test starts with English messages, a reset process state, recording section handlers and a
// protocol file p.log in its own temporary directory. The reset comes before the recording
// handlers are installed.
class DocumentProcessorTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        installRecordingHandlers();
        // The directory name carries the process id, so test processes running side by side write
        // to different directories.
        dir = std::filesystem::temp_directory_path() / ("feldrix-doc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        g_uploadLog.Open((dir / "p.log").string(), 0, 2);
    }
    void TearDown() override
    {
        // The protocol is closed before the directory holding it is removed.
        g_uploadLog.Close();
        ResetProcessState();
        std::filesystem::remove_all(dir);
    }

    // A fresh reader and handler pair is made for every call. Anything the handlers throw, such as
    // HandlerStop, leaves this method and reaches the test.
    void parse(const std::string& xml)
    {
        platform::xml::SaxReader reader;
        BMEcatContentHandler content;
        BMEcatErrorHandler errors;
        reader.setContentHandler(&content);
        reader.setErrorHandler(&errors);
        reader.parse(xml);
    }

    // Opens the log anew on each call and returns everything written to it so far.
    std::string protocol()
    {
        std::ifstream in(dir / "p.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Counts whole entries that equal `s` exactly; an entry that only contains `s` is not counted.
    size_t count(const std::vector<std::string>& v, const std::string& s)
    {
        return static_cast<size_t>(std::count(v.begin(), v.end(), s));
    }

    std::filesystem::path dir;
};

// Builds one catalog group system of `n` leaf structures with GROUP_IDs 1 to n. For example, n =
// 25 gives 25 CATALOG_STRUCTURE elements in a single T_NEW_CATALOG.
std::string structures(int n)
{
    std::string xml = "<BMECAT><T_NEW_CATALOG><CATALOG_GROUP_SYSTEM>";
    for (int i = 1; i <= n; ++i)
        xml += "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>" + std::to_string(i) + "</GROUP_ID></CATALOG_STRUCTURE>";
    return xml + "</CATALOG_GROUP_SYSTEM></T_NEW_CATALOG></BMECAT>";
}

}  // namespace

TEST_F(DocumentProcessorTest, CatalogStructuresAreWrittenInBatchesOfTen)
{
    parse(structures(25));
    // Writes after the 10th and 20th structure, the last five at the end of the system;
    // each filled handler collected its start tag (with the type) and its GROUP_ID text.
    EXPECT_EQ(count(journal().writes, "STRUCT 2"), 25u);
    // Every write entry is "STRUCT 2": one entry for each written handler, which collected two
    // items (its start tag and its GROUP_ID).
    EXPECT_EQ(journal().writes.size(), 25u);
    // A start tag's entry has empty text followed by its attributes.
    EXPECT_EQ(journal().collected[0], "STRUCT CATALOG_STRUCTURE= @type=leaf");
    EXPECT_EQ(journal().collected[1], "STRUCT GROUP_ID=1");
    EXPECT_EQ(journal().widths.size(), 10u);  // one batch of ten handlers, reused
}

TEST_F(DocumentProcessorTest, FeatureGroupsWriteEveryTenthTemplate)
{
    std::string xml = "<BMECAT><T_NEW_CATALOG><FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>G</FEATURE_GROUP_ID>";
    for (int i = 1; i <= 13; ++i)
        xml += "<FEATURE_TEMPLATE><FT_NAME>F" + std::to_string(i) + "</FT_NAME></FEATURE_TEMPLATE>";
    xml += "</FEATURE_GROUP></FEATURE_SYSTEM></T_NEW_CATALOG></BMECAT>";
    parse(xml);
    ASSERT_EQ(journal().writes.size(), 2u);
    // Each template gives its start tag (its type) and its name.
    EXPECT_EQ(journal().writes[0], "FEATURES 21");  // the group id and templates 1 to 10
    EXPECT_EQ(journal().writes[1], "FEATURES 6");   // templates 11 to 13
    // Each name appears exactly once, so no template is collected twice across the two writes.
    EXPECT_EQ(count(journal().collected, "FEATURES FT_NAME=F11 #2/0"), 1u);
    EXPECT_EQ(count(journal().collected, "FEATURES FT_NAME=F10 #2/9"), 1u);
}

TEST_F(DocumentProcessorTest, SampleCatalogReachesEveryHandler)
{
    // The sample file comes from SAMPLES_DIR, a path the build supplies.
    std::ifstream in(std::string(SAMPLES_DIR) + "/bmecat-small.xml");
    std::stringstream s;
    s << in.rdbuf();
    parse(s.str());
    auto& c = journal().collected;
    EXPECT_EQ(count(c, "HEADER CATALOG_ID=NW-OFFICE"), 1u);
    EXPECT_EQ(count(c, "HEADER SUPPLIER_ID=315123456 @type=duns"), 1u);
    EXPECT_EQ(count(c, "HEADER CATALOG_NAME=Nordwind Bürobedarf 2026"), 1u);
    // User-defined extensions arrive as one markup text without layout.
    EXPECT_EQ(count(c, "STRUCT USER_DEFINED_EXTENSIONS=<UDX.NW.HIGHLIGHT>true</UDX.NW.HIGHLIGHT>"), 1u);
    EXPECT_EQ(count(c, "ARTICLE USER_DEFINED_EXTENSIONS=<UDX.NW.ECOLABEL>Blauer Engel</UDX.NW.ECOLABEL>"), 1u);
    // The article's mode travels with the text that follows its start tag.
    EXPECT_EQ(count(c, "ARTICLE ARTICLE= @mode=new"), 3u);
    EXPECT_EQ(count(c, "ARTICLE ARTICLE_FEATURES=BMECATSTARTTAG"), 2u);
    EXPECT_EQ(count(c, "ARTICLE FEATURE=BMECatEndFeatures"), 3u);
    EXPECT_EQ(count(c, "ARTICLE ARTICLE_PRICE=BMECATSTARTTAG @price_type=net_list"), 4u);
    // End markers carry the attributes of the element started last.
    EXPECT_EQ(count(c, "ARTICLE ARTICLE_PRICE=bmeEndArticlePrice"), 4u);
    EXPECT_EQ(count(c, "ARTICLE ARTICLE_REFERENCE=bmeEndArticleReference"), 1u);
    EXPECT_EQ(count(c, "MAP CATALOG_GROUP_ID=101"), 2u);
    auto& w = journal().writes;
    // rfind with position 0 is a prefix test, so this checks that the header is written first.
    EXPECT_EQ(w.front().rfind("HEADER ", 0), 0u);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](auto& x) { return x.rfind("ARTICLE ", 0) == 0; }), 3);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](auto& x) { return x.rfind("MAP ", 0) == 0; }), 3);
    EXPECT_EQ(std::count_if(w.begin(), w.end(), [](auto& x) { return x.rfind("STRUCT ", 0) == 0; }), 4);
    // A new catalog sets transaction type 1; the product update below sets 2.
    EXPECT_EQ(g_nTransactionType, 1);
    // Widths follow the registry's key order; keys the map lacks read 0 and are added.
    EXPECT_EQ(journal().widths.front().size(), 7u);
    EXPECT_EQ(g_columnWidths.count("CATALOG.CATALOGNAME"), 1u);
}

TEST_F(DocumentProcessorTest, NewCatalogForAnExistingCatalogStopsTheParse)
{
    // The catalog is marked as already uploaded before parsing, so T_NEW_CATALOG must be refused.
    g_bCatalogExists = true;
    EXPECT_THROW(parse("<BMECAT><T_NEW_CATALOG><ARTICLE/></T_NEW_CATALOG></BMECAT>"), HandlerStop);
    EXPECT_NE(protocol().find("[ERROR] : T_NEW_CATALOG is illegal. Catalog already uploaded."), std::string::npos);

    // The commit flag is cleared first so the check below shows that the update parse set it
    // again, on the same existing catalog.
    g_bCommitAllowed = false;
    parse("<BMECAT><T_UPDATE_PRODUCTS/></BMECAT>");
    EXPECT_TRUE(g_bCommitAllowed);
    EXPECT_EQ(g_nTransactionType, 2);
}

TEST_F(DocumentProcessorTest, ValidateModeMeasuresTexts)
{
    g_bValidateMode = true;
    g_columnWidths["CATALOG.CATALOGNAME"] = 5;
    g_columnWidths["CATALOG.VERSION"] = 3;
    // The catalog name is padded with spaces, but the protocol quotes it without them. That
    // 10-character text exceeds the width of 5.
    parse("<BMECAT><HEADER><CATALOG><CATALOG_NAME> Bürobedarf </CATALOG_NAME><CATALOG_VERSION>1.0</CATALOG_VERSION>"
          "<LANGUAGE>deu</LANGUAGE></CATALOG></HEADER></BMECAT>");
    std::string p = protocol();
    EXPECT_NE(p.find("The string 'Bürobedarf' in the tag <CATALOG_NAME> is greater than the allowed size. "
                     "The allowed size for this tag is 5."),
              std::string::npos);
    // "1.0" has exactly the allowed 3 characters, so a text equal to its width is not reported.
    EXPECT_EQ(p.find("<CATALOG_VERSION>"), std::string::npos);
    // A width the map lacks reads 0.
    EXPECT_NE(p.find("The string 'deu' in the tag <LANGUAGE>"), std::string::npos);
    // Validate mode only measures texts; no handler collects anything.
    EXPECT_TRUE(journal().collected.empty());
}

TEST_F(DocumentProcessorTest, AFailingWriteStopsTheParse)
{
    // A header handler whose database write always throws.
    struct Failing : CBMECatElementHandler {
        int32_t WriteToDatabase(ConnectionRef, ConnectionRef) override
        {
            throw platform::Error(-1, "test", "cannot write");
        }
    };
    // Replaces the header handler factory, so the header section gets the Failing handler.
    g_handlerRegistry.SetFactory(kindHeader, [](const std::vector<int32_t>&) { return std::make_unique<Failing>(); });
    try {
        parse("<BMECAT><HEADER><CATALOG/></HEADER><T_NEW_CATALOG><ARTICLE/></T_NEW_CATALOG></BMECAT>");
        FAIL() << "the parse went on";
    } catch (const HandlerStop& e) {
        // The thrown platform::Error arrives as a HandlerStop carrying E_FAIL, not the error's own
        // -1.
        EXPECT_EQ(e.number(), E_FAIL);
    }
    EXPECT_TRUE(journal().writes.empty());
}

// This test runs without the fixture, so it resets the state itself at its start and end.
TEST(HandlerRegistry, KindsAndReleases)
{
    ResetProcessState();
    installRecordingHandlers();
    auto& r = g_handlerRegistry;
    // Kind 9 is unknown: creation fails and the current kind stays kindNone.
    EXPECT_EQ(r.CreateHandler(9), E_FAIL);
    EXPECT_EQ(r.GetHandlerKind(), kindNone);
    EXPECT_EQ(r.GetHeaderHandler(), nullptr);
    ASSERT_EQ(r.CreateHandler(kindHeader), S_OK);
    ASSERT_EQ(r.CreateHandler(kindArticle), S_OK);
    EXPECT_NE(r.GetArticleHandler(), nullptr);
    EXPECT_EQ(r.GetMapHandler(), nullptr);
    r.ReleaseHandlers(kindHeader);
    r.ReleaseHandlers(kindArticle);
    EXPECT_NE(r.GetHeaderHandler(), nullptr);  // the header stays for later sections
    EXPECT_EQ(r.GetArticleHandler(), nullptr);
    // With null connections and only the header left, flushing succeeds without recording a write.
    EXPECT_EQ(r.FlushHandlers(nullptr, nullptr), S_OK);  // no article handler: nothing written
    EXPECT_TRUE(journal().writes.empty());
    ResetProcessState();
}
