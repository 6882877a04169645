/*
 * Tests SaxReader's push parsing through a Recorder that implements both the content and the error
 * handler and writes each callback as one line of text, so each test compares the event list with
 * what it expects. startElement and endElement dereference the locator saved by documentLocator,
 * so the reader must hand it over before the first element. Character data may arrive in several
 * pieces, so the Recorder joins it and emits it only when an element starts or ends. The tests
 * cover a normal document, fatal errors, an exception thrown by a handler, a missing file and
 * inputs that hold no complete document.
 */
#include "platform/xml/SaxReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/Error.h"
#include "platform/xml/tests/TempDir.h"

using namespace platform;
using namespace platform::xml;
using platform::xml::test::TempDir;

namespace {

// Records every event as one line of text.
struct Recorder : SaxContentHandler, SaxErrorHandler {
    const SaxLocator* locator = nullptr;
    std::vector<std::string> events;
    std::string text;
    bool stopOnError = false;

    // Emits the text gathered so far as one event; with no text nothing is emitted, so adjacent
    // tags produce no empty chars line.
    void flush()
    {
        if (!text.empty())
            events.push_back("chars " + text);
        text.clear();
    }
    void documentLocator(const SaxLocator& l) override { locator = &l; }
    void startDocument() override { events.push_back("startDocument"); }
    void endDocument() override { events.push_back("endDocument"); }
    void startElement(std::string_view uri, std::string_view local, std::string_view qname,
                      const SaxAttributes& attrs) override
    {
        flush();
        // elementPath joins the open element names from the root with slashes, as in A/B.
        std::string e = "start " + std::string(qname) + " {" + std::string(uri) + "} " + locator->elementPath();
        for (int i = 0; i < attrs.length(); ++i)
            e += " " + attrs.qName(i) + "=" + attrs.value(i);
        events.push_back(e);
    }
    void endElement(std::string_view, std::string_view local, std::string_view) override
    {
        flush();
        events.push_back("end " + std::string(local) + " " + locator->elementPath());
    }
    void characters(std::string_view t) override { text += t; }
    bool error(const SaxLocator& at, std::string_view message, int32_t code) override
    {
        events.push_back("error " + std::to_string(at.lineNumber()));
        // Returning true lets the parse continue after a recoverable error; stopOnError turns that
        // into a stop.
        return !stopOnError;
    }
    bool fatalError(const SaxLocator& at, std::string_view message, int32_t code) override
    {
        events.push_back("fatal " + std::to_string(at.lineNumber()) + ":" + std::to_string(at.columnNumber()));
        // Returning false means a fatal error always ends the parse.
        return false;
    }
};

}  // namespace

TEST(SaxReader, ReportsElementsTextAndPaths)
{
    TempDir dir;
    auto file = dir.write("a.xml",
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE A [<!ENTITY co \"ACME &amp; Co\">]>\n"
                          "<A xmlns=\"urn:x\" v=\"1\"><B>x &lt; y &co;</B><C/><![CDATA[<raw>]]></A>");
    Recorder r;
    SaxReader reader;
    reader.setContentHandler(&r);
    reader.setErrorHandler(&r);
    reader.parseURL(file);
    // &lt; and the entity &co; expand inside B's text and arrive as one chars event; CDATA arrives
    // as raw text; the default namespace urn:x applies to B and C as well.
    std::vector<std::string> expected = {
        "startDocument", "start A {urn:x} A v=1", "start B {urn:x} A/B", "chars x < y ACME & Co", "end B A/B",
        "start C {urn:x} A/C", "end C A/C", "chars <raw>", "end A A", "endDocument"};
    EXPECT_EQ(r.events, expected);
}

TEST(SaxReader, FatalErrorEndsParseWithPosition)
{
    Recorder r;
    SaxReader reader;
    reader.setContentHandler(&r);
    reader.setErrorHandler(&r);
    try {
        reader.parse("<A>\n<B>\n</A>");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.number()) & 0xFFFF0000u, 0xC00C0000u);
        EXPECT_FALSE(e.description().empty());
    }
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back().rfind("fatal 3:", 0), 0u) << r.events.back();
    EXPECT_NE(r.events.back(), "endDocument");
}

