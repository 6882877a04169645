// Schema validation with the reduced BMEcat 1.2 schema of samples/: the protocol lines of
// the check, what it decides for the validate-only run and for an upload (a file with
// schema errors is not loaded), and the cases where the check itself cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "platform/ado/Connection.h"
#include "platform/xml/SchemaCache.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/SqlHelpers.h"
#include "testing/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// SAMPLES_DIR comes from the build. The schema and the sample catalogs live there.
const std::string kSchema = std::string(SAMPLES_DIR) + "/bmecat_1_2_reduced.xsd";

std::string sampleText()
{
    return TestDatabases::read(std::string(SAMPLES_DIR) + "/bmecat-small.xml");
}

// The text with the first `from` replaced; `line` gets the line it is on.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to, int* line = nullptr)
{
    // Only the first occurrence is replaced; later ones stay as they are.
    size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("not in the sample: " + from);
    text.replace(at, from.size(), to);
    if (line)
        *line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    return text;
}

// Line numbers of the "line:column Error Code (n) : message" lines of a protocol.
std::multiset<int> errorLines(const std::string& protocol)
{
    std::multiset<int> lines;
    // This matches a prefix such as "[ERROR] : 12:7 Error Code (-3) : ", where the code may be
    // negative. Only the line number is kept. A multiset keeps repeated lines and ignores the
    // order of the reports.
    std::regex line(R"(\[ERROR\] : (\d+):(\d+) Error Code \(-?\d+\) : )");
    for (auto it = std::sregex_iterator(protocol.begin(), protocol.end(), line); it != std::sregex_iterator(); ++it)
        lines.insert(std::stoi((*it)[1]));
    return lines;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test starts with English texts, reset process state, new seeded databases and registered
// section handlers. TearDown closes the global protocol and resets the state again.
class ValidationTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        fresh();
        RegisterSectionHandlers();
    }
    void TearDown() override
    {
        g_uploadLog.Close();
        ResetProcessState();
    }

    // New, empty databases (the old ones go).
    void fresh()
    {
        // A failing ASSERT here returns only from fresh(), not from the calling test, which then
        // goes on with the state it has.
        dbs = std::make_unique<TestDatabases>();
        ASSERT_TRUE(dbs->ok);
        ASSERT_TRUE(dbs->seeded);
    }

    // The temporary ofstream is closed at the end of the statement, so the file is complete before
    // any run reads it.
    std::filesystem::path write(const std::string& name, const std::string& text)
    {
        auto p = dbs->home / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // A check sets both validateOnly and validateMarker to 1, and an upload sets both to 0. Log
    // option 2 writes every level, the same as option 1. The protocol file lies in the databases'
    // home directory.
    RunParameters params(const std::filesystem::path& file, bool validateOnly, const std::string& schema = kSchema)
    {
        RunParameters p;
        p.bmecatFile = file.string();
        p.schemaFile = schema;
        p.protocolFile = (dbs->home / "protocol.log").string();
        p.logOption = 2;
        p.validateOnly = validateOnly ? 1 : 0;
        p.validateMarker = validateOnly ? 1 : 0;
        return p;
    }

    // Runs once and gives the protocol.
    std::string run(const RunParameters& p, bool& result)
    {
        // The state is reset before each run, so an upload that follows a check on the same file
        // does not inherit the check's state. The global log is closed so that the protocol is
        // complete when it is read.
        ResetProcessState();
        result = p.validateOnly == 1 ? RunValidation(p) : RunUpload(p);
        g_uploadLog.Close();
        return TestDatabases::read(p.protocolFile);
    }

    // This opens its own connection to the catalog database, so it counts what a run has
    // committed.
    int32_t count(const std::string& table)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs->connectionString("catalog"));
        int32_t n = QueryScalarId("SELECT COUNT(*) FROM " + table, c);
        c->Close();
        return n;
    }

    std::unique_ptr<TestDatabases> dbs;
};

}  // namespace

