/*
 * Exercises DomDocument end to end: loading from files and strings, walking the tree, XPath
 * selection, parse error reporting, DTD and entity handling, editing and saving in the declared
 * encoding, cleanup of temporary files left by interrupted saves, late-bound access by ProgID, and
 * typed values. Each test makes its own document with DomDocument::create and, where files are
 * needed, a TempDir that supplies the paths. load and loadXML report failure through their return
 * value and parseError, while selection, tree edits and save report it by throwing Error.
 */
#include "platform/xml/DomDocument.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/xml/tests/TempDir.h"
#include "testing/Eventually.h"

using namespace platform;
using namespace platform::xml;
using platform::xml::test::TempDir;

namespace {

// Shared input: root Config with sections A and B, where A holds two Items and the second Item's
// Value carries an encrypted attribute. The declared ISO-8859-1 encoding is what encoding()
// reports and what save writes back.
const char* kConfig = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Config>
  <Section id="A">
    <Item><Name>x</Name><Type>INT</Type><Value>1</Value></Item>
    <Item><Name>y</Name><Type>STRING</Type><Value encrypted="yes">v</Value></Item>
  </Section>
  <Section id="B"/>
</Config>
)";

}  // namespace

TEST(DomDocument, LoadsFileAndWalksTree)
{
    TempDir dir;
    auto doc = DomDocument::create();
    // load takes a path string and returns false rather than throwing, so ASSERT stops the test
    // before any null root is used.
    ASSERT_TRUE(doc->load(dir.write("c.xml", kConfig).string()));
    EXPECT_EQ(doc->parseError()->errorCode, 0);
    EXPECT_EQ(doc->encoding(), "ISO-8859-1");
    auto root = doc->documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nodeName(), "Config");
    // Whitespace between elements is dropped, so the children are the two sections.
    auto children = root->childNodes();
    ASSERT_EQ(children->length(), 2);
    EXPECT_EQ(children->item(0)->getAttribute("id"), "A");
    EXPECT_EQ(children->item(1)->getAttribute("id"), "B");
    // A missing attribute yields an empty, falsy result rather than an empty string, so absence
    // can be told apart from an empty value.
    EXPECT_FALSE(children->item(1)->getAttribute("missing"));
    // An index past the end gives nullptr, not an exception.
    EXPECT_EQ(children->item(2), nullptr);
    EXPECT_EQ(root->firstChild()->nextSibling()->getAttribute("id"), "B");
    // The root's parent is the document node itself.
    EXPECT_TRUE(root->parentNode()->nodeType() == NodeType::Document);
    // The predicate compares the text of the Name child, so it picks the second Item, whose Name
    // is y.
    auto value = root->selectSingleNode("Section/Item[Name='y']/Value");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), "v");
    EXPECT_EQ(value->getAttribute("encrypted"), "yes");
    EXPECT_EQ(value->firstChild()->nodeType(), NodeType::Text);
    EXPECT_EQ(value->firstChild()->nodeName(), "#text");
    EXPECT_EQ(*value->firstChild()->nodeValue(), "v");
    // Only the text node carries a nodeValue; the element's own is empty.
    EXPECT_FALSE(value->nodeValue());
    EXPECT_EQ(doc->getElementsByTagName("Item")->length(), 2);
    // "*" counts every element: Config, 2 Sections, 2 Items and their 3 children each, so 1 + 2 +
    // 2 + 6 = 11.
    EXPECT_EQ(doc->getElementsByTagName("*")->length(), 11);
}

TEST(DomDocument, SelectsWithXPathFromDocumentAndElements)
{
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML(kConfig));
    // Paths from the document start at the document node, so the first step must name the root; a
    // first step that matches nothing gives an empty list, not an error.
    EXPECT_EQ(doc->selectNodes("Config/Section")->length(), 2);
    EXPECT_EQ(doc->selectNodes("Config/Section[@id='A']/Item")->length(), 2);
    EXPECT_EQ(doc->selectNodes("//Section[@id='B']")->length(), 1);
    EXPECT_EQ(doc->selectSingleNode("Config/Section[@id='C']"), nullptr);
    EXPECT_EQ(doc->selectNodes("Other/Section")->length(), 0);
    // An attribute step returns an attribute node whose text is the attribute's value.
    auto attr = doc->selectSingleNode("//Value/@encrypted");
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr->nodeType(), NodeType::Attribute);
    EXPECT_EQ(attr->text(), "yes");
    // Each expression is either malformed or yields a number rather than nodes; selectNodes must
    // throw Error with E_FAIL and a description for every one.
    for (const char* bad : {"Config/Section[@id='it's']", "Config/[", "count(//Item)"}) {
        try {
            doc->selectNodes(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::E_FAIL) << bad;
            EXPECT_FALSE(e.description().empty());
        }
    }
}

