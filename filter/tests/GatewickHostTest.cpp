// gatewick-host run as a program: what it opens without an access file, the access
// files and options it refuses at start, the paths its filter judges, and the requests its
// server refuses or answers before their body.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/HostRequests.h"
#include "platform/isapi/tests/HttpClient.h"
#include "platform/isapi/tests/RawClient.h"
#include "testing/Eventually.h"

using platform::isapi::testing::HostProgram;
using platform::isapi::testing::httpRequest;
using platform::isapi::testing::RawClient;
using portalix::test::eventually;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class GatewickHost : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        char pattern[] = "/tmp/gatewick-host-XXXXXX";
        dir = mkdtemp(pattern);
        write("pages/portalix/formslogin.asp", "login page");
        write("pages/portalix/main.asp", "main");
        write("pages/index.html", "home");
        write("settings.ini", "");  // the filter's defaults
    }
    void TearDown() override
    {
        stop();
        fs::remove_all(dir);
    }

    void write(const std::string& relative, const std::string& text) const
    {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << text;
    }

    // Starts the program; answers its port once it serves, or 0 when it ended first
    // (its exit status and standard error then in `status` and `err`).
    uint16_t start(std::vector<std::string> args)
    {
        args.insert(args.begin(), {GATEWICK_HOST, "--port", "0", "--address", "127.0.0.1", "--root",
                                   (dir / "pages").string()});
        served = host.start(std::move(args), {{"PORTALIX_SETTINGS", (dir / "settings.ini").string()}});
        status = host.status;
        err = host.err;
        std::smatch m;
        return std::regex_search(served, m, std::regex(" port ([0-9]+)")) ? static_cast<uint16_t>(std::stoi(m[1]))
                                                                           : 0;
    }

    void stop() { host.stop(); }

    // Starts the program with an access file that opens /portalix/ to everyone, so that
    // only the filter keeps visitors out of /portalix/config, and with header and idle
    // timeouts long enough that only an answer closes a connection.
    uint16_t startOpen(std::vector<std::string> args = {})
    {
        write("open.txt", "account QxUnknown vyq\nallow /portalix/ *\n");
        args.insert(args.end(), {"--access", (dir / "open.txt").string(), "--header-timeout", "600", "--idle-timeout",
                                 "600"});
        return start(std::move(args));
    }

    HostProgram host;
    int status = -1;
    std::string err, served;
};

}  // namespace

TEST_F(GatewickHost, WithoutAnAccessFileOnlyTheLoginPageIsOpen)
{
    uint16_t port = start({});
    ASSERT_NE(port, 0) << err;
    EXPECT_NE(served.find("only /portalix/formslogin.asp is open"), std::string::npos) << served;
    struct Case {
        const char* target;
        long status;
        const char* location;
    } cases[] = {
        {"/portalix/formslogin.asp", 200, ""},
        {"/portalix/main.asp", 302, "/portalix/formslogin.asp?/portalix/main.asp"},
        {"/index.html", 302, "/portalix/formslogin.asp?/index.html"},
        {"/", 302, "/portalix/formslogin.asp?/"},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(port, c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.header("location"), c.location) << c.target;
    }
}

TEST_F(GatewickHost, RefusesAccessFilesAndOptionsThatWouldNotWork)
{
    write("no-anonymous.txt", "account alice a1\nallow /portalix/ alice\n");
    write("wrong-password.txt", "account QxUnknown nope\nallow /portalix/formslogin.asp *\n");
    write("malformed.txt", "account QxUnknown vyq\npermit /x *\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> words;
    } cases[] = {
        {{"--access", (dir / "no-anonymous.txt").string()}, {"has no account QxUnknown", "AA", "AP", "no-anonymous.txt"}},
        {{"--access", (dir / "wrong-password.txt").string()}, {"another password", "AP"}},
        {{"--access", (dir / "malformed.txt").string()}, {"malformed.txt line 2", "unknown rule"}},
        {{"--access", (dir / "missing.txt").string()}, {"cannot read the access file", "missing.txt"}},
        {{"--max-per-client", "0"}, {"--max-per-client needs a number from 1", "usage:"}},
        {{"--header-timeout", "-1"}, {"--header-timeout needs a number from 1"}},
        {{"--body-timeout", "0"}, {"--body-timeout needs a number from 1"}},
        {{"--idle-timeout"}, {"--idle-timeout needs a value"}},
    };
    for (const auto& c : cases) {
        err.clear();
        ASSERT_EQ(start(c.args), 0) << c.args[0];
        EXPECT_EQ(status, 2) << c.args[0];
        for (const char* word : c.words)
            EXPECT_NE(err.find(word), std::string::npos) << word << " in: " << err;
        EXPECT_EQ(err.find("vyq"), std::string::npos) << err;  // the anonymous password stays unsaid
    }

    // The same access file with the anonymous account works.
    write("good.txt", "account QxUnknown vyq\nallow /portalix/formslogin.asp *\n");
    uint16_t port = start({"--access", (dir / "good.txt").string()});
    ASSERT_NE(port, 0) << err;
    EXPECT_EQ(httpRequest(port, "/portalix/formslogin.asp").status, 200);
}

