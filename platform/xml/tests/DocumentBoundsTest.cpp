// The bounds a document keeps before it is parsed, and the document types an import
// accepts: each hostile document is refused (quickly) and leaves no tree behind.
#include "platform/xml/DocumentBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string_view>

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

// The count of an element's attributes, fed whole, byte by byte and in pieces of seven.
size_t countOf(std::string_view document, AttributeCounter::Encoding encoding = AttributeCounter::Encoding::Either)
{
    size_t most = 0;
    for (size_t piece : {document.size() + 1, size_t(1), size_t(7)}) {
        AttributeCounter counter(kMaxAttributesPerElement, encoding);
        for (size_t at = 0; at < document.size(); at += piece)
            EXPECT_TRUE(counter.feed(document.substr(at, piece))) << counter.refusal();
        EXPECT_TRUE(counter.finish()) << counter.refusal();
        if (piece == document.size() + 1)
            most = counter.mostAttributes();
        else
            EXPECT_EQ(counter.mostAttributes(), most) << "in pieces of " << piece;
    }
    return most;
}

std::string encode(const std::string& ascii, const char* to)
{
    std::string out;
    for (char c : ascii) {
        if (std::string_view(to) == "UTF-16LE")
            out += std::string{c, '\0'};
        else if (std::string_view(to) == "UTF-16BE")
            out += std::string{'\0', c};
    }
    return out;
}

