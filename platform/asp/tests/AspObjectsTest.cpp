#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/LeastCpuTime.h"

using namespace platform;
using namespace platform::asp;

TEST(Request, FormKeepsOrderAndRepeatedNames)
{
    Request r;
    r.setMethod("POST");
    r.setBody("application/x-www-form-urlencoded", "b=2&a=x+y&A=%41%3d&empty=&flag");
    EXPECT_EQ(r.Form().Count(), 3 + 1);
    EXPECT_EQ(r.Form().Key(1), "b");
    EXPECT_EQ(r.Form().Item("a")->Count(), 2);
    EXPECT_EQ(r.Form().text("a"), "x y, A=");
    EXPECT_EQ(r.Form().text("EMPTY"), "");
    EXPECT_TRUE(r.Form().contains("empty"));
    EXPECT_FALSE(r.Form().contains("flagx"));
    EXPECT_TRUE(r.Form().Item("missing")->value().isEmpty());
    EXPECT_EQ(r.ServerVariables().text("request_method"), "POST");
}

TEST(Request, LateBoundCollectionsAnswerLikeScripts)
{
    auto r = std::make_shared<Request>();
    r->setQueryString("R_3=12x&R_3=z");
    Variant args[] = {Variant("R_3")};
    Variant list = r->invoke("QueryString", InvokeKind::PropertyGet, args);
    ASSERT_TRUE(list.isObject());
    EXPECT_EQ(list.asObject()->invokeDispid(0, InvokeKind::PropertyGet, {}).asString(), "12x, z");
    EXPECT_EQ(list.asObject()->get("Count").asLong(), 2);
}

TEST(Request, BinaryReadGoesOnWhereTheLastReadStopped)
{
    Request r;
    r.setBody("multipart/form-data; boundary=x", std::string("ab\0c", 4));
    EXPECT_EQ(r.TotalBytes(), 4);
    SafeArray first = r.BinaryRead(3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.at(2).asByte(), 0);
    EXPECT_EQ(r.BinaryRead(10).size(), 1u);
    EXPECT_EQ(r.Form().Count(), 0);
}

TEST(Server, Encoders)
{
    struct Case {
        const char* in;
        const char* url;
        const char* html;
    } cases[] = {
        {"a b", "a+b", "a b"},
        {"x&y=<1>", "x%26y%3D%3C1%3E", "x&amp;y=&lt;1&gt;"},
        {"J\xC3\xB6rg", "J%C3%B6rg", "J&#246;rg"},
        {"\xE2\x82\xAC \"q\"", "%E2%82%AC+%22q%22", "\xE2\x82\xAC &quot;q&quot;"},
        {"a-b_c.d", "a%2Db%5Fc%2Ed", "a-b_c.d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Server::URLEncode(c.in), c.url) << c.in;
        EXPECT_EQ(Server::HTMLEncode(c.in), c.html) << c.in;
    }
}

// What links and forms carry: every text comes back as it was encoded, and what comes
// in is always UTF-8, old links with Latin-1 escapes keeping their meaning.
TEST(Server, EveryTextRoundTripsThroughALink)
{
    const char* texts[] = {
        "J\xC3\xB6rg",                 // Jörg
        "caf\xC3\xA9",                 // café
        "\xC2\xA0\xC3\xBF\xC2\x80", // U+00A0, U+00FF and the control U+0080
        "\xE2\x82\xAC 5",             // € 5
        "\xF0\x9F\x98\x80",          // an emoji
        "a b&c=d+e%f?g/h#i",
        "",
    };
    for (const char* text : texts) {
        Request r;
        r.setQueryString("q=" + Server::URLEncode(text) + "&" + Server::URLEncode(text) + "=name");
        EXPECT_EQ(r.QueryString().text("q"), text) << Server::URLEncode(text);
        r.setBody("application/x-www-form-urlencoded", "f=" + Server::URLEncode(text));
        EXPECT_EQ(r.Form().text("f"), text) << Server::URLEncode(text);
        if (*text) {
            EXPECT_EQ(r.QueryString().text(text), "name") << Server::URLEncode(text);
        }
    }
}

TEST(Request, DecodingGivesUtf8AndReadsOtherBytesAsWindows1252)
{
    struct Case {
        const char* query;
        const char* value;
    };
    const Case cases[] = {
        {"v=J%F6rg", "J\xC3\xB6rg"},                 // a link made with a Latin-1 escape
        {"v=caf%E9", "caf\xC3\xA9"},
        {"v=%C3%B6%F6", "\xC3\xB6\xC3\xB6"},         // UTF-8, then a Latin-1 byte
        {"v=%80%9F", "\xE2\x82\xAC\xC5\xB8"},       // Windows-1252 € and Ÿ
        {"v=%81", "\xC2\x81"},                         // unassigned in 1252: the control of that number
        {"v=%C3", "\xC3\x83"},                         // a lead byte alone
        {"v=%E2%82", "\xC3\xA2\xE2\x80\x9A"},       // a cut sequence: its bytes one by one
        {"v=%ED%A0%80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate is no UTF-8
        {"v=%C0%AF", "\xC3\x80\xC2\xAF"},            // nor an overlong form
        {"v=J\xF6rg", "J\xC3\xB6rg"},                 // a raw Latin-1 byte
        {"v=%E2%82%AC", "\xE2\x82\xAC"},
        {"v=%zz%4", "%zz%4"},
    };
    for (const auto& c : cases) {
        Request r;
        r.setQueryString(c.query);
        EXPECT_EQ(r.QueryString().text("v"), c.value) << c.query;
    }
}

TEST(Request, ABodyOfManyFieldNamesIsReadInLinearTime)
{
    auto bodyOf = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i)
            body += "field" + std::to_string(i) + "=" + std::to_string(i) + "&";
        return body;
    };
    auto parse = [](const std::string& body, int n) {
        return portalix::test::leastCpuSeconds([&] {
            Request r;
            r.setBody("application/x-www-form-urlencoded", body);
            ASSERT_EQ(r.Form().Count(), n);
            ASSERT_EQ(r.Form().text("FIELD" + std::to_string(n - 1)), std::to_string(n - 1));
        });
    };
    const std::string small = bodyOf(4000), large = bodyOf(64000);
    double a = parse(small, 4000), b = parse(large, 64000);
    // Sixteen times the names: sixteen times the time, a few times more once the index
    // outgrows the caches; a look-up through every earlier name makes it 256 times.
    EXPECT_LT(b / a, 128.0) << a << " s against " << b << " s";
}

