// Whole runs over real SQLite databases: a catalog that commits, files that roll back and
// leave the database as it was, and the program's exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>

#include "platform/ado/Connection.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/SqlHelpers.h"
#include "tools/feldrix/tests/StubHandlers.h"
#include "testing/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// A header handler that writes one icon row named after the catalog id, or refuses.
class IconHeaderHandler : public CBMECatElementHandler {
public:
    // Even a refused run or one with a data error still writes its icon row, so only the rollback
    // can remove it.
    int32_t WriteToDatabase(ConnectionRef catalog, ConnectionRef) override
    {
        if (m_catalogId == "REFUSE")
            g_bCommitAllowed = false;
        if (m_catalogId == "BAD DATA")
            g_bUploadError = true;
        GetIconId(m_catalogId + ".gif", catalog);
        return S_OK;
    }
    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap) override
    {
        // Text is appended, so a catalog id delivered in several pieces is joined.
        if (element == "CATALOG_ID")
            m_catalogId += text;
        return S_OK;
    }

private:
    std::string m_catalogId;
};

class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        ASSERT_TRUE(dbs.ok);
        ASSERT_TRUE(dbs.seeded);
        // Every run uses the icon handler for the header, whose icon row shows whether the header
        // reached the database.
        g_handlerRegistry.SetFactory(kindHeader,
                                     [](const std::vector<int32_t>&) { return std::make_unique<IconHeaderHandler>(); });
        protocol = dbs.home / "protocol.log";
    }
    void TearDown() override
    {
        g_uploadLog.Close();
        // Clears the factory of every kind from feature systems to maps, so no test's handlers
        // reach a later test.
        for (int k = kindFeatureSystem; k <= kindArticleToCatalogGroupMap; ++k)
            g_handlerRegistry.SetFactory(k, nullptr);
        ResetProcessState();
    }

    std::filesystem::path write(const std::string& name, const std::string& xml)
    {
        auto p = dbs.home / name;
        std::ofstream(p) << xml;
        return p;
    }

    RunParameters params(const std::filesystem::path& file)
    {
        RunParameters p;
        p.bmecatFile = file.string();
        p.protocolFile = protocol.string();
        p.logOption = 2;
        p.validateOnly = 0;
        return p;
    }

    int32_t icons(const std::string& name)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        // Counts the icon rows with exactly this file name.
        int32_t n = QueryScalarId("SELECT COUNT(*) FROM ICON WHERE ICONFILENAME=" + SqlText(name), c);
        c->Close();
        return n;
    }

    std::string log()
    {
        // Closes the protocol before reading it, as upload() does.
        g_uploadLog.Close();
        return TestDatabases::read(protocol);
    }

    TestDatabases dbs;
    std::filesystem::path protocol;
};

// `rest` closes the file; passing something else, such as an unclosed ARTICLE, makes the file
// malformed.
std::string catalog(const std::string& id, const std::string& rest = "</BMECAT>")
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE BMECAT SYSTEM \"bmecat_new_catalog.dtd\">\n"
           "<BMECAT version=\"1.2\"><HEADER><CATALOG><CATALOG_ID>" +
           id + "</CATALOG_ID></CATALOG></HEADER><T_NEW_CATALOG></T_NEW_CATALOG>" + rest;
}

}  // namespace

