/*
 * Checks that xpathLiteral quotes a value with single quotes, switches to double quotes when the
 * value holds an apostrophe, and builds a concat() when it holds both kinds of quote. It then
 * selects by each literal to prove the match is exact.
 */
#include "platform/xml/XPath.h"

#include <gtest/gtest.h>

#include "platform/xml/DomDocument.h"

using namespace platform::xml;

TEST(XPath, LiteralsSelectExactlyTheirValue)
{
    struct Case {
        const char* value;
        const char* literal;
    } cases[] = {
        {"plain", "'plain'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"a\"b", "'a\"b'"},
        {"it's \"x\"", "concat('it',\"'\",'s \"x\"','')"},
        {"'", "\"'\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xpathLiteral(c.value), c.literal) << c.value;

    auto doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML("<r/>"));
    // "x' or '1'='1" must still match only its own element, so quotes in a value cannot change the
    // predicate.
    for (std::string value : {"plain", "it's", "a\"b", "it's \"x\"", "'", "''\"\"", "x' or '1'='1"}) {
        auto e = doc->createElement("e");
        e->setAttribute("v", value);
        doc->documentElement()->appendChild(e);
        auto found = doc->selectNodes("//e[@v=" + xpathLiteral(value) + "]");
        ASSERT_EQ(found->length(), 1) << value;
        EXPECT_EQ(found->item(0)->getAttribute("v"), value);
        // Removing the element again keeps exactly one candidate in the document for the next
        // value.
        doc->documentElement()->removeChild(e);
    }
}
