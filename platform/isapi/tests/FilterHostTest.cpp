// FilterHost and AccessRules: the server half on its own and with a probe filter, over
// real HTTP on loopback.
#include "platform/isapi/FilterHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/isapi/AccessRules.h"
#include "platform/isapi/FilterLibrary.h"
#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/HttpClient.h"
#include "platform/isapi/tests/RawClient.h"
#include "testing/Eventually.h"
#include "testing/HeldConnections.h"

using namespace platform::isapi;
using portalix::test::eventually;
using portalix::test::heldConnections;
using portalix::test::heldFrom;
using platform::isapi::testing::httpRequest;
using platform::isapi::testing::queryOf;
using platform::isapi::testing::RawClient;
using platform::isapi::testing::stillOpen;

namespace {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/isapi-host-XXXXXX";
        // mkdtemp fills in the X's of `pattern` in place, and the path is copied into m_path
        // before `pattern` leaves scope.
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }
    void write(const std::string& relative, const std::string& text) const
    {
        auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next write.
        std::ofstream(file) << text;
    }

private:
    std::filesystem::path m_path;
};

class FilterHostTest : public ::testing::Test {
protected:
    // link.txt in the served folder points at outside.txt, one level above it.
    void SetUp() override
    {
        pages.write("site/index.html", "<p>home</p>");
        pages.write("site/a b.txt", "blank");
        pages.write("site/private/x.html", "private");
        pages.write("outside.txt", "outside");
        std::filesystem::create_symlink(pages.path() / "outside.txt", pages.path() / "site/link.txt");
    }
    // The default AccessRules has no rules, and such rules let anyone read any path (see
    // LogonAndPermissions).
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
    // Each case pairs a target with the status and body expected. "/./private//x.html" normalises
    // to "/private/x.html", "%20" decodes to the blank of "a b.txt", "%2e%2e" twice climbs above
    // the root, and "%00" puts a NUL in the path.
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
    // The content type, HEAD and an unsupported method are checked on the same page.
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
    // /private is covered by a rule that names alice only, and an anonymous request gets 403, not
    // 401.
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html").status, 403);
    EXPECT_EQ(httpRequest(host.port(), "/index.html").status, 200);
    // "/a b.txt" is under no rule, so it stays open.
    EXPECT_EQ(httpRequest(host.port(), "/a%20b.txt").status, 200);
}