TEST_F(GatewickHost, TheFilterJudgesThePathTheHostServes)
{
    write("pages/portalix/config/db.ini", "secret");
    uint16_t port = startOpen();
    ASSERT_NE(port, 0) << err;
    struct Case {
        const char* target;
        long status;
    } cases[] = {
        {"/portalix/config/db.ini", 403},
        // Decoded once, as the host decodes it, an encoded "%2e" is a name of its own, which
        // the ".." after it removes again.
        {"/portalix/config/%252e%252e/../db.ini", 403},
        {"/portalix/config/%25%32%65%25%32%65/../db.ini", 403},
        {"/portalix/config/%25252e%25252e/../db.ini", 403},
        {"/portalix/config/%252E%252e/../db.ini", 403},
        {"/portalix/x/%2E%2E/config/db.ini", 403},
        // Overlong UTF-8 for "." and "/" are bytes, not dots or slashes, to the host.
        {"/portalix/config/%c0%ae%c0%ae/../db.ini", 403},
        {"/portalix/config%c0%afdb.ini", 403},
        {"/portalix/%c0%ae%c0%ae/portalix/config/db.ini", 404},
        // Decoded once, the folder's name is another name, whose file does not exist.
        {"/portalix/%2563onfig/db.ini", 404},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(port, c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    }
    EXPECT_EQ(httpRequest(port, "/portalix/main.asp").body, "main");
}

TEST_F(GatewickHost, RequestsFramedTwoWaysAreRefusedAndClosed)
{
    uint16_t port = startOpen();
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectExactAnswers(port, platform::isapi::testing::framingCases("/portalix/main.asp"));
}

TEST_F(GatewickHost, MalformedHeaderFieldsAreRefusedAndClosed)
{
    uint16_t port = startOpen();
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectExactAnswers(port,
                                                 platform::isapi::testing::headerFieldCases("/portalix/main.asp"));
    // HTTP/1.0 has no Host to require.
    bool closed = false;
    auto page = platform::isapi::testing::exchange(port, "GET /portalix/main.asp HTTP/1.0\r\n\r\n", closed);
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
}

TEST_F(GatewickHost, RequestsWithABodyAreAnsweredBeforeIt)
{
    uint16_t port = startOpen();
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectAnsweredBeforeTheBody(port, "/portalix/main.asp", "HTTP/1.1 405 Method Not Allowed",
                                                          "HTTP/1.1 200 OK");
}

TEST_F(GatewickHost, SlowBodiesHoldNoConnection)
{
    uint16_t port = startOpen({"--max-connections", "48", "--max-per-client", "12"});
    ASSERT_NE(port, 0) << err;
    platform::isapi::testing::expectSlowBodiesHoldNothing(host, port, "/portalix/main.asp",
                                                          {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 12);
}

TEST_F(GatewickHost, ARequestWithABodyEndsItsConnectionByTheBodyTimeout)
{
    // An answer far larger than the sockets hold, which the client never takes while it
    // sends its body a byte now and then: only the body timeout ends the connection.
    write("pages/portalix/big.bin", "");
    fs::resize_file(dir / "pages/portalix/big.bin", 256 << 20);
    uint16_t port = startOpen({"--body-timeout", "2"});
    ASSERT_NE(port, 0) << err;
    RawClient client("127.0.0.7", port);
    ASSERT_TRUE(client.send("GET /portalix/big.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nx"));
    ASSERT_TRUE(eventually([&] { return host.heldFrom({"127.0.0.7"}) == 1; }, 60s, 10ms));
    EXPECT_TRUE(eventually(
        [&] {
            client.send("x");
            return host.heldFrom({"127.0.0.7"}) == 0;
        },
        60s, 200ms));
}
