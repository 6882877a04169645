// omrial-demo-host as a program, against clients that hold connections without asking
// anything and a request too large for the host: the host keeps the limits of the page
// hosts (per client, in all, the header timeout) and answers what it cannot hold at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/HttpClient.h"
#include "platform/isapi/tests/RawClient.h"

using platform::isapi::testing::HostProgram;
using platform::isapi::testing::httpRequest;
using platform::isapi::testing::queryOf;
using platform::isapi::testing::RawClient;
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
int stillOpen(std::vector<std::unique_ptr<RawClient>>& clients, int expected)
{
    auto count = [&] {
        int open = 0;
        for (const auto& c : clients)
            open += c->closedByServer() ? 0 : 1;
        return open;
    };
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (count() > expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(200ms);
    return count();
}


}  // namespace

TEST_F(DemoHostLimits, OneClientHoldsAtMost64ConnectionsAndOthersAreServed)
{
    uint16_t port = start({});
    ASSERT_NE(port, 0) << err;
    auto idle = idleClients("127.0.0.2", port, 70);
    EXPECT_EQ(stillOpen(idle, 64), 64);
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
    EXPECT_EQ(stillOpen(idle, 4), 4);
    EXPECT_EQ(httpRequest(port, "/shop/list.asp").status, 200);
    // Sending nothing for the header timeout loses a place.
    for (const auto& c : idle)
        EXPECT_TRUE(c->closedByServer(4s));

    // Many addresses together fill the limit in all. A further client waits in the queue
    // of the listening socket until the header timeout frees a place, then gets its page.
    std::vector<std::unique_ptr<RawClient>> many;
    for (const char* from : {"127.0.0.3", "127.0.0.4"})
        for (auto& c : idleClients(from, port, 4))
            many.push_back(std::move(c));
    std::this_thread::sleep_for(200ms);
    RawClient late("127.0.0.5", port);
    ASSERT_TRUE(late.send("GET /shop/list.asp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_FALSE(late.closedByServer(500ms));
    EXPECT_EQ(late.received, "");
    EXPECT_TRUE(late.closedByServer(5s));
    EXPECT_EQ(late.received.rfind("HTTP/1.1 200", 0), 0u) << late.received.substr(0, 200);
    for (const auto& c : many)
        EXPECT_TRUE(c->closedByServer(4s));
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
        {{"--idle-timeout"}, "--idle-timeout needs a value"},
    };
    for (const auto& c : cases) {
        err.clear();
        ASSERT_EQ(start(c.args), 0) << c.args[0];
        EXPECT_EQ(status, 2) << c.args[0];
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}