// Each document holds an element whose attributes, as libxml2 gives them, number
// `count`: the lexical structure around it (the internal subset's included) must neither
// hide it nor make the counter count what is no attribute.
TEST(DocumentBounds, FindsTheAttributesLibxml2Gives)
{
    const std::string three = "<x a='1' b='2' c='3'/>";
    struct Case {
        const char* what;
        std::string document;
        size_t count;
    } cases[] = {
        {"a start tag", "<r a='1' b=\"2\"/>", 2},
        {"markup characters in values", "<r a='>=\"' b=\"'<!--\"/>", 2},
        {"markup characters in text", "<r>a=\"b\" ]]> -- 'c' ?&gt;</r>", 0},
        {"a comment", "<r><!-- " + three + " --><!----><y a='1'/></r>", 1},
        {"a CDATA section", "<r><![CDATA[<x a='1'/>]]]>" + three + "</r>", 3},
        {"a processing instruction", "<?p ' > <x a='1' b='2' ?><r a='1'/>", 1},
        {"literals of the document type", "<!DOCTYPE r PUBLIC \"-//p\" 'a>[b'>" + three, 3},
        {"a quote in an instruction of the subset", "<!DOCTYPE r [<?x ' ?>]>" + three, 3},
        {"a quote and ] in a comment of the subset", "<!DOCTYPE r [<!-- ' ] > -->]>" + three, 3},
        {"markup in an entity literal", "<!DOCTYPE r [<!ENTITY e \"" + three + "\">]><r a='1'/>", 1},
        {"a quote in an entity literal", "<!DOCTYPE r [<!ENTITY e \"'\"><!ATTLIST r a CDATA '>'>]><r b='1'/>", 2},
        {"an entity reference", "<!DOCTYPE r [<!ENTITY e \"" + three + "\">]><r>&e;&e;</r>", 3},
        {"entities in entities", "<!DOCTYPE r [<!ENTITY a \"" + three + "\"><!ENTITY b '&a;&a;'>]><r>&b;</r>", 3},
        {"a character reference that makes markup",
         "<!DOCTYPE r [<!ENTITY e \"&#60;x a='1' b='2' c='3'/>\">]><r>&e;</r>", 3},
        {"a character reference in text", "<r>&#60;x a='1' b='2'/>&lt;x a='1'/></r>", 0},
        {"a character reference read as one again",
         "<!DOCTYPE r [<!ENTITY e \"&#38;#60;x a='1' b='2'/>\">]><r>&e;</r>", 0},
        {"a parameter entity of declarations",
         "<!DOCTYPE r [<!ENTITY % d \"<!ENTITY e '<x a=&#34;1&#34; b=&#34;2&#34;/>'>\"> %d;]><r>&e;</r>", 2},
        {"a parameter entity in a declaration",
         "<!DOCTYPE r [<!ENTITY % d \"<!ATTLIST r &#37;a; >\"><!ENTITY % a 'p CDATA \"1\" q CDATA \"2\"'>%d;]><r/>", 2},
        {"attribute defaults", "<!DOCTYPE r [<!ATTLIST r a CDATA '1' b CDATA #IMPLIED c CDATA #FIXED '3' "
                               "e (x|y) 'x' f NOTATION (n) #REQUIRED><!ATTLIST r c CDATA 'again' g CDATA 'g'>]>"
                               "<r a='x' d='y'/>",
         5},
        {"a defaulted namespace declaration", "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'urn:p'>]><r a='1'/>", 2},
        {"the xml prefix, which libxml2 does not keep", "<r xmlns:xml='http://www.w3.org/XML/1998/namespace' a='1'/>",
         1},
        {"an INCLUDE section", "<!DOCTYPE r [<![INCLUDE[<!ENTITY e \"" + three + "\">]]>]><r>&e;</r>", 3},
        {"an IGNORE section", "<!DOCTYPE r [<![IGNORE[<![ ]]> <!ENTITY e \"" + three + "\">]]>]><r>&e;</r>", 0},
        // Where libxml2 goes on after an error, from a '<'.
        {"a '<' in a value", "<r><c b=\"<d a0='' a1='' a2=''/>\"/></r>", 3},
        {"an element in the subset", "<!DOCTYPE r [<!ELEMENT r ANY " + three + "]>", 3},
        {"a '<' in a default value", "<!DOCTYPE r [<!ATTLIST y a CDATA \"" + three + "\">]>", 3},
        {"a '>' in a public identifier", "<!DOCTYPE r [<!NOTATION n PUBLIC \"x> " + three + " \">]>", 3},
        {"an element in a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"" + three + "\">%p;]>", 3},
        // Encodings the parser reads.
        {"UTF-16 little endian", "\xFF\xFE" + encode("<r a='1' b='2'/>", "UTF-16LE"), 2},
        {"UTF-16 big endian without a mark", encode("<?xml version='1.0'?><r a='1' b='2'/>", "UTF-16BE"), 2},
        {"a declared encoding that hides markup",
         "<?xml version='1.0' encoding='UTF-7'?><r+ACA-a+AD0AIg-1+ACIAIA-b+AD0AIg-2+ACI-/>", 2},
        {"EBCDIC (IBM037)",
         std::string("\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x40\x85\x95\x83\x96\x84\x89\x95\x87\x7E\x7F\xC9\xC2\xD4\xF0\xF3\xF7\x7F\x6F\x6E\x4C"
                     "\x99\x40\x81\x7E\x7F\xF1\x7F\x40\x82\x7E\x7F\xF2\x7F\x61\x6E",
                     55),
         2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countOf(c.document), c.count) << c.what;
    // Told the parser reads UTF-8, the counter reads the bytes as they are.
    EXPECT_EQ(countOf("<?xml version='1.0' encoding='UTF-7'?><r+ACA-a+AD0AIg-1+ACI-/><!-- a='1' b='2' -->",
                      AttributeCounter::Encoding::Utf8),
              0u);
}

// libxml2 ends each conversion as if the input ended there; its ICU converters (a name
// such as "U-TF8" that only ICU knows) then drop a character cut in two and pass over an
// undecodable byte unless it starts the conversion. The counter reads such a document the
// same however its bytes arrive, and reads on past what a converter passes over.
TEST(DocumentBounds, ADecodedDocumentCountsTheSameHoweverItArrives)
{
    const std::string declaration = "<?xml version='1.0' encoding='U-TF8'?><r>";
    const std::string element = "<c a='1' b='2'/></r>";
    std::string manyCharacters;
    for (int i = 0; i < 150000; ++i)
        manyCharacters += "\xC3\xA9";
    struct Case {
        const char* what;
        std::string document;
    } cases[] = {
        {"an undecodable byte", declaration + "a\xFF" "b" + element},
        {"characters over several blocks", declaration + manyCharacters + element},
        {"lines over several blocks", declaration + std::string(70000, 'x') + "\n" + manyCharacters + " " + element},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countOf(c.document, AttributeCounter::Encoding::Declared), 2u) << c.what;
}

TEST(DocumentBounds, RefusesAnElementOverTheLimit)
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
        {"in an unused entity", "<!DOCTYPE r [<!ENTITY e '<x" + attributes(limit + 1, "\"") + "/>'>]><r/>", false},
        {"in a used entity", "<!DOCTYPE r [<!ENTITY e '<x" + attributes(limit + 1, "\"") + "/>'>]><r>&e;</r>", true},
        {"after an internal subset", "<!DOCTYPE r [<!-- ] > -->]><r" + attributes(limit + 1) + "/>", true},
        {"after a quote in an instruction of the subset", "<!DOCTYPE r [<?x ' ?>]><r" + attributes(limit + 1) + "/>",
         true},
        {"with defaults", "<!DOCTYPE r [<!ATTLIST r d CDATA 'd' e CDATA 'e'>]><r" + attributes(limit - 1) + "/>", true},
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
    EXPECT_EQ(*exceedsBounds("<!DOCTYPE r [\n<!ENTITY e '<x" + attributes(limit + 1, "\"") + "/>'>]>\n<r>\n&e;</r>"),
              "An element on line 4 has more than 1000 attributes");
}