// The reduced schema has to accept both sample files and hand-built update transactions without a
// single error. Otherwise the tests below could not tell the errors they inject from errors in the
// schema itself.
TEST(ReducedSchema, AcceptsTheSamplesAndEveryTransaction)
{
    auto cache = std::make_shared<platform::xml::SchemaCache>();
    cache->add(BMEcatNamespace, kSchema);
    for (const char* sample : {"bmecat-small.xml", "catalog.xml"}) {
        std::filesystem::path file = std::string(SAMPLES_DIR) + "/" + sample;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        auto errors = cache->validateFile(file);
        EXPECT_TRUE(errors.empty()) << sample << ": " << (errors.empty() ? "" : errors[0].message);
    }
    // This is a minimal header that the transactions below share.
    const std::string head = "<BMECAT version=\"1.2\" xmlns=\"" + std::string(BMEcatNamespace) +
                             "\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>C</CATALOG_ID>"
                             "<CATALOG_VERSION>2</CATALOG_VERSION></CATALOG><BUYER><BUYER_NAME>B</BUYER_NAME></BUYER>"
                             "<SUPPLIER><SUPPLIER_NAME>S</SUPPLIER_NAME></SUPPLIER></HEADER>";
    const std::string price = "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>2.5"
                              "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>";
    const std::string body = "<ARTICLE_DETAILS><DESCRIPTION_SHORT>D</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
                             "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" +
                             price;
    // The databases are used here only for their home directory, where the transaction files are
    // written.
    TestDatabases dbs;
    // One file deletes and updates articles and deletes a group mapping. The other updates only
    // prices.
    const std::string files[] = {
        head + "<T_UPDATE_PRODUCTS prev_version=\"1\"><ARTICLE mode=\"delete\"><SUPPLIER_AID>A</SUPPLIER_AID>"
               "</ARTICLE><ARTICLE mode=\"update\"><SUPPLIER_AID>B</SUPPLIER_AID>" +
            body +
            "</ARTICLE><ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\"><ART_ID>B</ART_ID><CATALOG_GROUP_ID>1"
            "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP></T_UPDATE_PRODUCTS></BMECAT>",
        head + "<T_UPDATE_PRICES prev_version=\"1\"><ARTICLE><SUPPLIER_AID>B</SUPPLIER_AID>" + price +
            "</ARTICLE></T_UPDATE_PRICES></BMECAT>",
    };
    for (const auto& text : files) {
        auto file = dbs.home / "t.xml";
        // The stream is closed at the end of the statement, before validateFile opens the file.
        std::ofstream(file) << text;
        auto errors = cache->validateFile(file);
        EXPECT_TRUE(errors.empty()) << text << "\n" << (errors.empty() ? "" : errors[0].message);
    }
}

