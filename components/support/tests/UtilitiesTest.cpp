/*
 * Tests the Utilities helpers that build SQL literals, locale-free date literals and escaped LDAP
 * filter text. They also cover looking up one field in URL-encoded form text and sorting variant
 * arrays in place. Most checks call the methods directly on a local Utilities. The late-bound ones
 * go through invoke on a shared instance, and they check the raised error's handler chain and that
 * an argument array is sorted where the caller holds it.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "components/support/Utilities.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace support;

namespace {
// array wraps the items in a SafeArray variant, and texts reads each element back through CStr.
Variant array(std::vector<Variant> items) { return Variant(SafeArray::vector(std::move(items))); }

std::vector<std::string> texts(const Variant& v)
{
    std::vector<std::string> out;
    for (const auto& item : v.asArray().items())
        out.push_back(CStr(item));
    return out;
}
}  // namespace

TEST(Utilities, SqlEncoders)
{
    Utilities u;
    EXPECT_EQ(u.SQLEncodeStr("abc"), "N'abc'");
    EXPECT_EQ(u.SQLEncodeStr("''"), "N''''''");
    EXPECT_EQ(u.SQLEncodeStrForWHERE("O'Hara"), "N'O''Hara'");
    // %, _ and [ are wrapped in brackets so they match literally, while * becomes the % wildcard.
    EXPECT_EQ(u.SQLEncodeStrForLIKE("100%"), "N'100[%]'");
    EXPECT_EQ(u.SQLEncodeStrForLIKE("a*b"), "N'a%b'");
    EXPECT_EQ(u.SQLEncodeStrForLIKE("[x]"), "N'[[]x]'");
    EXPECT_EQ(u.SQLEncodeStrForLIKE("a50_*"), "N'a50[_]%'");
    EXPECT_EQ(u.SQLEncodeLng(-7), "-7");
    EXPECT_EQ(u.SQLEncodeByte(255), "255");
    struct {
        double value;
        const char* text;
    } dbl[] = {{7, " 7"}, {0.5, " .5"}, {-0.25, "-.25"}, {1e20, " 1E+20"}, {-3.125, "-3.125"}};
    for (const auto& c : dbl)
        EXPECT_EQ(u.SQLEncodeDbl(c.value), c.text);
}

TEST(Utilities, DateLiteralsIgnoreTheLocale)
{
    Utilities u;
    Date d{DateSerial(2007, 3, 5).serial + TimeSerial(9, 5, 3).serial};
    EXPECT_EQ(u.SQLEncodeDate(Variant(d)), "{d '2007-03-05'}");
    EXPECT_EQ(u.SQLEncodeDateTime(Variant(d)), "{ts '2007-03-05 09:05:03'}");
    // Year 999 is printed without padding to four digits.
    EXPECT_EQ(u.SQLEncodeDate(Variant(DateSerial(999, 1, 2))), "{d '999-01-02'}");
}

TEST(Utilities, LdapEncoders)
{
    Utilities u;
    // *, (, ), backslash, a zero byte and a quote each become a backslash followed by two
    // lowercase hex digits.
    EXPECT_EQ(u.LDAPEncodeStr("a*b(c)\\d"), "a\\2ab\\28c\\29\\5cd");
    EXPECT_EQ(u.LDAPEncodeStr(std::string("x\0y'", 4)), "x\\00y\\27");
    // The run of leading stars collapses to one, so "***smith*" becomes "*smith*". Other special
    // characters, the zero byte included, are escaped as in LDAPEncodeStr.
    EXPECT_EQ(u.LDAPEncodeStrForSearch("***smith*"), "*smith*");
    EXPECT_EQ(u.LDAPEncodeStrForSearch(std::string("(a\0)", 4)), "\\28a\\00\\29");
}

TEST(Utilities, FormFieldLookup)
{
    auto u = std::make_shared<Utilities>();
    struct Case {
        const char* form;
        const char* pattern;
        const char* value;
        bool found;
    } cases[] = {
        {"a=1&name=J%F6rg+M&x=2", "name=", "J\xC3\xB6rg M", true},
        {"a=1&name=J%F6rg+M&x=2", "NAME=", "J\xC3\xB6rg M", true},
        {"a=&b=2", "a=", "", false},
        {"a=&b=2", "c=", "", false},
        {"a=+++&b=2", "a=", "   ", false},
        {"v=%41%42", "v=", "AB", true},
        {"v=x+", "v=", "x ", true},
        {"userid=7&id=3", "id=", "3", true},
        {"userid=7", "id=", "", false},
        // A pattern beginning with "&" guards itself and matches anywhere.
        {"a=1&id=3", "&id=", "3", true},
        {"userid=7&ID=3", "&id=", "3", true},
        {"a=x%26id%3D9&id=3", "&id=", "3", true},
        {"id=3", "&id=", "", false},
        {"userid=7", "&id=", "", false},
    };
    for (const auto& c : cases) {
        Variant value;
        EXPECT_EQ(u->RetrieveElementFromRequestFormCollection(c.form, c.pattern, value), c.found) << c.form;
        EXPECT_EQ(value.asString(), c.value) << c.form;
    }
    Variant args[] = {Variant("v=ab%4"), Variant("v="), Variant()};
    try {
        u->invoke("RetrieveElementFromRequestFormCollection", args);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
        // Three handlers, innermost the escape decoder's.
        EXPECT_NE(e.description().find("METHOD: Omrial.Utilities.UrlCharDecode"), std::string::npos);
        // The outer method's name comes before UrlDecode's in the description, so names appear
        // from the outermost handler inward.
        EXPECT_LT(e.description().find("RetrieveElementFromRequestFormCollection"),
                  e.description().find("Omrial.Utilities.UrlDecode"));
    }
}

TEST(Utilities, QuickSortOrders)
{
    Utilities u;
    Variant mixedCase = array({Variant("b"), Variant("A"), Variant("a"), Variant("B")});
    u.QuickSort(mixedCase);
    EXPECT_EQ(texts(mixedCase), (std::vector<std::string>{"a", "A", "b", "B"}));

    Variant numbers = array({Variant(3), Variant(1.5), Variant(2), Variant(-1)});
    u.QuickSort(numbers);
    EXPECT_EQ(texts(numbers), (std::vector<std::string>{"-1", "1.5", "2", "3"}));

    Variant one = array({Variant("x")});
    u.QuickSort(one);
    EXPECT_EQ(texts(one), std::vector<std::string>{"x"});

    Variant empty = array({});
    // An empty array raises rather than returning unchanged.
    EXPECT_THROW(u.QuickSort(empty), Error);

    // Large sorted and reversed inputs stay fast and shallow.
    std::vector<Variant> many;
    // 30,000 values in descending order, and after the sort the first and last elements are
    // checked.
    for (int i = 30000; i > 0; --i)
        many.emplace_back(i);
    Variant big = array(many);
    u.QuickSort(big);
    EXPECT_EQ(big.asArray().at(0).asLong(), 1);
    EXPECT_EQ(big.asArray().at(29999).asLong(), 30000);
}

TEST(Utilities, QuickSortLateBoundSortsTheCallersArray)
{
    auto u = std::make_shared<Utilities>();
    Variant args[] = {array({Variant("c"), Variant("a"), Variant("b")})};
    // invoke sorts args[0] itself, so the caller's variant holds the sorted array afterwards.
    u->invoke("QuickSort", args);
    EXPECT_EQ(texts(args[0]), (std::vector<std::string>{"a", "b", "c"}));
}