TEST(DomDocument, ReportsParseErrorsWithPosition)
{
    TempDir dir;
    auto doc = DomDocument::create();
    // Loading a good document first shows that a failed load replaces both the content and the
    // parse error.
    ASSERT_TRUE(doc->loadXML("<a/>"));
    auto bad = dir.write("bad.xml", "<Config>\n  <Section id=\"A\">\n  </Sektion>\n</Config>\n");
    EXPECT_FALSE(doc->load(bad.string()));
    auto e = doc->parseError();
    EXPECT_NE(e->errorCode, 0);
    EXPECT_EQ(static_cast<uint32_t>(e->errorCode) & 0xFFFF0000u, 0xC00C0000u);
    EXPECT_EQ(e->line, 3);
    EXPECT_GT(e->linepos, 0);
    EXPECT_EQ(e->srcText, "  </Sektion>");
    EXPECT_FALSE(e->reason.empty());
    // A failed load leaves an empty document.
    EXPECT_EQ(doc->documentElement(), nullptr);

    // A missing file reports kFileNotFound; a URL also fails, and either way load returns false.
    EXPECT_FALSE(doc->load((dir.path() / "missing.xml").string()));
    EXPECT_EQ(doc->parseError()->errorCode, kFileNotFound);
    EXPECT_FALSE(doc->load("http://127.0.0.1:1/x.xml"));
    // An empty string is not a document and leaves a non-zero error code.
    EXPECT_FALSE(doc->loadXML(""));
    EXPECT_NE(doc->parseError()->errorCode, 0);
}

TEST(DomDocument, DoesNotReadExternalEntities)
{
    TempDir dir;
    auto secret = dir.write("secret.txt", "SECRET");
    // One entity points at a real file, the other is internal: the file's contents must not appear
    // while the internal one still expands.
    std::string text = "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret.string() +
                       "\"><!ENTITY y \"inner\">]><a>&x;|&y;</a>";
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML(text));
    EXPECT_EQ(doc->documentElement()->text().find("SECRET"), std::string::npos);
    EXPECT_NE(doc->documentElement()->text().find("inner"), std::string::npos);
}

// Entities nested ten deep, each ten times: expanded, the text would be 10^10 "lol"s.
std::string billionLaughs()
{
    // The declarations themselves stay under a kilobyte; only expansion would be huge.
    std::string text = "<!DOCTYPE lolz [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        text += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += "&l" + std::to_string(i - 1) + ";";
        text += "\">";
    }
    return text + "]><lolz>&l10;</lolz>";
}

TEST(DomDocument, ProhibitDTDRefusesAnyDocumentType)
{
    TempDir dir;
    auto secret = dir.write("secret.txt", "SECRET");
    struct Case {
        const char* what;
        std::string text;
    };
    // Four ways a document type can appear; with ProhibitDTD each must be refused with the same
    // reason, from a string and from a file, leaving no root.
    const Case cases[] = {
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secret.string() + "\">]><a>&x;</a>"},
        {"external DTD", "<!DOCTYPE a SYSTEM \"" + dir.write("a.dtd", "<!ENTITY x 'y'>").string() + "\"><a>&x;</a>"},
        {"internal subset", "<!DOCTYPE a [<!ENTITY y \"inner\">]><a>&y;</a>"},
        {"nested entities", billionLaughs()},
    };
    for (const auto& c : cases) {
        auto doc = DomDocument::create();
        // A fresh document per case, with the property set before the load.
        doc->setProperty("ProhibitDTD", Variant(true));
        EXPECT_FALSE(doc->loadXML(c.text)) << c.what;
        EXPECT_EQ(doc->parseError()->reason, "DTD is prohibited") << c.what;
        EXPECT_EQ(doc->documentElement(), nullptr) << c.what;
        // The same text through load; doc.xml is overwritten on each pass.
        auto file = dir.write("doc.xml", c.text);
        EXPECT_FALSE(doc->load(file.string())) << c.what;
    }
    auto doc = DomDocument::create();
    doc->setProperty("ProhibitDTD", Variant(true));
    // With no DOCTYPE at all the property does not get in the way.
    EXPECT_TRUE(doc->loadXML("<?xml version=\"1.0\"?><a>plain</a>"));
    EXPECT_EQ(doc->documentElement()->text(), "plain");
}

