// The bounds a document keeps before it is parsed, and the document types an import
// accepts: each hostile document is refused (quickly) and leaves no tree behind.
#include "platform/xml/DocumentBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/SaxReader.h"
#include "platform/xml/tests/TempDir.h"

using namespace platform;
using namespace platform::xml;
using platform::xml::test::TempDir;

namespace {

std::string attributes(size_t n, const std::string& quote = "'")
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += " a" + std::to_string(i) + "=" + quote + "v" + quote;
    return text;
}

// The document in UTF-16, little or big endian, with a byte order mark.
std::string utf16(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST(DocumentBounds, CountsTheAttributesOfEachStartTag)
{
    const size_t limit = kMaxAttributesPerElement;
    struct Case {
        const char* what;
        std::string document;
        bool refused;
    } cases[] = {
        {"at the limit", "<r" + attributes(limit) + "/>", false},
        {"one over", "<r" + attributes(limit + 1) + "/>", true},
        {"double quotes", "<r" + attributes(limit + 1, "\"") + "></r>", true},
        {"the limit on each of two elements", "<r" + attributes(limit) + "><c" + attributes(limit) + "/></r>", false},
        {"equals signs in values", "<r a='" + std::string(5000, '=') + "'/>", false},
        {"equals signs in text", "<r>" + std::string(5000, '=') + "</r>", false},
        {"in a comment", "<r><!--<x" + attributes(limit + 1) + "/>--></r>", false},
        {"in CDATA", "<r><![CDATA[<x" + attributes(limit + 1) + "/>]]></r>", false},
        {"in an instruction", "<?pi <x" + attributes(limit + 1) + "/>?><r/>", false},
        {"in an internal subset", "<!DOCTYPE r [<!ENTITY e '<x" + attributes(limit + 1, "\"") + "/>'>]><r/>", false},
        {"after an internal subset", "<!DOCTYPE r [<!-- ] > -->]><r" + attributes(limit + 1) + "/>", true},
        {"UTF-16 little endian", utf16("<r" + attributes(limit + 1) + "/>", false), true},
        {"UTF-16 big endian", utf16("<r" + attributes(limit + 1) + "/>", true), true},
        {"hundreds of thousands", "<r" + attributes(200000) + "/>", true},
    };
    for (const auto& c : cases) {
        auto refusal = exceedsBounds(c.document);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.what;
        // Fed in pieces of any size, the answer is the same.
        AttributeCounter counter;
        bool within = true;
        for (size_t at = 0; at < c.document.size() && within; at += 7)
            within = counter.feed(std::string_view(c.document).substr(at, 7));
        EXPECT_EQ(!within, c.refused) << c.what << " in pieces";
    }
    EXPECT_EQ(*exceedsBounds("<r>\n<c" + attributes(limit + 1) + "/></r>"),
              "An element on line 2 has more than 1000 attributes");
}

TEST(DocumentBounds, ADocumentOverTheBoundFailsToLoadAtOnce)
{
    auto doc = DomDocument::create();
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(doc->loadXML("<r" + attributes(200000) + "/>"));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_EQ(doc->parseError()->reason, "An element on line 1 has more than 1000 attributes");
    EXPECT_FALSE(doc->documentElement());
    EXPECT_TRUE(doc->loadXML("<r" + attributes(kMaxAttributesPerElement) + "/>"));
}

TEST(DocumentBounds, TheSaxReaderStopsAtTheBoundToo)
{
    TempDir dir;
    const std::string hostile = "<r>" + std::string(100000, ' ') + "<c" + attributes(200000) + "/></r>";
    const auto file = dir.write("hostile.xml", hostile);
    for (bool fromFile : {true, false}) {
        SaxReader reader;
        const auto begun = std::chrono::steady_clock::now();
        try {
            fromFile ? reader.parseURL(file) : reader.parse(hostile);
            ADD_FAILURE() << "read whole";
        } catch (const Error& e) {
            EXPECT_EQ(e.description(), "An element on line 1 has more than 1000 attributes") << fromFile;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    }
    SaxReader reader;
    EXPECT_NO_THROW(reader.parseURL(dir.write("fine.xml", "<r" + attributes(kMaxAttributesPerElement) + "/>")));
}

TEST(DocumentBounds, ProhibitInternalSubsetKeepsANamedDtdUnread)
{
    TempDir dir;
    const auto secret = dir.write("secret.txt", "top secret");
    const auto dtd = dir.write("named.dtd", "<!ENTITY inside 'from the DTD'>");
    struct Case {
        const char* what;
        std::string document;
        const char* refusal;  // nullptr: loads
    } cases[] = {
        {"no document type", "<r>x</r>", nullptr},
        {"a missing DTD", "<!DOCTYPE r SYSTEM 'missing.dtd'><r>x</r>", nullptr},
        {"a DTD that exists", "<!DOCTYPE r SYSTEM '" + dtd.string() + "'><r>x</r>", nullptr},
        {"a public identifier", "<!DOCTYPE r PUBLIC '-//S//P//EN' 'http://127.0.0.1:9/p.dtd'><r>x</r>", nullptr},
        {"an entity of the named DTD", "<!DOCTYPE r SYSTEM '" + dtd.string() + "'><r>&inside;</r>",
         "Entity 'inside' not defined"},
        {"an internal subset", "<!DOCTYPE r [<!ELEMENT r ANY>]><r>x</r>", "An internal DTD subset is prohibited"},
        {"an empty internal subset", "<!DOCTYPE r []><r>x</r>", "An internal DTD subset is prohibited"},
        {"a named DTD and a subset", "<!DOCTYPE r SYSTEM 'missing.dtd' [<!ENTITY e 'x'>]><r>&e;</r>",
         "An internal DTD subset is prohibited"},
        {"an external entity", "<!DOCTYPE r [<!ENTITY s SYSTEM '" + secret.string() + "'>]><r>&s;</r>",
         "An internal DTD subset is prohibited"},
    };
    for (const auto& c : cases) {
        auto doc = DomDocument::create();
        doc->setProperty("ProhibitInternalSubset", Variant(true));
        bool loaded = doc->loadXML(c.document);
        EXPECT_EQ(loaded, c.refusal == nullptr) << c.what << ": " << doc->parseError()->reason;
        if (loaded) {
            EXPECT_EQ(doc->documentElement()->text(), "x") << c.what;
        } else {
            EXPECT_NE(doc->parseError()->reason.find(c.refusal), std::string::npos)
                << c.what << ": " << doc->parseError()->reason;
            EXPECT_FALSE(doc->documentElement()) << c.what;
        }
    }
    // ProhibitDTD still refuses every document type.
    auto strict = DomDocument::create();
    strict->setProperty("ProhibitDTD", Variant(true));
    strict->setProperty("ProhibitInternalSubset", Variant(true));
    EXPECT_FALSE(strict->loadXML("<!DOCTYPE r SYSTEM 'missing.dtd'><r/>"));
    EXPECT_EQ(strict->parseError()->reason, "DTD is prohibited");
}

TEST(DocumentBounds, SaveFollowsOrReplacesALink)
{
    TempDir dir;
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML("<r>new</r>"));
    struct Case {
        const char* what;
        DomDocument::LinkHandling links;
        bool targetWritten;
    } cases[] = {
        {"follow", DomDocument::LinkHandling::Follow, true},
        {"replace", DomDocument::LinkHandling::Replace, false},
    };
    for (const auto& c : cases) {
        const auto target = dir.write("target.txt", "old");
        const auto link = dir.path() / "link.xml";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        doc->save(link, c.links);
        EXPECT_EQ(TempDir::read(target) == "old", !c.targetWritten) << c.what;
        EXPECT_EQ(std::filesystem::is_symlink(link), c.targetWritten) << c.what;
        EXPECT_NE(TempDir::read(link).find("<r>new</r>"), std::string::npos) << c.what;
    }
}

}  // namespace
