// omrial-demo-host as a program, against clients that hold connections without asking
// anything, a request too large for the host, requests its server refuses or answers
// before their body, and navigation states a visitor made up: the host keeps the limits of
// the page hosts (per client, in all, the header timeout), answers what it cannot hold at
// once, and tells a visitor no more of a page's failure than whose fault it was.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/HostRequests.h"
#include "platform/isapi/tests/HttpClient.h"
#include "platform/isapi/tests/RawClient.h"
#include "testing/Eventually.h"

using platform::isapi::testing::HostProgram;
using platform::isapi::testing::httpRequest;
using platform::isapi::testing::queryOf;
using platform::isapi::testing::RawClient;
using platform::isapi::testing::stillOpen;
using portalix::test::eventually;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class DemoHostLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/omrial-demo-host-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override
    {
        host.stop();
        fs::remove_all(dir);
    }

    // Starts the host on a free port; answers the port once it serves, or 0 when it
    // ended first (its exit status and standard error then in `status` and `err`).
    uint16_t start(std::vector<std::string> args)
    {
        args.insert(args.begin(),
                    {OMRIAL_DEMO_HOST, "--port", "0", "--rows", "12", "--home", (dir / "home").string()});
        std::string line = host.start(std::move(args));
        status = host.status;
        err = host.err;
        return line.rfind("listening on ", 0) == 0 ? static_cast<uint16_t>(std::stoi(line.substr(13))) : 0;
    }

    fs::path dir;
    HostProgram host;
    int status = -1;
    std::string err;
};

// Connections that send nothing, as a client that only holds places does.
std::vector<std::unique_ptr<RawClient>> idleClients(const char* from, uint16_t port, int count)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<RawClient>(from, port));
    return clients;
}

// The connections the host keeps once it has closed what it refuses: waits (a loaded
// machine may take a while to accept them all) until no more than `expected` are open,
// then a moment longer for any it would wrongly close too.
int keptOpen(std::vector<std::unique_ptr<RawClient>>& clients, int expected)
{
    eventually([&] { return stillOpen(clients) <= expected; }, 10s, 50ms);
    std::this_thread::sleep_for(200ms);
    return stillOpen(clients);
}

}  // namespace

TEST_F(DemoHostLimits, OneClientHoldsAtMost64ConnectionsAndOthersAreServed)
{
    uint16_t port = start({});
    ASSERT_NE(port, 0) << err;
    auto idle = idleClients("127.0.0.2", port, 70);
    EXPECT_EQ(keptOpen(idle, 64), 64);
    EXPECT_EQ(httpRequest(port, "/shop/list.asp").status, 200);
}

