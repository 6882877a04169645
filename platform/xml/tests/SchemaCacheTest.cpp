/*
 * Tests a schema cache that holds XSD files by target namespace and validates XML against them in
 * three ways: a file checked directly, a SAX reader checking as it parses, and a loaded DOM
 * document. Each test writes its schemas and instances into its own TempDir, so nothing outlives
 * the test. Schema violations are expected to come back as non-fatal errors with line numbers.
 * Well-formedness failures are expected to come back as fatal.
 */
#include "platform/xml/SchemaCache.h"

#include <gtest/gtest.h>

#include "platform/automation/Error.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/SaxReader.h"
#include "platform/xml/tests/TempDir.h"

using namespace platform;
using namespace platform::xml;
using platform::xml::test::TempDir;

namespace {

const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:cat" xmlns="urn:cat"
           elementFormDefault="qualified">
  <xs:element name="CATALOG">
    <xs:complexType><xs:sequence>
      <xs:element name="ITEM" maxOccurs="unbounded">
        <xs:complexType><xs:sequence>
          <xs:element name="ID" type="xs:int"/>
          <xs:element name="NAME" type="xs:string"/>
        </xs:sequence></xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
)";

const char* kInvalid = R"(<CATALOG xmlns="urn:cat">
  <ITEM><ID>1</ID><NAME>a</NAME></ITEM>
  <ITEM><ID>x</ID><NAME>b</NAME></ITEM>
  <ITEM><NAME>c</NAME></ITEM>
  <ITEM><ID>4</ID><NAME>d</NAME><EXTRA/></ITEM>
</CATALOG>
)";

}  // namespace

TEST(SchemaCache, ValidatesFileReportingEveryErrorWithLine)
{
    TempDir dir;
    auto cache = std::make_shared<SchemaCache>();
    cache->add("urn:cat", dir.write("cat.xsd", kSchema));
    EXPECT_EQ(cache->length(), 1);
    auto errors = cache->validateFile(dir.write("bad.xml", kInvalid));
    // All three errors are expected, so file validation keeps going after the first violation
    // instead of stopping.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_EQ(errors[1].line, 4);
    EXPECT_EQ(errors[2].line, 5);
    for (const auto& e : errors) {
        EXPECT_FALSE(e.fatal);
        EXPECT_FALSE(e.message.empty());
    }
    EXPECT_TRUE(cache->validateFile(dir.write("good.xml", "<CATALOG xmlns=\"urn:cat\"><ITEM><ID>1</ID><NAME>a</NAME></ITEM></CATALOG>")).empty());
    // The ITEM is never closed, so the last reported error must be the fatal well-formedness one.
    auto broken = cache->validateFile(dir.write("broken.xml", "<CATALOG xmlns=\"urn:cat\">\n<ITEM>"));
    ASSERT_FALSE(broken.empty());
    EXPECT_TRUE(broken.back().fatal);
}

TEST(SchemaCache, RefusesWrongNamespaceAndBrokenSchema)
{
    TempDir dir;
    SchemaCache cache;
    auto xsd = dir.write("cat.xsd", kSchema);
    try {
        // The schema declares targetNamespace urn:cat, so registering it under another namespace
        // must throw, with the real namespace named in the message.
        cache.add("urn:other", xsd);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.description().find("urn:cat"), std::string::npos);
    }
    // An xs:element without a name makes the schema itself invalid, and a missing file must fail
    // the same way.
    EXPECT_THROW(cache.add("", dir.write("broken.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/></xs:schema>")), Error);
    EXPECT_THROW(cache.add("", dir.path() / "missing.xsd"), Error);
    // Failed adds must leave nothing behind in the cache.
    EXPECT_EQ(cache.length(), 0);
}

TEST(SchemaCache, SaxReaderStopsAtFirstSchemaErrorUnlessExhaustive)
{
    TempDir dir;
    auto cache = std::make_shared<SchemaCache>();
    cache->add("urn:cat", dir.write("cat.xsd", kSchema));
    auto file = dir.write("bad.xml", kInvalid);
    struct Count : SaxErrorHandler {
        int errors = 0;
        // The handler returns true in both runs, so the difference in counts comes from
        // setExhaustiveErrors alone.
        bool error(const SaxLocator&, std::string_view, int32_t) override { return ++errors, true; }
    };
    for (bool exhaustive : {false, true}) {
        Count count;
        SaxReader reader;
        reader.setErrorHandler(&count);
        reader.setSchemas(cache);
        reader.setExhaustiveErrors(exhaustive);
        if (exhaustive) {
            EXPECT_NO_THROW(reader.parseURL(file));
            EXPECT_EQ(count.errors, 3);
        } else {
            // Without exhaustive errors, the first schema error reaches the handler and then the
            // parse throws.
            EXPECT_THROW(reader.parseURL(file), Error);
            EXPECT_EQ(count.errors, 1);
        }
    }
}

TEST(SchemaCache, ValidatesLoadedDocument)
{
    TempDir dir;
    auto cache = std::make_shared<SchemaCache>();
    // An empty namespace registers a schema for elements in no namespace.
    cache->add("", dir.write("plain.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
<xs:element name="L"><xs:complexType><xs:sequence><xs:element name="I" type="xs:int" maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element>
</xs:schema>)"));
    auto doc = DomDocument::create();
    doc->setSchemas(cache);
    ASSERT_TRUE(doc->loadXML("<L><I>1</I><I>2</I></L>"));
    EXPECT_EQ(doc->validate()->errorCode, 0);
    // The bad value "two" sits on the third line of this text, which is the line the result must
    // report.
    ASSERT_TRUE(doc->loadXML("<L>\n<I>1</I>\n<I>two</I></L>"));
    auto result = doc->validate();
    EXPECT_NE(result->errorCode, 0);
    EXPECT_EQ(result->line, 3);
    EXPECT_FALSE(result->reason.empty());

    // A second namespace: both schemas apply together.
    cache->add("urn:cat", dir.write("cat.xsd", kSchema));
    EXPECT_EQ(cache->length(), 2);
    // After a second namespace is added, documents in no namespace must still validate against the
    // first schema.
    ASSERT_TRUE(doc->loadXML("<L><I>1</I></L>"));
    EXPECT_EQ(doc->validate()->errorCode, 0);
    ASSERT_TRUE(doc->loadXML("<CATALOG xmlns=\"urn:cat\"><ITEM><ID>1</ID><NAME>a</NAME></ITEM></CATALOG>"));
    EXPECT_EQ(doc->validate()->errorCode, 0);
}