TEST(AccessRules, LogonAndPermissions)
{
    auto rules = AccessRules::parse("account Alice secret\naccount bob b\n"
                                    "allow /shop alice\nallow /shop/public *\nallow /shop/bob bob alice\n");
    // The account was written "Alice" and logs on as "alice".
    EXPECT_TRUE(rules.logon("alice", "secret"));   // account names ignore case
    EXPECT_FALSE(rules.logon("alice", "SECRET"));  // passwords do not
    EXPECT_FALSE(rules.logon("carol", "x"));
    // An empty name with an empty password logs on; it stands for nobody logged on.
    EXPECT_TRUE(rules.logon("", ""));

    EXPECT_TRUE(rules.mayRead("ALICE", "/shop/orders"));
    EXPECT_FALSE(rules.mayRead("bob", "/shop/orders"));
    // /shop names alice only, so the anonymous request is refused although /shop/public below it
    // is open.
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

// The expectations show what the probe filter does: it rewrites /old/ to /new/ and marks the
// answer, answers 204 itself for X-Finish, makes the request fail for X-Fail, and logs on with
// X-User and X-Password.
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
    // A wrong password gets 401, while no logon at all gets 403 below.
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html", {"X-User: alice", "X-Password: no"}).status, 401);
    EXPECT_EQ(httpRequest(host.port(), "/private/x.html").status, 403);

    // Every request ended with END_OF_REQUEST (reported once the response is out).
    auto ends = reinterpret_cast<int (*)()>(dlsym(dlopen(PROBE_FILTER, RTLD_NOW), "ProbeEndsOfRequests"));
    ASSERT_NE(ends, nullptr);
    // Up to 100 × 10 ms = 1 s of waiting, because the end of a request may be reported after the
    // client already has its answer.
    for (int i = 0; i < 100 && ends() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Six requests were sent above: rewritten, finished, X-Fail, two with a password and one
    // without.
    EXPECT_EQ(ends(), 6);
}

TEST_F(FilterHostTest, LinksInsideTheFolderDoNotPassTheRules)
{
    pages.write("site/secret/plans.txt", "plans");
    pages.write("site/pub/readme.txt", "readme");
    pages.write("site/pub/docs/a.txt", "a");
    namespace fs = std::filesystem;
    auto site = pages.path() / "site";
    // pub/link is a relative link to the secret folder; plans-link and absolute-link reach it by a
    // file link and by an absolute path.
    fs::create_directory_symlink("../secret", site / "pub/link");
    fs::create_symlink("../secret/plans.txt", site / "pub/plans-link.txt");
    fs::create_directory_symlink(site / "secret", site / "pub/absolute-link");
    fs::create_directory_symlink("docs", site / "pub/docs-link");
    fs::create_directory_symlink("../pub", site / "secret/pub-link");
    FilterHost host(options(AccessRules::parse("account alice pw\nallow /secret alice\nallow /pub *\n")));
    struct Case {
        const char* target;
        long status;
    } cases[] = {
        {"/pub/readme.txt", 200},
        {"/secret/plans.txt", 403},
        {"/pub/link/plans.txt", 403},
        {"/pub/plans-link.txt", 403},
        {"/pub/absolute-link/plans.txt", 403},
        {"/pub/LINK/plans.txt", 404},       // names compare exactly, as the folder does
        {"/pub/docs-link/a.txt", 200},      // a link that stays where the rules allow
        {"/secret/pub-link/readme.txt", 403},  // the requested path is checked as well
    };
    // A path reached through a link must pass the rules of its target as well as of the requested
    // path, so every way into /secret gives 403.
    for (const auto& c : cases)
        EXPECT_EQ(httpRequest(host.port(), c.target).status, c.status) << c.target;
}

TEST(AccessRules, ClosedRulesOpenOnlyTheirPages)
{
    auto rules = AccessRules::closed("QxUnknown", "vyq", {"/portalix/formslogin.asp"});
    EXPECT_TRUE(rules.logon("qxunknown", "vyq"));
    EXPECT_FALSE(rules.logon("QxUnknown", "other"));
    EXPECT_FALSE(rules.logon("alice", "a1"));
    EXPECT_TRUE(rules.mayRead("QxUnknown", "/portalix/formslogin.asp"));
    EXPECT_TRUE(rules.mayRead("", "/portalix/formslogin.asp"));
    for (const char* path : {"/", "/portalix/", "/portalix/main.asp", "/other/x.html", "/portalix/formslogin.aspx"})
        EXPECT_FALSE(rules.mayRead("QxUnknown", path)) << path;
    EXPECT_TRUE(rules.hasAccount("QXUNKNOWN"));
    EXPECT_FALSE(rules.hasAccount("alice"));
}

namespace {

// Opens connections that send part of a request's headers, as a slow client does.
std::vector<std::unique_ptr<RawClient>> slowClients(const char* from, uint16_t port, int count)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RawClient>(from, port));
        // Without the blank line after the headers, the request is never complete and each
        // connection waits on the header timeout.
        clients.back()->send("GET /index.html HTTP/1.1\r\nHost: x\r\n");
    }
    return clients;
}

}  // namespace