// Each case is checked and then uploaded from the same file. New databases are made after each
// case, so the row counts always start from zero.
TEST_F(ValidationTest, CheckDecidesTheRun)
{
    std::string sample = sampleText();
    int priceLine = 0, typeLine = 0, languageLine = 0, nameLine = 0, descriptionLine = 0;
    // The line of each injected error is recorded, so that the reported lines can be compared with
    // where the errors were put.
    std::string threeErrors = replaceFirst(sample, "<PRICE_AMOUNT>4.95<", "<PRICE_AMOUNT>four<", &priceLine);
    threeErrors = replaceFirst(threeErrors, "type=\"leaf\"", "type=\"branch\"", &typeLine);
    threeErrors = replaceFirst(threeErrors, "<LANGUAGE>deu<", "<LANGUAGE>german<", &languageLine);
    int rootLine = 0;
    // With the changed namespace the root element has no matching declaration, so one error is
    // reported, at the root's line.
    std::string wrongNamespace = replaceFirst(sample, "bmecat/1.2/bmecat_new_catalog", "bmecat/2005", &rootLine);
    // These texts pass the schema but are longer than their database columns. They show a check
    // that fails without any schema error.
    std::string wide = replaceFirst(sample, "<CATALOG_NAME>Nordwind Bürobedarf 2026<",
                                    "<CATALOG_NAME>" + std::string(300, 'N') + "<", &nameLine);
    wide = replaceFirst(wide, "<DESCRIPTION_SHORT>Kugelschreiber blau, 10 Stück<",
                        "<DESCRIPTION_SHORT>" + std::string(2100, 'K') + "<", &descriptionLine);

    struct Case {
        const char* name;
        std::string text;
        bool checkPasses;                 // the validate-only run's result
        std::multiset<int> errorAt;       // lines of the reported schema errors
        std::vector<std::string> lines;   // protocol lines of the check
        // NotLoaded means the file is never parsed, so there is no "Elapsed time" line. Commits
        // keeps the rows. RollsBack parses the file, then undoes it.
        enum { NotLoaded, Commits, RollsBack } upload;
    };
    const Case cases[] = {
        {"valid", sample, true, {}, {"[INFO] : The xml file is validated."}, Case::Commits},
        {"three schema errors", threeErrors, false, {languageLine, typeLine, priceLine},
         {"[WARNING] : There were one or more errors in validating XML."}, Case::NotLoaded},
        {"wrong namespace", wrongNamespace, false, {rootLine},
         {"No matching global declaration available for the validation root",
          "[WARNING] : There were one or more errors in validating XML."},
         Case::NotLoaded},
        // Over-long texts are no schema errors, so an upload goes on and finds them again (and
        // rolls back); the check that reported them fails, as the load does. One in an
        // ARTICLE names it.
        {"texts wider than their columns", wide, false, {},
         {"[ERROR] : The string '" + std::string(300, 'N') + "' in the tag <CATALOG_NAME> is greater than the allowed "
                                                             "size. The allowed size for this tag is ",
          "[ERROR] : Article NW-20001 (line ", "in the tag <DESCRIPTION_SHORT> is greater than the allowed size.",
          "[INFO] : The xml file is validated."},
         Case::RollsBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = write("c.xml", c.text);
        // The line naming the schema file appears in both runs.
        const std::string validated = "[INFO] : Validating using the file " + kSchema + ".";

        bool passed = false;
        std::string check = run(params(file, true), passed);
        EXPECT_EQ(passed, c.checkPasses) << check;
        EXPECT_TRUE(has(check, validated)) << check;
        EXPECT_EQ(errorLines(check), c.errorAt) << check;
        for (const auto& line : c.lines)
            EXPECT_TRUE(has(check, line)) << line << "\n" << check;
        EXPECT_TRUE(has(check, "[INFO] : END")) << check;
        // Schema errors do not count as a check that could not run; that message is reserved for
        // the cases in the next test.
        EXPECT_FALSE(has(check, "Cannot validate the xml file.")) << check;
        EXPECT_EQ(count("CATALOG"), 0) << "a check writes nothing";

        bool committed = false;
        std::string upload = run(params(file, false), committed);
        EXPECT_EQ(errorLines(upload), c.errorAt) << upload;
        for (const auto& line : c.lines)
            EXPECT_TRUE(has(upload, line)) << line << "\n" << upload;
        // "Elapsed time" is written only when the file was parsed, so it is missing exactly for
        // the NotLoaded cases.
        EXPECT_EQ(has(upload, "Elapsed time"), c.upload != Case::NotLoaded) << upload;
        EXPECT_TRUE(has(upload, "[INFO] : END")) << upload;
        EXPECT_EQ(committed, c.upload == Case::Commits) << upload;
        EXPECT_EQ(has(upload, "[INFO] : Catalog rollback successful."), c.upload == Case::RollsBack) << upload;
        // Three is the number of PRODUCT rows that a committed load of this sample leaves, as this
        // test expects.
        EXPECT_EQ(count("PRODUCT"), c.upload == Case::Commits ? 3 : 0);
        fresh();
    }
}

// These are three checks that cannot run: a schema of another namespace, a file that is no schema,
// and a malformed file. Both runs fail. The validate-only run still writes END, but the upload
// stops at the failed check.
TEST_F(ValidationTest, ChecksThatCannotRunEndTheRun)
{
    auto sample = write("c.xml", sampleText());
    // This schema declares BMECAT, but in urn:other rather than the BMEcat namespace.
    auto other = write("other.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                    "targetNamespace=\"urn:other\"><xs:element name=\"BMECAT\"/></xs:schema>");
    // The mismatched end tag makes the file not well-formed XML, so the check cannot start.
    auto malformed = write("m.xml", replaceFirst(sampleText(), "</HEADER>", "</HEADR>"));

    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string schema;
        std::string line;
    };
    const Case cases[] = {
        {"schema of another namespace", sample, other.string(),
         "[ERROR] : The target namespace of the schema " + other.string() + " is 'urn:other'"},
        {"schema that is no schema", sample, sample.string(), "[ERROR] : The schema " + sample.string()},
        {"malformed file", malformed, kSchema, "HEADR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = true;
        std::string check = run(params(c.file, true, c.schema), result);
        EXPECT_FALSE(result);
        EXPECT_TRUE(has(check, c.line)) << check;
        EXPECT_TRUE(has(check, "[ERROR] : Cannot validate the xml file.")) << check;
        EXPECT_TRUE(has(check, "[INFO] : END")) << check;

        std::string upload = run(params(c.file, false, c.schema), result);
        EXPECT_FALSE(result);
        EXPECT_TRUE(has(upload, c.line)) << upload;
        EXPECT_TRUE(has(upload, "[ERROR] : Cannot validate the xml file.")) << upload;
        // The run ends at the failed check: no parse, no END.
        EXPECT_FALSE(has(upload, "Elapsed time")) << upload;
        // This looks for "END" in any form, which is stricter than looking for the "[INFO] : END"
        // line.
        EXPECT_FALSE(has(upload, "END")) << upload;
        EXPECT_EQ(count("CATALOG"), 0);
    }
}

// Without a protocol file the messages go to stderr. There a schema error ends the check with
// "Cannot validate the xml file.", and the upload gives the same text with an "Error: " prefix.
// Nothing reaches the catalog database.
TEST_F(ValidationTest, WithoutProtocolTheFirstSchemaErrorStopsTheCheck)
{
    auto file = write("c.xml", replaceFirst(sampleText(), "type=\"leaf\"", "type=\"branch\""));
    RunParameters p = params(file, true);
    // An empty protocolFile means that no protocol file is written.
    p.protocolFile.clear();
    ResetProcessState();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RunValidation(p));
    std::string box = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(box, "Cannot validate the xml file.")) << box;

    p.validateOnly = p.validateMarker = 0;
    ResetProcessState();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RunUpload(p));
    box = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(box, "Error: Cannot validate the xml file.")) << box;
    EXPECT_EQ(count("CATALOG"), 0);
}
