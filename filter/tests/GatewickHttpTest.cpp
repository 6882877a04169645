// Gatewick in front of real HTTP on loopback: the filter library loaded by the host in
// this process, users registered through Gatewick.Connector as the login pages do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/isapi/FilterHost.h"
#include "platform/isapi/tests/HttpClient.h"

using platform::CreateObject;
using platform::ObjectPtr;
using platform::Variant;
using platform::isapi::testing::httpRequest;

namespace {

// Removed when the process ends normally; a death-test child removes its own.
struct TestFolder {
    std::filesystem::path path;
    TestFolder()
    {
        char pattern[] = "/tmp/gatewick-http-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TestFolder() { remove(); }
    void remove() const
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
} testFolderOwner;
const std::filesystem::path& testFolder = testFolderOwner.path;

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Pages, accounts and settings; the settings must be in place before the library loads.
platform::isapi::FilterHostOptions prepare()
{
    write(testFolder / "settings.ini",
          "[HKEY_LOCAL_MACHINE\\Software\\Zendrel Global\\Nexaris\\Portalix\\Authorization Filter]\n"
          "Logging=dword:1\n");
    setenv("PORTALIX_SETTINGS", (testFolder / "settings.ini").c_str(), 1);
    auto root = testFolder / "pages";
    write(root / "portalix/formslogin.asp", "login page");
    write(root / "portalix/privilegedcontent.asp", "access denied page");
    write(root / "portalix/orders.asp", "orders");
    write(root / "portalix/main.asp", "main");
    write(root / "portalix/my orders.asp", "my orders");
    write(root / "portalix/config/settings.xml", "<secret/>");
    write(root / "portalix/configuration.asp", "configuration");
    write(root / "portalix/pub/index.html", "public");
    std::filesystem::remove(root / "portalix/pub/orders-link.asp");
    std::filesystem::create_symlink("../orders.asp", root / "portalix/pub/orders-link.asp");
    platform::isapi::FilterHostOptions options;
    options.root = root;
    options.filter = std::filesystem::path(GATEWICK_LIBRARY);
    options.threads = 4;
    options.access = platform::isapi::AccessRules::parse(
        "account QxUnknown vyq\naccount alice a1\naccount bob b1\n"
        "allow /portalix/ alice bob\n"
        "allow /portalix/formslogin.asp *\n"
        "allow /portalix/privilegedcontent.asp QxUnknown alice\n"
        "allow /portalix/orders.asp alice\n"
        "allow /portalix/configuration.asp *\n"
        "allow /portalix/pub/ QxUnknown alice bob\n");
    return options;
}

ObjectPtr object(const Variant& v) { return v.isObject() ? v.asObject() : nullptr; }

class GatewickHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host = std::make_unique<platform::isapi::FilterHost>(prepare()); }
    static void TearDownTestSuite() { host.reset(); }

    static uint16_t port() { return host->port(); }
    static ObjectPtr connector() { return CreateObject("Gatewick.Connector"); }

    // Registers a user as the login page does.
    static void logIn(const std::string& guid, const std::string& account, const std::string& password,
                      const std::string& name = "Test User")
    {
        auto user = object(connector()->call("CreateUser", guid));
        ASSERT_TRUE(user);
        user->put("NTaccount", account);
        user->put("NTpassword", password);
        user->put("UserName", name);
        user->call("Update");
    }

    static platform::isapi::testing::HttpResponse get(const std::string& target, const std::string& cookie = {})
    {
        std::vector<std::string> headers;
        if (!cookie.empty())
            headers.push_back("Cookie: " + cookie);
        return httpRequest(port(), target, headers);
    }

    static inline std::unique_ptr<platform::isapi::FilterHost> host;
};

}  // namespace

TEST_F(GatewickHttp, UnknownVisitorIsSentToTheLoginPage)
{
    for (const std::string cookie : {"", "TRAXISID={NEVER-REGISTERED}", "OTHER=x"}) {
        auto r = get("/portalix/orders.asp?id=5", cookie);
        EXPECT_EQ(r.status, 302) << cookie;
        EXPECT_EQ(r.header("location"), "/portalix/formslogin.asp?/portalix/orders.asp?id=5") << cookie;
    }
    auto login = get("/portalix/formslogin.asp");
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.body, "login page");
}