TEST(SaxReader, HandlerExceptionStopsAndPropagates)
{
    struct Thrower : SaxContentHandler {
        int ends = 0;
        void endElement(std::string_view, std::string_view local, std::string_view) override
        {
            ++ends;
            if (local == "HEADER")
                throw Error(err::E_FAIL, "test", "refused");
        }
    } handler;
    SaxReader reader;
    reader.setContentHandler(&handler);
    try {
        reader.parse("<R><HEADER/><X/><Y/></R>");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "refused");
    }
    // Only one endElement ran: the handler's exception ended the parse at HEADER and reached the
    // caller with its description unchanged.
    EXPECT_EQ(handler.ends, 1);
}

TEST(SaxReader, MissingFileRaises)
{
    SaxReader reader;
    EXPECT_THROW(reader.parseURL("/nonexistent/file.xml"), Error);
}

// An input that holds no complete document is told apart by what it is, the same from a
// file and from a text: nothing but blanks, no markup where the document begins, or a
// document that the input ends inside of, at the input's last line that is not blank.
// A fault of what is there keeps the parser's own word, also at the end of the input.
TEST(SaxReader, AnInputWithoutACompleteDocumentSaysWhatItIs)
{
    std::string longCut = "<A>\n";
    for (int i = 0; i < 3000; ++i)
        longCut += "  <B>x</B>\n";
    longCut += "  <B>y";
    const struct {
        const char* name;
        std::string input;
        int32_t code;
        std::string at;  // line:column of the report
    } cases[] = {
        {"no byte", "", kDocumentEmpty, "1:1"},
        {"blanks", " \n\t\r\n  ", kDocumentEmpty, "1:1"},
        {"a byte-order mark", "\xEF\xBB\xBF", kDocumentEmpty, "1:1"},
        {"text", "hello world\nsecond line\n", kDocumentNotXml, "1:1"},
        {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xB3\x71\x75", 13), kDocumentNotXml, "1:1"},
        {"text after the declaration", "<?xml version=\"1.0\"?>\nplain text\n", kDocumentNotXml, "2:1"},
        {"in a text", "<A>\n<B>te", kDocumentEndsEarly, "2:6"},
        {"in a start tag", "<A>\n<B x=\"1", kDocumentEndsEarly, "2:8"},
        {"in an end tag", "<A>\n<B></B", kDocumentEndsEarly, "2:7"},
        {"after a whole element, then blank lines", "<A>\n  <B/>\n\n  \n", kDocumentEndsEarly, "2:7"},
        {"in the declaration", "<?xml vers", kDocumentEndsEarly, "1:11"},
        {"in a comment", "<A>\n<!-- a", kDocumentEndsEarly, "2:7"},
        {"after a two-byte letter", "<A>\xC3\xBC", kDocumentEndsEarly, "1:5"},
        {"past the first pieces read", longCut, kDocumentEndsEarly, "3002:7"},
        {"text after the root", "<A/>x", static_cast<int32_t>(0xC00C0005), "1:5"},
        {"the wrong end tag last", "<A>\n<B></C>\n", static_cast<int32_t>(0xC00C004C), "2:8"},
        {"a bad attribute before the end", "<A><B /x></B></A>\n", static_cast<int32_t>(0xC00C0044), "1:7"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Each case runs from a file and from a string and must give the same code and position
        // both ways.
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? " (file)" : " (text)"));
            Recorder r;
            SaxReader reader;
            reader.setContentHandler(&r);
            reader.setErrorHandler(&r);
            try {
                if (fromFile)
                    reader.parseURL(dir.write("input.xml", c.input));
                else
                    reader.parse(c.input);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                // Compared as unsigned so that codes stored as negative int32 values match bit for
                // bit.
                EXPECT_EQ(static_cast<uint32_t>(e.number()), static_cast<uint32_t>(c.code)) << e.description();
            }
            ASSERT_FALSE(r.events.empty());
            // The error handler's fatal call is the last event, carrying line:column.
            EXPECT_EQ(r.events.back(), "fatal " + c.at);
        }
    }
}