TEST_F(RunTest, SampleCatalogCommits)
{
    // The sample names a DTD that does not exist; it is not needed and not looked for.
    EXPECT_TRUE(RunUpload(params(std::string(SAMPLES_DIR) + "/bmecat-small.xml")));
    EXPECT_EQ(icons("NW-OFFICE.gif"), 1);
    std::string text = log();
    for (const char* line : {"[INFO] : STARTED", "[INFO] : BMECat upload file : ",
                             "[WARNING] : No Valid XSD file is given, skipping file validation.",
                             "[INFO] : Catalog commit successful.", "[INFO] : END"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Elapsed time is written with exactly three decimals.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Elapsed time : \d+\.\d{3} seconds\.)")));
}

// Covers a parse error, a handler that forbids the commit and one that flags a data error; each
// must roll back and leave the database file byte for byte as it was.
TEST_F(RunTest, FailedRunsLeaveTheDatabaseAsItWas)
{
    struct Case {
        const char* name;
        std::string xml;
        const char* expected;
    };
    const Case cases[] = {
        {"malformed", catalog("BROKEN", "<ARTICLE></BMECAT>"), "[INFO] : Catalog rollback successful."},
        {"refused", catalog("REFUSE"), "[INFO] : Catalog rollback successful."},
        {"data error", catalog("BAD DATA"), "[INFO] : Catalog rollback successful."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessState();
        // Each case starts from reset process state with the icon header handler registered
        // afresh.
        g_handlerRegistry.SetFactory(
            kindHeader, [](const std::vector<int32_t>&) { return std::make_unique<IconHeaderHandler>(); });
        std::string before = TestDatabases::read(dbs.file("catalog"));
        EXPECT_FALSE(RunUpload(params(write("c.xml", c.xml))));
        std::string text = log();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(text.find("commit successful"), std::string::npos);
        EXPECT_EQ(icons("BROKEN.gif") + icons("REFUSE.gif") + icons("BAD DATA.gif"), 0);
        EXPECT_TRUE(TestDatabases::read(dbs.file("catalog")) == before) << "the catalog database file changed";
    }
}

TEST_F(RunTest, ParseErrorIsWrittenWithItsPlace)
{
    EXPECT_FALSE(RunUpload(params(write("c.xml", catalog("X", "<ARTICLE>")))));
    std::string text = log();
    // The parse error line carries the place as two numbers separated by a colon, followed by an
    // error code.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\[ERROR\] : \d+:\d+ Error Code \(-?\d+\) : )"))) << text;
}

TEST_F(RunTest, EntitiesStayInsideTheFile)
{
    // An external entity is never read and a network DTD is never fetched.
    auto secret = write("secret.txt", "SECRET");
    // The DOCTYPE names a network DTD on port 9 of the local host and an external entity pointing
    // at the secret file.
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE BMECAT SYSTEM \"http://127.0.0.1:9/bmecat.dtd\" "
                      "[<!ENTITY s SYSTEM \"file://" +
                      secret.string() + "\">]><BMECAT><HEADER><CATALOG><CATALOG_ID>A&s;</CATALOG_ID></CATALOG>"
                                        "</HEADER><T_NEW_CATALOG/></BMECAT>";
    RunUpload(params(write("c.xml", xml)));
    // Had the entity been expanded, the catalog id would read ASECRET and an icon row of that name
    // would exist.
    EXPECT_EQ(icons("ASECRET.gif"), 0);
}

namespace {

// Output is discarded; a run ended by a signal gives -1.
int runProgram(const std::string& args)
{
    // Without a display: a start without arguments would otherwise open the dialog.
    int status = std::system(
        ("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FELDRIX_BIN) + " " + args + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Program, ExitStatus)
{
    TestDatabases dbs;
    ASSERT_TRUE(dbs.ok);
    auto dir = dbs.home;
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    std::ofstream(dir / "bad.xml") << "<BMECAT><HEADER></BMECAT>";
    // Status 2 marks a command line that cannot run, 0 a passed validation, and 1 a failed run.
    EXPECT_EQ(runProgram(""), 2);
    EXPECT_EQ(runProgram("/f " + (dir / "missing.xml").string()), 2);
    EXPECT_EQ(runProgram("/l " + (dir / "p.log").string()), 2);
    EXPECT_EQ(runProgram("/f " + sample + " /v"), 0);
    // Switches match in any case, so /F and /V work; a broken file fails validation and the
    // protocol still ends with END.
    EXPECT_EQ(runProgram("/F " + (dir / "bad.xml").string() + " /V /l " + (dir / "v.log").string()), 1);
    std::string v = TestDatabases::read(dir / "v.log");
    EXPECT_NE(v.find("[ERROR] : Cannot validate the xml file."), std::string::npos) << v;
    EXPECT_NE(v.find("[INFO] : END"), std::string::npos);
    // A schema that is missing ends the run before anything is loaded, without END.
    EXPECT_EQ(runProgram("/f " + sample + " /x " + (dir / "none.xsd").string() + " /l " + (dir / "x.log").string()),
              1);
    std::string x = TestDatabases::read(dir / "x.log");
    EXPECT_NE(x.find("none.xsd file not found."), std::string::npos) << x;
    EXPECT_EQ(x.find("END"), std::string::npos);
}

TEST_F(RunTest, ValidationAgainstASchemaReportsEachError)
{
    // The schema allows only a BMECAT element with one HEADER of text, in the BMEcat namespace.
    auto xsd = write("b.xsd",
                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" +
                         std::string(BMEcatNamespace) + "\" elementFormDefault=\"qualified\">"
                         "<xs:element name=\"BMECAT\"><xs:complexType><xs:sequence>"
                         "<xs:element name=\"HEADER\" type=\"xs:string\"/></xs:sequence></xs:complexType>"
                         "</xs:element></xs:schema>");
    auto ok = write("ok.xml", "<BMECAT xmlns=\"" + std::string(BMEcatNamespace) + "\"><HEADER>x</HEADER></BMECAT>");
    auto bad = write("bad.xml", "<BMECAT xmlns=\"" + std::string(BMEcatNamespace) + "\"><FOO/></BMECAT>");
    RunParameters p = params(ok);
    p.schemaFile = xsd.string();
    p.validateOnly = 1;
    p.validateMarker = 1;
    EXPECT_TRUE(RunValidation(p));
    std::string text = log();
    EXPECT_NE(text.find("[INFO] : Validating using the file " + xsd.string() + "."), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] : The xml file is validated."), std::string::npos) << text;

    // Reset between the two runs, so the second protocol does not carry state from the first.
    ResetProcessState();
    p.bmecatFile = bad.string();
    EXPECT_FALSE(RunValidation(p));
    text = log();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\[ERROR\] : 1:\d+ Error Code \(-?\d+\) : .*FOO)"))) << text;
    EXPECT_NE(text.find("[WARNING] : There were one or more errors in validating XML."), std::string::npos);
    EXPECT_NE(text.find("[INFO] : END"), std::string::npos);
}
