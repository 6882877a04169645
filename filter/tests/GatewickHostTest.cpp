// gatewick-host run as a program: what it opens without an access file, and the access
// files and options it refuses at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/HttpClient.h"

using platform::isapi::testing::HostProgram;
using platform::isapi::testing::httpRequest;
namespace fs = std::filesystem;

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