TEST(Server, MapPathStaysUnderTheRoot)
{
    Server s("/srv/web");
    EXPECT_EQ(s.MapPath("/pages/a.asp"), "/srv/web/pages/a.asp");
    EXPECT_EQ(s.MapPath("pages/../b.asp"), "/srv/web/b.asp");
    EXPECT_THROW(s.MapPath("/../../etc/passwd"), Error);
}

TEST(Response, RedirectAndEndStopOutput)
{
    Response r;
    r.Write("a");
    r.Redirect("/login.asp?x=1");
    r.Write("b");
    EXPECT_EQ(r.status(), 302);
    EXPECT_EQ(r.output(), "");
    ASSERT_EQ(r.headers().size(), 1u);
    EXPECT_EQ(r.headers()[0].second, "/login.asp?x=1");
}

TEST(Response, LineBreaksInHeadersAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(Response&)> call;
    };
    const Case cases[] = {
        {"Redirect to a location with CR LF", [](Response& r) { r.Redirect("/x\r\nSet-Cookie: a=1"); }},
        {"Redirect to a location with LF", [](Response& r) { r.Redirect("/x\nLocation: /y"); }},
        {"AddHeader with CR in the value", [](Response& r) { r.AddHeader("X-A", "v\rSet-Cookie: a=1"); }},
        {"AddHeader with LF in the name", [](Response& r) { r.AddHeader("X-A\nX-B", "v"); }},
        {"a cookie name with LF", [](Response& r) { r.setCookie("a\nb", "v"); }},
        {"a cookie value with CR LF", [](Response& r) { r.setCookie("a", "v\r\nSet-Cookie: b=1"); }},
        {"late-bound Redirect", [](Response& r) { r.call("Redirect", "/x\r\nX: 1"); }},
        {"late-bound AddHeader", [](Response& r) { r.call("AddHeader", "X-A", "1\r\n\r\n<html>"); }},
    };
    for (const auto& c : cases) {
        auto r = std::make_shared<Response>();
        r->Write("kept");
        int32_t number = 0;
        try {
            c.call(*r);
        } catch (const Error& e) {
            number = e.number();
        }
        EXPECT_EQ(number, err::InvalidProcedureCall) << c.what;
        EXPECT_TRUE(r->headers().empty()) << c.what;
        EXPECT_TRUE(r->cookies().empty()) << c.what;
        EXPECT_EQ(r->status(), 200) << c.what;
        EXPECT_EQ(r->output(), "kept") << c.what;
    }
}

TEST(SessionAndApplication, ValuesCompareNamesWithoutCase)
{
    auto app = std::make_shared<Application>();
    app->setValue("PellionConnection_ConnectionString", "Provider=SQLite;Data Source=x.db");
    EXPECT_EQ(app->Value("pellionconnection_connectionstring").asString(), "Provider=SQLite;Data Source=x.db");
    EXPECT_TRUE(app->Value("absent").isEmpty());
    Variant args[] = {Variant("REMOTE_USER"), Variant("jd")};
    auto session = std::make_shared<Session>("s1");
    session->invokeDispid(0, InvokeKind::PropertyPut, args);
    EXPECT_EQ(session->Value("remote_user").asString(), "jd");
    EXPECT_EQ(session->get("LCID").asLong(), 1033);
}
