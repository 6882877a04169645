// HttpText: decoding, normalising, encoding and cookie reading as tables of cases.
#include "platform/isapi/HttpText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform::isapi;

// "once" removes a single layer of escapes and "fully" removes every layer: "%25253C" becomes
// "%253C", then "%3C", then "<". Escapes that are not valid stay as they are.
TEST(HttpText, PercentDecoding)
{
    struct Case {
        const char* in;
        const char* once;
        const char* fully;
    };
    const Case cases[] = {
        {"/a%20b", "/a b", "/a b"},
        {"%3Cscript%3e", "<script>", "<script>"},
        {"%253c", "%3c", "<"},
        {"%25253C", "%253C", "<"},
        {"100%", "100%", "100%"},        // stray percent stays
        {"%zz%4", "%zz%4", "%zz%4"},     // malformed escapes stay
        {"%2e%2E/", "../", "../"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecode(c.in), c.once) << c.in;
        EXPECT_EQ(percentDecodeFully(c.in), c.fully) << c.in;
    }
}

// A path that climbs above the root, a relative path or an empty one gives nullopt. "/..." is an
// ordinary name, runs of slashes collapse, and a trailing slash is kept.
TEST(HttpText, NormalisePath)
{
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/portalix/main.asp", "/portalix/main.asp"},
        {"//portalix///config", "/portalix/config"},
        {"/portalix/./config/", "/portalix/config/"},
        {"/portalix/x/../config/a.xml", "/portalix/config/a.xml"},
        {"/portalix/x/..", "/portalix/"},
        {"/..", std::nullopt},
        {"/a/../../etc/passwd", std::nullopt},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
        {"/...", "/..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalisePath(c.in), c.out) << c.in;
}

// encodePath escapes "?" and "#" as data. encodeQuery keeps "?", "/" and existing escapes such as
// "%20", but escapes a bare "%", "#", quotes, blanks and CR LF, so no value can start a new header
// line.
TEST(HttpText, EncodingForLocation)
{
    EXPECT_EQ(encodePath("/portalix/orders.asp"), "/portalix/orders.asp");
    EXPECT_EQ(encodePath("/a b/%/<x>\r\n?#"), "/a%20b/%25/%3Cx%3E%0D%0A%3F%23");
    EXPECT_EQ(encodePath("/\xC3\xA4"), "/%C3%A4");
    EXPECT_EQ(encodeQuery("id=5&x=a%20b"), "id=5&x=a%20b");
    EXPECT_EQ(encodeQuery("a=\"b c\"\r\nSet-Cookie: x"), "a=%22b%20c%22%0D%0ASet-Cookie:%20x");
    EXPECT_EQ(encodeQuery("p=100%"), "p=100%25");
    EXPECT_EQ(encodeQuery("u=/x?y#z"), "u=/x?y%23z");
}

// Only the exact, case-sensitive name counts, and the first of two values wins. Blanks around the
// name and value are trimmed. A name with no "=" or an empty header gives nullopt, while
// "TRAXISID=" gives an empty value.
TEST(HttpText, CookieValue)
{
    struct Case {
        const char* header;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"OTHER=1; TRAXISID=8A1F; X=2", "8A1F"},
        {"TRAXISID=8A1F", "8A1F"},
        {"TRAXISID=", ""},
        {" TRAXISID = 8A1F ;X=2", "8A1F"},
        {"MYTRAXISID=1; TRAXISIDX=2", std::nullopt},     // only the exact name counts
        {"X=TRAXISID=1; Y=2", std::nullopt},             // the name inside another value
        {"traxisid=1", std::nullopt},                    // case-sensitive
        {"A=1; TRAXISID=first; TRAXISID=second", "first"},
        {"TRAXISID", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cookieValue(c.header, "TRAXISID"), c.value) << c.header;
}
