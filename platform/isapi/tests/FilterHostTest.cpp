// FilterHost and AccessRules: the server half on its own and with a probe filter, over
// real HTTP on loopback.
#include "platform/isapi/FilterHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>

#include "platform/automation/Error.h"
#include "platform/isapi/AccessRules.h"
#include "platform/isapi/FilterLibrary.h"
#include "platform/isapi/tests/HttpClient.h"

using namespace platform::isapi;
using platform::isapi::testing::httpRequest;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/isapi-host-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }
    void write(const std::string& relative, const std::string& text) const
    {
        auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

private:
    std::filesystem::path m_path;
};

class FilterHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pages.write("site/index.html", "<p>home</p>");
        pages.write("site/a b.txt", "blank");
        pages.write("site/private/x.html", "private");
        pages.write("outside.txt", "outside");
        std::filesystem::create_symlink(pages.path() / "outside.txt", pages.path() / "site/link.txt");
    }
    FilterHostOptions options(AccessRules rules = {})
    {
        FilterHostOptions o;
        o.root = pages.path() / "site";
        o.access = std::move(rules);
        o.threads = 2;
        return o;
    }
    TempFolder pages;
};

}  // namespace

TEST_F(FilterHostTest, ServesPagesOfTheFolderOnly)
{
    FilterHost host(options());
    ASSERT_NE(host.port(), 0);
    struct Case {
        const char* target;
        long status;
        const char* body;
    };
    const Case cases[] = {
        {"/", 200, "<p>home</p>"},
        {"/index.html?x=1", 200, "<p>home</p>"},
        {"/a%20b.txt", 200, "blank"},
        {"/./private//x.html", 200, "private"},
        {"/missing.html", 404, nullptr},
        {"/../outside.txt", 400, nullptr},
        {"/private/%2e%2e/%2e%2e/outside.txt", 400, nullptr},
        {"/link.txt", 404, nullptr},  // a link that leads out of the folder
        {"/a%00b", 400, nullptr},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(host.port(), c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.body) {
            EXPECT_EQ(r.body, c.body) << c.target;
        }
    }
    EXPECT_EQ(httpRequest(host.port(), "/index.html").header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(httpRequest(host.port(), "/index.html", {}, "HEAD").status, 200);
    EXPECT_EQ(httpRequest(host.port(), "/index.html", {}, "DELETE").status, 405);
}

TEST_F(FilterHostTest, AccessRulesDecideWhoReadsWhat)
{
    // Without a filter nobody is logged on, so only "*" rules and uncovered paths open.
    FilterHost host(options(AccessRules::parse("account alice pw\n"
                                               "allow /private alice   # only alice\n"
                                               "allow /index.html *\n")));
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html").status, 403);
    EXPECT_EQ(httpRequest(host.port(), "/index.html").status, 200);
    EXPECT_EQ(httpRequest(host.port(), "/a%20b.txt").status, 200);
}

TEST(AccessRules, LogonAndPermissions)
{
    auto rules = AccessRules::parse("account Alice secret\naccount bob b\n"
                                    "allow /shop alice\nallow /shop/public *\nallow /shop/bob bob alice\n");
    EXPECT_TRUE(rules.logon("alice", "secret"));   // account names ignore case
    EXPECT_FALSE(rules.logon("alice", "SECRET"));  // passwords do not
    EXPECT_FALSE(rules.logon("carol", "x"));
    EXPECT_TRUE(rules.logon("", ""));

    EXPECT_TRUE(rules.mayRead("ALICE", "/shop/orders"));
    EXPECT_FALSE(rules.mayRead("bob", "/shop/orders"));
    EXPECT_FALSE(rules.mayRead("", "/shop"));
    EXPECT_TRUE(rules.mayRead("", "/shop/public/x"));
    EXPECT_TRUE(rules.mayRead("bob", "/shop/bob/"));
    EXPECT_TRUE(rules.mayRead("", "/shopping"));  // rules cover whole segments only
    EXPECT_TRUE(rules.mayRead("", "/other"));

    AccessRules open;
    EXPECT_TRUE(open.logon("anyone", "anything"));
    EXPECT_TRUE(open.mayRead("", "/x"));
}

TEST(AccessRules, MalformedLinesAreNamed)
{
    for (const char* text : {"account onlyname\n", "allow /x\n", "allow x alice\n", "permit /x *\n"}) {
        try {
            AccessRules::parse(std::string("# comment\n") + text, "rules.txt");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const platform::Error& e) {
            EXPECT_NE(e.description().find("rules.txt line 2"), std::string::npos) << e.description();
        }
    }
}

TEST_F(FilterHostTest, NotificationsOfAFilter)
{
    pages.write("site/new/page.html", "new page");
    auto o = options(AccessRules::parse("account alice pw\nallow /private alice\n"));
    o.filter = std::filesystem::path(PROBE_FILTER);
    FilterHost host(o);
    ASSERT_NE(host.filter(), nullptr);
    EXPECT_EQ(host.filter()->description(), "Probe");

    auto rewritten = httpRequest(host.port(), "/old/page.html");
    EXPECT_EQ(rewritten.status, 200);
    EXPECT_EQ(rewritten.body, "new page");
    EXPECT_EQ(rewritten.header("x-filtered"), "yes");

    auto finished = httpRequest(host.port(), "/index.html", {"X-Finish: 1"});
    EXPECT_EQ(finished.status, 204);
    EXPECT_EQ(finished.header("x-filter"), "finished");
    EXPECT_EQ(httpRequest(host.port(), "/index.html", {"X-Fail: 1"}).status, 404);

    // The account the filter names is the one the request is logged on with.
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html", {"X-User: alice", "X-Password: pw"}).status, 200);
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html", {"X-User: alice", "X-Password: no"}).status, 401);
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html").status, 403);

    // Every request ended with END_OF_REQUEST (reported once the response is out).
    auto ends = reinterpret_cast<int (*)()>(dlsym(dlopen(PROBE_FILTER, RTLD_NOW), "ProbeEndsOfRequests"));
    ASSERT_NE(ends, nullptr);
    for (int i = 0; i < 100 && ends() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ends(), 6);
}