TEST_F(GatewickHttp, RegisteredUserPassesAsItsAccount)
{
    logIn("{A11CE000-0000-0000-0000-000000000001}", "alice", "a1");
    auto r = get("/portalix/orders.asp?id=5", "OTHER=1; TRAXISID={A11CE000-0000-0000-0000-000000000001}; X=2");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "orders");  // only alice may read it
    auto stamp = connector()->call("GetTimeStampForUserID", "{A11CE000-0000-0000-0000-000000000001}");
    EXPECT_NEAR(stamp.asLong(), static_cast<double>(std::time(nullptr)), 2.0);

    // The cookie must be the cookie of that name, not the name inside another value.
    auto hidden = get("/portalix/orders.asp", "X=TRAXISID={A11CE000-0000-0000-0000-000000000001}");
    EXPECT_EQ(hidden.status, 302);
    EXPECT_EQ(hidden.header("location"), "/portalix/formslogin.asp?/portalix/orders.asp");
}

TEST_F(GatewickHttp, AccessDeniedSendsKnownUsersToTheAccessDeniedPage)
{
    logIn("{B0B00000-0000-0000-0000-000000000002}", "bob", "b1");
    auto r = get("/portalix/orders.asp?id=5", "TRAXISID={B0B00000-0000-0000-0000-000000000002}");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("location"), "/portalix/privilegedcontent.asp?/portalix/orders.asp");

    // A denial of the access-denied page itself goes out as the server's own refusal.
    auto own = get("/portalix/privilegedcontent.asp", "TRAXISID={B0B00000-0000-0000-0000-000000000002}");
    EXPECT_EQ(own.status, 403);
    EXPECT_TRUE(own.header("location").empty());

    // A wrong account password fails the logon: also a denial.
    logIn("{BAD00000-0000-0000-0000-000000000003}", "alice", "wrong");
    auto logon = get("/portalix/main.asp", "TRAXISID={BAD00000-0000-0000-0000-000000000003}");
    EXPECT_EQ(logon.status, 302);
    EXPECT_EQ(logon.header("location"), "/portalix/privilegedcontent.asp?/portalix/main.asp");
}

TEST_F(GatewickHttp, RefusedUrls)
{
    const char* refused[] = {
        "/Portalix/Page.asp?x=%3CSCRIPT%3E",
        "/portalix/page.asp?x=%3cimg%20src=x%20onerror=alert(1)%3e",
        "/portalix/page.asp?next=JavaScript%3Aalert(1)",
        "/portalix/page.asp?next=javascript:alert(1)",
        "/portalix/page.asp?next=java%09script:alert(1)",
        "/portalix/page.asp?x=%253cscript%253e",            // double encoding
        "/portalix/page.asp?x=%25253Cscript",               // triple encoding
        "/Portalix/Config/settings.xml",
        "/portalix/configuration.asp",                      // the folder test is a prefix test
        "/portalix/./config/settings.xml",
        "//portalix//config/settings.xml",
        "/portalix/x/../config/settings.xml",
        "/portalix/%63onfig/settings.xml",
        "/portalix%2fconfig%2fsettings.xml",
    };
    for (const char* target : refused) {
        auto r = get(target);
        EXPECT_EQ(r.status, 403) << target;
        EXPECT_TRUE(r.header("location").empty()) << target;
    }
    EXPECT_EQ(get("/../portalix/main.asp").status, 400);
    // Decoded once, as the host maps it, "%2563onfig" is a name of its own, not the folder:
    // sent on to the login page as any page of an unknown visitor.
    EXPECT_EQ(get("/portalix/%2563onfig/settings.xml").status, 302);
    EXPECT_EQ(get("/portalix/main.asp?q=" + std::string(5200, 'q')).status, 414);  // past the URL buffer
    // Not refused: sent on to the login page as any page of an unknown visitor.
    EXPECT_EQ(get("/portalix/main.asp").status, 302);
}

TEST_F(GatewickHttp, RedirectLocationIsEncoded)
{
    auto r = get("/portalix/my%20orders.asp?a=%22%0d%0aSet-Cookie:%20x=1&b=<c>");
    // "<" is script text; without it the query goes along, encoded.
    EXPECT_EQ(r.status, 403);
    auto ok = get("/portalix/my%20orders.asp?a=%0d%0aSet-Cookie:%20x=1&b=\"q\"");
    EXPECT_EQ(ok.status, 302);
    EXPECT_EQ(ok.header("location"), "/portalix/formslogin.asp?/portalix/my%20orders.asp?a=%0d%0aSet-Cookie:%20x=1&b=%22q%22");
    EXPECT_TRUE(ok.header("set-cookie").empty());
}

