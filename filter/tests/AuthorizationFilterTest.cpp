// AuthorizationFilter on its own: activation, the blocked state, and the event lines,
// with a request context made in the test.
#include "filter/AuthorizationFilter.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "filter/FilterLog.h"
#include "testing/SyslogSink.h"

using namespace gatewick;
using namespace platform::isapi;

namespace {

class Context final : public FilterContext {
public:
    std::map<std::string, std::string> variables;
    std::vector<std::pair<std::string, std::string>> sent;

    std::optional<std::string> getServerVariable(std::string_view name) const override
    {
        auto it = variables.find(std::string(name));
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void addResponseHeaders(std::string_view) override {}
    void sendResponseHeader(std::string_view status, std::string_view headers) override
    {
        sent.emplace_back(status, headers);
    }
    bool isSecurePort() const override { return false; }
};

class Headers final : public PreprocHeaders {
public:
    explicit Headers(std::string url) : m_url(std::move(url)) {}
    std::optional<std::string> getHeader(std::string_view name) const override
    {
        return name == "url" ? std::optional<std::string>(m_url) : std::nullopt;
    }
    void setHeader(std::string_view, std::string_view) override {}
    void addHeader(std::string_view, std::string_view) override {}

private:
    std::string m_url;
};

class AuthorizationFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEventSink([this](platform::win::EventType type, std::string_view text) {
            events.emplace_back(type, std::string(text));
        });
    }
    void TearDown() override { setEventSink(nullptr); }

    FilterConfig loggingConfig()
    {
        FilterConfig c;
        c.logging = 1;
        return c;
    }
    void registerUser(AuthorizationFilter& filter, const std::string& guid, const std::string& account,
                      const std::string& name)
    {
        UserRecord r;
        setField(r.GUID, guid);
        setField(r.NTaccount, account);
        setField(r.UserName, name);
        filter.userTable().Store(r);
    }
    bool logged(platform::win::EventType type, const std::string& text) const
    {
        for (const auto& [t, e] : events)
            if (t == type && e == text)
                return true;
        return false;
    }

    std::vector<std::pair<platform::win::EventType, std::string>> events;
};

using platform::win::EventType;

}  // namespace

TEST_F(AuthorizationFilterTest, ActivationReportsLowPriorityAndItsNotifications)
{
    AuthorizationFilter filter{FilterConfig{}};
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events[0].second.starts_with("Starting filter with configuration:[process id="));
    EXPECT_FALSE(filter.isActive());

    FilterVersion version;
    version.flags = SF_NOTIFY_ORDER_HIGH;  // whatever the base set
    ASSERT_TRUE(filter.GetFilterVersion(&version));
    EXPECT_EQ(version.flags, 0x26883u);
    EXPECT_STREQ(version.filterDesc, "Gatewick");
    EXPECT_TRUE(filter.isActive());
    EXPECT_TRUE(logged(EventType::Information, "GetFilterVersion(): Filter is activated in process"));
    EXPECT_TRUE(filter.allowClassObject());
    EXPECT_FALSE(filter.isBlocked());
}