// Declarations and entities that make libxml2's attribute checks cost more than the
// document's size: each is refused, with the line where it went over.
TEST(DocumentBounds, RefusesDeclarationsThatMultiplyTheChecks)
{
    auto definitions = [](size_t n, const std::string& element, const char* defaultDecl) {
        std::string text = "<!ATTLIST " + element;
        for (size_t i = 0; i < n; ++i)
            text += " a" + std::to_string(i) + " CDATA " + defaultDecl;
        return text + ">";
    };
    std::string manyTypes;
    for (size_t i = 0; i <= kMaxAttributesPerElement; ++i)
        manyTypes += "<!ATTLIST e" + std::to_string(i) + " a CDATA 'x'>";
    std::string thousandDefaults = definitions(kMaxAttributesPerElement, "r", "'x'");
    std::string repeatedElements;
    for (int i = 0; i < 1000; ++i)
        repeatedElements += "<r/>";
    std::string manyReferences;
    for (int i = 0; i < 2000; ++i)
        manyReferences += "&e;";
    std::string parameterReferences;
    for (int i = 0; i < 20000; ++i)
        parameterReferences += "%p;";
    struct Case {
        const char* what;
        std::string document;
        const char* refusal;
    } cases[] = {
        {"one element type declaring more attributes than the limit",
         "<!DOCTYPE r [\n" + definitions(kMaxAttributesPerElement + 1, "r", "#IMPLIED") + "]><r/>",
         "An attribute-list declaration on line 2 gives one element type more than 1000 attributes"},
        {"defaults for more attributes than the limit", "<!DOCTYPE r [\n" + manyTypes + "]><r/>",
         "The attribute-list declarations up to line 2 give more than 1000 attributes a default value"},
        {"an element type with a thousand defaults, used often",
         "<!DOCTYPE r [" + thousandDefaults + "]>\n<d>" + repeatedElements + "</d>",
         "The elements up to line 2 carry more attributes in all than the document's size allows"},
        {"an entity holding a thousand attributes, referenced often",
         "<!DOCTYPE r [<!ENTITY e '<x" + attributes(kMaxAttributesPerElement, "\"") + "/>'>]>\n<d>" + manyReferences +
             "</d>",
         "The elements up to line 2 carry more attributes in all than the document's size allows"},
        {"a parameter entity repeated until it is megabytes",
         "<!DOCTYPE r [<!ENTITY % p '<!--" + std::string(1000, '-').replace(0, 1000, 1000, 'x') + "-->'>\n" +
             parameterReferences + "]><r/>",
         "The entities referenced up to line 2 expand to more text than the document's size allows"},
    };
    for (const auto& c : cases) {
        auto refusal = exceedsBounds(c.document);
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(*refusal, c.refusal) << c.what;
    }
    EXPECT_FALSE(exceedsBounds("<!DOCTYPE r [" + thousandDefaults + "]><d><r/><r/></d>"));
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
