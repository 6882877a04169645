#include <gtest/gtest.h>

#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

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
        {"J\xC3\xB6rg", "J%F6rg", "J&#246;rg"},
        {"\xE2\x82\xAC \"q\"", "%E2%82%AC+%22q%22", "\xE2\x82\xAC &quot;q&quot;"},
        {"a-b_c.d", "a%2Db%5Fc%2Ed", "a-b_c.d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Server::URLEncode(c.in), c.url) << c.in;
        EXPECT_EQ(Server::HTMLEncode(c.in), c.html) << c.in;
    }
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