TEST_F(AuthorizationFilterTest, ClassesAskedForBeforeActivationBlockForGood)
{
    AuthorizationFilter filter{FilterConfig{}};
    EXPECT_FALSE(filter.allowClassObject());
    EXPECT_TRUE(logged(EventType::Error,
                       "The Filter is not activated in process or installed in another process - the filter blocks"));
    FilterVersion version;
    filter.GetFilterVersion(&version);  // too late
    EXPECT_TRUE(filter.isBlocked());

    for (uint32_t type : {SF_NOTIFY_PREPROC_HEADERS, SF_NOTIFY_AUTHENTICATION, SF_NOTIFY_END_OF_REQUEST}) {
        Context context;
        Headers headers("/portalix/main.asp");
        Authentication authentication;
        void* record = type == SF_NOTIFY_PREPROC_HEADERS ? static_cast<void*>(&headers) : &authentication;
        EXPECT_EQ(filter.HttpFilterProc(&context, type, record), SF_STATUS_REQ_ERROR);
        EXPECT_EQ(context.lastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(logged(EventType::Error, "THE WEBSERVER IS BLOCKED"));
}

TEST_F(AuthorizationFilterTest, EventLinesOfTheHandlers)
{
    AuthorizationFilter filter{loggingConfig()};
    registerUser(filter, "{U1}", "alice", "Alice A.");
    registerUser(filter, "{U2}", "", "No Account");

    Context known;
    known.variables = {{"HTTP_COOKIE", "TRAXISID={U1}"}, {"URL", "/portalix/orders.asp"}};
    Headers headers("/portalix/orders.asp?id=5");
    EXPECT_EQ(filter.OnPreprocHeaders(&known, &headers), SF_STATUS_REQ_NEXT_NOTIFICATION);
    EXPECT_TRUE(logged(EventType::Information, "OnPreprocHeaders(): user (Alice A.) visits (/portalix/orders.asp?id=5)"));
    Authentication authentication;
    filter.OnAuthentication(&known, &authentication);
    EXPECT_TRUE(logged(EventType::Information, "OnAuthentication(): mapping account to (alice)"));

    Context empty;
    empty.variables = {{"HTTP_COOKIE", "TRAXISID={U2}"}};
    filter.OnAuthentication(&empty, &authentication);
    EXPECT_EQ(authentication.user, "");
    EXPECT_TRUE(logged(EventType::Error, "OnAuthentication(): system account for user (No Account) is empty"));

    Context anonymous;
    anonymous.variables = {{"URL", "/portalix/orders.asp"}};
    filter.OnAuthentication(&anonymous, &authentication);
    EXPECT_EQ(authentication.user, "QxUnknown");
    EXPECT_EQ(authentication.password, "vyq");
    EXPECT_TRUE(logged(EventType::Information,
                       "OnAuthentication(): Unauthorized user for (/portalix/orders.asp), account mapped to (QxUnknown)"));

    AccessDenied denied{"/portalix/orders.asp", "/srv/orders.asp", SF_DENIED_FILTER};
    EXPECT_EQ(filter.OnAccessDenied(&known, &denied), SF_STATUS_REQ_FINISHED);
    EXPECT_TRUE(logged(EventType::Information, "OnAccessDenied(): Permission denied for page (/portalix/orders.asp), "
                                               "account (Alice A.), reason (SF_DENIED_FILTER)"));
    denied.reason = 0x3;
    filter.OnAccessDenied(&anonymous, &denied);
    EXPECT_TRUE(logged(EventType::Information, "OnAccessDenied(): Permission denied for page (/portalix/orders.asp), "
                                               "account (null), reason (unknown error)"));

    Headers config("/Portalix/Config/settings.xml");
    EXPECT_EQ(filter.OnPreprocHeaders(&anonymous, &config), SF_STATUS_REQ_ERROR);
    EXPECT_TRUE(logged(EventType::Information, "OnPreprocHeaders(): Access will be denied for: (/portalix/config/settings.xml)"));
}

// In the event log, category 0 and the event id of the entry's type lead each line.
TEST_F(AuthorizationFilterTest, EventLogLinesCarryCategoryAndEventId)
{
    setEventSink(nullptr);
    portalix::test::SyslogSink syslog;
    AuthorizationFilter filter{loggingConfig()};
    registerUser(filter, "{U2}", "", "No Account");
    Context empty;
    empty.variables = {{"HTTP_COOKIE", "TRAXISID={U2}"}};
    Authentication authentication;
    filter.OnAuthentication(&empty, &authentication);
    Headers config("/Portalix/Config/settings.xml");
    filter.OnPreprocHeaders(&empty, &config);

    auto entries = syslog.entries();
    auto found = [&](const std::string& line) {
        for (const auto& e : entries)
            if (e.find("]: " + line) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(found("[category 0, event 0xC0000004]OnAuthentication(): system account for user (No Account) is empty"));
    EXPECT_TRUE(found("[category 0, event 0x40000002]OnPreprocHeaders(): Access will be denied for: "
                      "(/portalix/config/settings.xml)"));
}

TEST_F(AuthorizationFilterTest, RedirectsAfterADenial)
{
    AuthorizationFilter filter{FilterConfig{}};
    registerUser(filter, "{U1}", "alice", "Alice");

    Context anonymous;
    anonymous.variables = {{"URL", "/portalix/orders.asp"}, {"QUERY_STRING", "id=5"}};
    AccessDenied denied{"/portalix/orders.asp", "", SF_DENIED_RESOURCE};
    EXPECT_EQ(filter.OnAccessDenied(&anonymous, &denied), SF_STATUS_REQ_FINISHED);
    ASSERT_EQ(anonymous.sent.size(), 1u);
    EXPECT_EQ(anonymous.sent[0].first, "302 Redirect");
    EXPECT_EQ(anonymous.sent[0].second, "Location: /portalix/formslogin.asp?/portalix/orders.asp?id=5\r\n\r\n");

    // The query is left off when URL and query would not fit the server's buffer.
    Context longQuery;
    longQuery.variables = {{"URL", "/portalix/orders.asp"}, {"QUERY_STRING", std::string(5100, 'q')}};
    filter.OnAccessDenied(&longQuery, &denied);
    EXPECT_EQ(longQuery.sent.at(0).second, "Location: /portalix/formslogin.asp?/portalix/orders.asp\r\n\r\n");

    Context known;
    known.variables = {{"HTTP_COOKIE", "TRAXISID={U1}"}, {"URL", "/portalix/orders.asp"}, {"QUERY_STRING", "id=5"}};
    filter.OnAccessDenied(&known, &denied);
    EXPECT_EQ(known.sent.at(0).second, "Location: /portalix/privilegedcontent.asp?/portalix/orders.asp\r\n\r\n");

    // The login and access-denied pages themselves pass unchanged: no redirect loop.
    for (const char* page : {"/portalix/formslogin.asp", "/portalix/privilegedcontent.asp"}) {
        Context c;
        AccessDenied own{page, "", SF_DENIED_RESOURCE};
        EXPECT_EQ(filter.OnAccessDenied(&c, &own), SF_STATUS_REQ_NEXT_NOTIFICATION);
        EXPECT_TRUE(c.sent.empty());
    }
}

TEST_F(AuthorizationFilterTest, CookieHeaderLimits)
{
    AuthorizationFilter filter{FilterConfig{}};
    Context c;
    c.variables["HTTP_COOKIE"] = "TRAXISID=" + std::string(45, 'v');
    EXPECT_EQ(filter.ReadUserCookie(&c), std::string(39, 'v'));
    c.variables["HTTP_COOKIE"] = "A=" + std::string(4090, 'a') + "; TRAXISID=x";  // longer than the buffer
    EXPECT_EQ(filter.ReadUserCookie(&c), std::nullopt);
    c.variables["HTTP_COOKIE"] = "";
    EXPECT_EQ(filter.ReadUserCookie(&c), std::nullopt);
}