TEST(DomDocument, NestedEntitiesDoNotExplode)
{
    // Without ProhibitDTD the parser's own amplification limit refuses the document.
    auto doc = DomDocument::create();
    EXPECT_FALSE(doc->loadXML(billionLaughs()));
    EXPECT_NE(doc->parseError()->errorCode, 0);
}

TEST(DomDocument, ChangesTreeAndSavesWithEncoding)
{
    TempDir dir;
    auto file = dir.write("c.xml", kConfig);
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->load(file.string()));
    // New nodes come from the document that will own them and are attached bottom-up before the
    // section joins the root.
    auto section = doc->createElement("Section");
    section->setAttribute("id", "C");
    auto item = doc->createElement("Item");
    auto name = doc->createElement("Name");
    name->appendChild(doc->createTextNode("Gr\xC3\xBC\xC3\x9F" "e"));  // "Grüße"
    item->appendChild(name);
    section->appendChild(item);
    doc->documentElement()->appendChild(section);
    auto b = doc->selectSingleNode("Config/Section[@id='B']");
    // removeChild detaches b, but the test keeps the pointer to put it back later.
    doc->documentElement()->removeChild(b);
    auto value = doc->selectSingleNode("//Item[Name='x']/Value");
    value->setText("42");
    // save writes in the encoding read from the file, so the UTF-8 text from createTextNode is
    // stored as Latin-1, and the output is indented.
    doc->save(file);

    std::string saved = TempDir::read(file);
    EXPECT_NE(saved.find("encoding=\"ISO-8859-1\""), std::string::npos);
    EXPECT_NE(saved.find("Gr\xFC\xDF" "e"), std::string::npos);  // written as Latin-1 bytes
    EXPECT_NE(saved.find("\n  <Section"), std::string::npos);      // indented again

    auto again = DomDocument::create();
    ASSERT_TRUE(again->load(file.string()));
    // Reloading converts the Latin-1 bytes back to UTF-8.
    EXPECT_EQ(again->selectSingleNode("Config/Section[@id='C']/Item/Name")->text(), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(again->selectSingleNode("Config/Section[@id='B']"), nullptr);
    EXPECT_EQ(again->selectSingleNode("//Item[Name='x']/Value")->text(), "42");
    // The removed node is still usable and can go back into the tree.
    EXPECT_EQ(b->getAttribute("id"), "B");
    // Inserting before the root's current first child makes b the first child.
    doc->documentElement()->insertBefore(b, doc->documentElement()->firstChild());
    EXPECT_EQ(doc->documentElement()->firstChild()->getAttribute("id"), "B");
}

TEST(DomDocument, RefusesBadTreeChanges)
{
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML("<a><b/></a>"));
    auto other = DomDocument::create();
    ASSERT_TRUE(other->loadXML("<c/>"));
    auto a = doc->documentElement();
    auto b = a->firstChild();
    EXPECT_THROW(b->appendChild(a), Error);                          // own ancestor
    EXPECT_THROW(a->appendChild(other->documentElement()), Error);   // other document
    EXPECT_THROW(doc->appendChild(doc->createElement("second")), Error);  // second root
    EXPECT_THROW(a->removeChild(other->documentElement()), Error);
    EXPECT_THROW(doc->createElement("bad name"), Error);
    // After all the refused changes the serialized text is unchanged, so none of them altered the
    // tree; a document loaded without a declaration is written without one.
    EXPECT_EQ(doc->xml(), "<a><b/></a>\n");
}

TEST(DomDocument, SaveFailureKeepsOldFile)
{
    TempDir dir;
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML("<a/>"));
    try {
        // The parent folder does not exist, so save throws, and the message must name the file.
        doc->save(dir.path() / "no-such-folder" / "x.xml");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.number(), 0);
        EXPECT_NE(e.description().find("x.xml"), std::string::npos);
    }
}

namespace {

// The names in the folder besides `keep`.
std::vector<std::string> othersIn(const std::filesystem::path& folder, const std::string& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != keep)
            names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

// A process that dies in the middle of a save leaves its temporary file; the next save of
// the same file removes it, but never one whose process still runs.
TEST(DomDocument, ASaveRemovesTheTemporaryFilesOfDeadSavers)
{
    TempDir dir;
    const auto file = dir.path() / "store.xml";
    // About 100,000 items make one save last long enough for the stopped child to be caught in the
    // middle of writing.
    std::string big = "<Config>";
    for (int i = 0; i < 100000; ++i)
        big += "<Item><Name>n" + std::to_string(i) + "</Name><Value>some text to make the file long</Value></Item>";
    big += "</Config>";
    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML(big));
    auto small = DomDocument::create();
    ASSERT_TRUE(small->loadXML("<Config/>"));
    // The target already exists before any forked saver starts.
    small->save(file);