TEST_F(GatewickHttp, ALinkServesNothingItsTargetsRulesRefuse)
{
    logIn("{A11CE000-0000-0000-0000-000000000006}", "alice", "a1");
    logIn("{B0B00000-0000-0000-0000-000000000007}", "bob", "b1");
    struct Case {
        const char* cookie;
        const char* target;
        long status;
        const char* location;
    } cases[] = {
        {"", "/portalix/pub/index.html", 200, ""},
        {"", "/portalix/pub/orders-link.asp", 302, "/portalix/formslogin.asp?/portalix/pub/orders-link.asp"},
        {"TRAXISID={B0B00000-0000-0000-0000-000000000007}", "/portalix/pub/orders-link.asp", 302,
         "/portalix/privilegedcontent.asp?/portalix/pub/orders-link.asp"},
        {"TRAXISID={A11CE000-0000-0000-0000-000000000006}", "/portalix/pub/orders-link.asp", 200, ""},
    };
    for (const auto& c : cases) {
        auto r = get(c.target, c.cookie);
        EXPECT_EQ(r.status, c.status) << c.cookie << " " << c.target;
        EXPECT_EQ(r.header("location"), c.location) << c.cookie << " " << c.target;
        if (c.status == 200) {
            EXPECT_NE(r.body, "") << c.target;
        }
    }
}

TEST_F(GatewickHttp, LogoutEndsTheSession)
{
    const std::string guid = "{10C0FF00-0000-0000-0000-000000000004}";
    logIn(guid, "alice", "a1");
    EXPECT_EQ(get("/portalix/orders.asp", "TRAXISID=" + guid).status, 200);

    connector()->call("RemoveUser", guid);
    auto r = get("/portalix/orders.asp", "TRAXISID=" + guid);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("location"), "/portalix/formslogin.asp?/portalix/orders.asp");
    EXPECT_EQ(connector()->call("GetTimeStampForUserID", guid).asLong(), 0);
    EXPECT_FALSE(object(connector()->call("GetUser", guid)));
    connector()->call("RemoveUser", guid);  // again: not an error
}

TEST_F(GatewickHttp, ConnectorAndUserObjects)
{
    auto c = CreateObject("Gatewick.Connector.1");
    EXPECT_EQ(c->className(), "Connector");
    EXPECT_FALSE(object(c->call("GetUser", "{NEVER-STORED}")));

    const std::string guid = "{0BJEC700-0000-0000-0000-000000000005}";
    auto created = object(c->call("CreateUser", guid));
    created->put("UserName", std::string(40, 'n'));
    created->put("Account", std::string(200, 'a'));
    created->put("Password", "portal-pw");
    created->put("NTaccount", "alice");
    created->call("Update");

    auto read = object(c->call("GetUser", guid));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->get("UserName").asString(), std::string(31, 'n'));
    EXPECT_EQ(read->get("Account").asString(), std::string(127, 'a'));
    EXPECT_EQ(read->get("Password").asString(), "portal-pw");
    EXPECT_NEAR(c->call("GetTimeStampForUserID", guid).asLong(), static_cast<double>(std::time(nullptr)), 2.0);

    // A copy: Update without a property write stores nothing, even after the table changed.
    auto replacement = object(c->call("CreateUser", guid));
    replacement->put("NTaccount", "bob");
    replacement->call("Update");  // replaces the whole record: fields not written are empty
    read->call("Update");
    auto now = object(c->call("GetUser", guid));
    EXPECT_EQ(now->get("NTaccount").asString(), "bob");
    EXPECT_EQ(now->get("UserName").asString(), "");
    EXPECT_EQ(now->get("Account").asString(), "");

    // Made by its ProgID, a User is empty and stores nothing.
    auto loose = CreateObject("Gatewick.User");
    EXPECT_EQ(loose->get("NTaccount").asString(), "");
    loose->call("Update");
    EXPECT_FALSE(object(c->call("GetUser", "")));
}

// The classes asked for in a process whose server has not activated the filter: refused,
// and the filter of that process refuses every request from then on. Runs in a process of
// its own, as the blocked state lasts for the life of the process.
TEST(GatewickBlocked, ClassesBeforeActivationBlockTheFilter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto fail = [](const char* what) {
                std::fprintf(stderr, "%s\n", what);
                testFolderOwner.remove();
                std::_Exit(1);
            };
            try {
                CreateObject("Gatewick.Connector");
                fail("the class was created before activation");
            } catch (const platform::Error& e) {
                if (e.number() != static_cast<int32_t>(0x80040111))
                    fail("not CLASS_E_CLASSNOTAVAILABLE");
            }
            platform::isapi::FilterHost blocked(prepare());  // activates the filter: too late
            if (httpRequest(blocked.port(), "/portalix/formslogin.asp").status != 403)
                fail("a request passed the blocked filter");
            testFolderOwner.remove();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