TEST_F(FilterHostTest, ASlowClientCannotLockOthersOut)
{
    // With 6 per client and 24 in all, 40 connections from one address fill only a quarter of the
    // limit.
    auto o = options();
    o.threads = 2;
    o.maxConnections = 24;
    o.maxConnectionsPerClient = 6;
    o.headerTimeout = std::chrono::seconds(1);
    // The idle timeout (5 s) is longer than the header timeout (1 s), so it is the header timeout
    // that closes the slow connections below.
    o.idleTimeout = std::chrono::seconds(5);
    FilterHost host(o);

    // One address holds at most its share, and the others are served meanwhile.
    auto slow = slowClients("127.0.0.2", host.port(), 40);
    // A connection the client sees closed may still wait a moment for the server to let
    // go of its socket.
    EXPECT_TRUE(eventually([&] { return stillOpen(slow) <= 6 && heldFrom(getpid(), host.port(), {"127.0.0.2"}) <= 6; }));
    // Once settled, exactly the per-client limit is held, on both the client's and the server's
    // side.
    EXPECT_EQ(heldFrom(getpid(), host.port(), {"127.0.0.2"}), 6);
    EXPECT_EQ(stillOpen(slow), 6);
    EXPECT_EQ(httpRequest(host.port(), "/index.html").status, 200);

    // Sending a byte now and then does not keep a connection past the header timeout.
    EXPECT_TRUE(eventually([&] {
        for (const auto& c : slow)
            c->send("X");
        return stillOpen(slow) == 0;
    }));
    EXPECT_TRUE(eventually([&] { return heldFrom(getpid(), host.port(), {"127.0.0.2"}) == 0; }));

    // The limit in all: many addresses together fill it. A further client waits in the
    // queue of the listening socket, not held, until the header timeout frees a place.
    std::vector<std::unique_ptr<RawClient>> many;
    // 5 addresses × 6 = 30 clients, each address within its own limit, but together past the limit
    // of 24, so 6 of them wait in the listen queue.
    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
        for (auto& c : slowClients(from, host.port(), 6))
            many.push_back(std::move(c));
    // 24 held connections is the whole limit in all.
    EXPECT_TRUE(eventually([&] { return heldConnections(getpid(), host.port()).size() == 24u; }));  // the limit, full
    RawClient late("127.0.0.8", host.port());
    // "Connection: close" makes the server close after its one answer, which lets closedByServer
    // mark the end of the answer.
    ASSERT_TRUE(late.send("GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    // It is not refused: it gets its page once a place is freed.
    EXPECT_TRUE(late.closedByServer(std::chrono::seconds(30)));
    EXPECT_EQ(late.received.rfind("HTTP/1.1 200", 0), 0u) << late.received;
    for (const auto& c : many)
        EXPECT_TRUE(c->closedByServer(std::chrono::seconds(30)));
}

TEST_F(FilterHostTest, AKeptConnectionIsClosedWhenIdle)
{
    auto o = options();
    // The idle timeout keeps its default of 30 s, so the 3 s header timeout, counted from the
    // previous answer, is what closes the kept connection.
    o.headerTimeout = std::chrono::seconds(3);
    FilterHost host(o);
    RawClient client("127.0.0.1", host.port());
    // Counts the copies of the page's body received so far on the one connection.
    auto answers = [&] {
        size_t n = 0;
        for (size_t at = client.received.find("<p>home</p>"); at != std::string::npos;
             at = client.received.find("<p>home</p>", at + 1))
            ++n;
        return n;
    };
    // The connection stays for a next request, then goes once it has waited in vain.
    for (size_t request = 1; request <= 2; ++request) {
        ASSERT_TRUE(client.send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Stops waiting early if the server closes, and the next assertion then reports what was
        // received.
        ASSERT_TRUE(eventually([&] { return client.closedByServer() || answers() == request; }));
        ASSERT_EQ(answers(), request) << client.received;
    }
    // After two answers the connection is still held, waiting for a third request.
    EXPECT_EQ(heldFrom(getpid(), host.port(), {"127.0.0.1"}), 1);
    EXPECT_TRUE(client.closedByServer(std::chrono::seconds(30)));
    EXPECT_TRUE(eventually([&] { return heldFrom(getpid(), host.port(), {"127.0.0.1"}) == 0; }));
}

TEST_F(FilterHostTest, ARequestTooLargeForAConnectionIsAnsweredAtOnce)
{
    // Each case must be answered within 2 s, well under the 10 s header timeout, so the answer
    // comes at once and not from a timeout.
    FilterHost host(options());  // the default timeouts: 10 s for the headers, 30 s idle
    std::string headerLines;
    for (int i = 0; i < 2000; ++i)
        headerLines += "X-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"480 query arguments", "GET /index.html?" + queryOf(480) + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"150 query arguments after a 25 KB method",
         std::string(25000, 'G') + " /index.html?" + queryOf(150) + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"a 40 KB path", "GET /" + std::string(40000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"2,000 header lines", "GET /index.html HTTP/1.1\r\nHost: x\r\n" + headerLines + "\r\n", "HTTP/1.1 431"},
    };
    for (const auto& c : cases) {
        RawClient client("127.0.0.1", host.port());
        ASSERT_TRUE(client.send(c.request)) << c.what;
        EXPECT_TRUE(client.closedByServer(std::chrono::seconds(2))) << c.what;
        // The status must stand at the very start of what was received.
        EXPECT_EQ(client.received.rfind(c.status, 0), 0u) << c.what << ": " << client.received.substr(0, 200);
    }
    // A request that fits is served, on a server that goes on serving.
    EXPECT_EQ(httpRequest(host.port(), "/index.html?" + queryOf(300)).status, 200);
}