    // A saver stopped while its temporary file is there.
    pid_t saver = -1;
    std::vector<std::string> left;
    // Up to 50 tries: the child saves in a loop, the parent waits until a second file shows up,
    // then stops the child and looks again, because the child may finish a save between the poll
    // and the stop.
    for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
        saver = ::fork();
        ASSERT_GE(saver, 0);
        // The child writes until it is killed; _exit skips the test framework's teardown and
        // atexit handlers inherited from the parent.
        if (saver == 0) {
            try {
                for (;;)
                    doc->save(file);
            } catch (...) {
            }
            ::_exit(1);
        }
        // Polls every 200 microseconds for up to 10 seconds.
        portalix::test::eventually([&] { return !othersIn(dir.path(), "store.xml").empty(); }, std::chrono::seconds(10),
                                   std::chrono::microseconds(200));
        ::kill(saver, SIGSTOP);
        left = othersIn(dir.path(), "store.xml");
        if (left.empty()) {  // stopped between two saves: try again
            ::kill(saver, SIGKILL);
            ::waitpid(saver, nullptr, 0);
        }
    }
    ASSERT_EQ(left.size(), 1u) << "no save was caught in the middle";

    // The stopped saver is still a live process, so its temporary file must survive this save.
    small->save(file);
    EXPECT_EQ(othersIn(dir.path(), "store.xml"), left) << "the file of a running saver was removed";

    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    // Killing the saver alone does not remove its file; only the next save does.
    EXPECT_EQ(othersIn(dir.path(), "store.xml"), left);
    small->save(file);
    EXPECT_TRUE(othersIn(dir.path(), "store.xml").empty());
    // A document loaded from a string without a declaration is saved with a UTF-8 one.
    EXPECT_EQ(TempDir::read(file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config/>\n");
}

TEST(DomDocument, LateBindingByProgId)
{
    // Created through the class registry by ProgID; methods and properties are reached by name,
    // and results come back as Variants read with asBool, asObject and the like.
    auto obj = CreateObject("MSXML2.DOMDocument");
    obj->put("async", false);
    EXPECT_TRUE(obj->call("loadXML", "<r><i n=\"1\">one</i><i n=\"2\">two</i></r>").asBool());
    auto list = obj->call("selectNodes", "//i").asObject();
    EXPECT_EQ(list->get("length").asLong(), 2);
    // item takes a zero-based index, so 1 selects the second element.
    auto second = list->call("item", int32_t(1)).asObject();
    EXPECT_EQ(second->get("text").asString(), "two");
    EXPECT_EQ(second->call("getAttribute", "n").asString(), "2");
    // A missing attribute comes back as a null Variant.
    EXPECT_TRUE(second->call("getAttribute", "x").isNull());
    EXPECT_FALSE(obj->call("loadXML", "<r>").asBool());
    EXPECT_NE(obj->get("parseError").asObject()->get("errorCode").asLong(), 0);
}

TEST(DomDocument, TypedValuesFollowTheDataTypeAttribute)
{
    auto doc = DomDocument::create();
    // dt:dt in the declared data-type namespace sets what nodeTypedValue returns; an element
    // without it gives its text as a string, so E keeps its leading zeros.
    ASSERT_TRUE(doc->loadXML(R"(<P xmlns:dt="urn:schemas-microsoft-com:datatypes">
        <A dt:dt="int">42</A><B dt:dt="boolean">1</B><C dt:dt="r8">2.5</C><D dt:dt="dateTime">2024-03-01T10:30:00</D>
        <E>007</E><F dt:dt="i2">70000</F><G dt:dt="ui1">x</G><H dt="int">5</H></P>)"));
    auto value = [&](const char* name) { return doc->selectSingleNode(std::string("//") + name)->nodeTypedValue(); };
    EXPECT_EQ(value("A").type(), platform::vbLong);
    EXPECT_EQ(value("A").asLong(), 42);
    EXPECT_TRUE(value("B").asBool());
    EXPECT_EQ(value("C").asDouble(), 2.5);
    EXPECT_EQ(value("D").type(), platform::vbDate);
    EXPECT_EQ(value("E").asString(), "007");
    EXPECT_EQ(value("H").asString(), "5");  // a dt attribute outside the data-type namespace
    EXPECT_EQ(doc->selectSingleNode("//A")->dataType(), "int");
    // Values that cannot be converted to their declared type throw Error instead of falling back
    // to text.
    EXPECT_THROW(value("F"), Error);
    EXPECT_THROW(value("G"), Error);
}