TEST_F(DemoHostLimits, IdleConnectionsCannotLockOthersOut)
{
    uint16_t port = start({"--threads", "2", "--max-connections", "8", "--max-per-client", "4", "--header-timeout",
                           "2", "--idle-timeout", "5"});
    ASSERT_NE(port, 0) << err;

    // One address holds its share of places; the rest are closed at once, and the others
    // are served meanwhile.
    auto idle = idleClients("127.0.0.2", port, 10);
    EXPECT_EQ(keptOpen(idle, 4), 4);
    EXPECT_EQ(httpRequest(port, "/shop/list.asp").status, 200);
    // Sending nothing for the header timeout loses a place.
    for (const auto& c : idle)
        EXPECT_TRUE(c->closedByServer(4s));

    // Many addresses together fill the limit in all.
    std::vector<std::unique_ptr<RawClient>> many;
    for (const char* from : {"127.0.0.3", "127.0.0.4"})
        for (auto& c : idleClients(from, port, 4))
            many.push_back(std::move(c));
    ASSERT_TRUE(eventually([&] { return host.heldFrom({"127.0.0.3", "127.0.0.4"}) == 8; }));
    // A further client waits in the queue of the listening socket, not held by the host,
    // until the header timeout frees a place: when the host has taken it (or answered it
    // already), it holds fewer of the eight. Their number only falls from here on.
    RawClient late("127.0.0.5", port);
    ASSERT_TRUE(late.send("GET /shop/list.asp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(eventually([&] { return late.closedByServer() || host.heldFrom({"127.0.0.5"}) > 0; }));
    EXPECT_LT(host.heldFrom({"127.0.0.3", "127.0.0.4"}), 8) << "the late client was taken beyond the limit";
    // Then it gets its page.
    EXPECT_TRUE(late.closedByServer(30s));
    EXPECT_EQ(late.received.rfind("HTTP/1.1 200", 0), 0u) << late.received.substr(0, 200);
    for (const auto& c : many)
        EXPECT_TRUE(c->closedByServer(30s));
}

TEST_F(DemoHostLimits, ARequestTooLargeForAConnectionIsAnsweredAtOnce)
{
    uint16_t port = start({});
    ASSERT_NE(port, 0) << err;
    RawClient client("127.0.0.1", port);
    ASSERT_TRUE(client.send("GET /shop/list.asp?" + queryOf(480) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(client.closedByServer(2s));
    EXPECT_EQ(client.received.rfind("HTTP/1.1 414", 0), 0u) << client.received.substr(0, 200);
    // A page asked with fewer arguments is served.
    auto page = httpRequest(port, "/shop/list.asp?" + queryOf(100));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<td>"), std::string::npos);
}

TEST_F(DemoHostLimits, RefusesLimitsOutOfRange)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--max-per-client", "0"}, "--max-per-client needs a number from 1"},
        {{"--max-connections", "x"}, "--max-connections needs a number from 1"},
        {{"--header-timeout", "-1"}, "--header-timeout needs a number from 1"},
        {{"--body-timeout", "0"}, "--body-timeout needs a number from 1"},
        {{"--idle-timeout"}, "--idle-timeout needs a value"},
    };
    for (const auto& c : cases) {
        err.clear();
        ASSERT_EQ(start(c.args), 0) << c.args[0];
        EXPECT_EQ(status, 2) << c.args[0];
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

// The server's refusals and answers before a body, as every page host gives them; timeouts
// long enough that only an answer closes a connection.
TEST_F(DemoHostLimits, RequestsFramedTwoWaysOrWithMalformedFieldsAreRefusedAndClosed)
{
    uint16_t port = start({"--header-timeout", "600", "--idle-timeout", "600"});
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectExactAnswers(port, platform::isapi::testing::framingCases("/shop/list.asp"));
    platform::isapi::testing::expectExactAnswers(port, platform::isapi::testing::headerFieldCases("/shop/list.asp"));
}

TEST_F(DemoHostLimits, RequestsWithABodyAreAnsweredBeforeIt)
{
    uint16_t port = start({"--header-timeout", "600", "--idle-timeout", "600"});
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectAnsweredBeforeTheBody(port, "/shop/list.asp", "HTTP/1.1 405 Method Not Allowed",
                                                          "HTTP/1.1 200 OK");
}

TEST_F(DemoHostLimits, SlowBodiesHoldNoConnection)
{
    uint16_t port = start({"--max-connections", "48", "--max-per-client", "12", "--header-timeout", "600",
                           "--idle-timeout", "600"});
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectSlowBodiesHoldNothing(host, port, "/shop/list.asp",
                                                          {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 12);
}

namespace {

// The state of a first page sorted by `sortFields`, in the recordset's text form: action
// First, total unknown, record 1, the sort text (its length in three characters, then its
// character codes joined by "+"), not reversed, page 1, no page window.
std::string firstPageSortedBy(const std::string& sortFields)
{
    std::string codes;
    for (unsigned char c : sortFields)
        codes += (codes.empty() ? "" : "+") + std::to_string(c);
    std::string length = std::to_string(codes.size());
    return "0xz1x1x" + std::string(3 - length.size(), ' ') + length + codes + "0x1x0x0x";
}

std::string urlEncoded(const std::string& text)
{
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

}  // namespace

TEST_F(DemoHostLimits, AMadeUpNavigationStateIsTheVisitorsFaultAndTheLogsToRead)
{
    uint16_t port = start({});
    ASSERT_NE(port, 0) << err;
    const std::string byName = urlEncoded(firstPageSortedBy("I.NAME"));
    ASSERT_EQ(httpRequest(port, "/shop/list.asp?R_1=" + byName).status, 200);
    struct Case {
        std::string query;
        const char* logged;  // in the page's error in the site's log
    } cases[] = {
        {"R_1=abc", "navigation state action"},
        {"R_1=" + urlEncoded(firstPageSortedBy("I.NAME; DROP TABLE ITEM")), "'I.NAME; DROP TABLE ITEM' not found"},
        {"R_1=" + byName + "&R_1=" + byName, "navigation state"},
    };
    for (const auto& c : cases) {
        auto page = httpRequest(port, "/shop/list.asp?" + c.query);
        EXPECT_EQ(page.status, 400) << c.query;
        EXPECT_EQ(page.body, "Bad request\n") << c.query;
    }
    std::ifstream file(dir / "home" / "log" / "portalix.log");
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const auto& c : cases)
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << " in: " << log;
}

namespace {

std::vector<std::string> linesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// A sort field that holds a line break and a made-up entry after it: the page's error is one
// entry of the site's log, one line of four fields, and one line of the host's standard error
// (where the event log goes without syslog); one line there too when the log cannot be written.
TEST_F(DemoHostLimits, AVisitorsTextCannotAddALineToTheLogs)
{
    const fs::path errors = dir / "host-stderr.txt";
    // Started through the shell, which sends the host's standard error to a file.
    std::string line = host.start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$HOST_STDERR\"", OMRIAL_DEMO_HOST, "--port",
                                   "0", "--rows", "12", "--home", (dir / "home").string()},
                                  {{"HOST_STDERR", errors.string()},
                                   {"PORTALIX_SYSLOG_SOCKET", (dir / "no-syslog").string()}});
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << host.err;
    uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(13)));
    const std::string forged = "I.NAME\n2026-01-01 00:00:00\tERROR\tForged.Source\tforged line";
    const std::string query = "/shop/list.asp?R_1=" + urlEncoded(firstPageSortedBy(forged));
    const std::string written = "'I.NAME\\n2026-01-01 00:00:00\\tERROR\\tForged.Source\\tforged line' not found";

    EXPECT_EQ(httpRequest(port, query).status, 400);
    const fs::path log = dir / "home" / "log" / "portalix.log";
    auto entries = linesOf(log);
    EXPECT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    entries.resize(1);
    EXPECT_NE(entries[0].find(written), std::string::npos) << entries[0];
    EXPECT_EQ(std::count(entries[0].begin(), entries[0].end(), '\t'), 3) << entries[0];

    // A log that cannot be written: the host's own line on standard error instead.
    fs::remove(log);
    fs::create_directory(log);
    EXPECT_EQ(httpRequest(port, query).status, 400);

    auto reported = linesOf(errors);
    auto holding = [&](const std::string& word) {
        return std::count_if(reported.begin(), reported.end(),
                             [&](const std::string& l) { return l.find(word) != std::string::npos; });
    };
    EXPECT_EQ(holding("forged line"), 2) << ::testing::PrintToString(reported);
    EXPECT_EQ(holding(written), 2) << ::testing::PrintToString(reported);
    EXPECT_EQ(holding("\r"), 0) << ::testing::PrintToString(reported);
    for (const auto& l : reported) {
        if (l.find("forged line") != std::string::npos) {
            EXPECT_TRUE(l.starts_with("Nexaris-Portalix[") || l.starts_with("the log refused: ")) << l;
        }
    }
}
