// A pooled connection that the server dropped while it lay in the pool (an idle timeout,
// a restart) is replaced when it is taken again; a server that is down gives its error
// and is used again as soon as it is back.
#include <chrono>

#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "platform/automation/SafeArray.h"
#include "testing/Eventually.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::server;
using directory_test::SlapdServer;
using platform::Variant;
using profacet::BStr;

namespace {

std::shared_ptr<DSXObject> alice(const std::string& hostText)
{
    auto o = platform::makeObject<DSXObject>();
    BStr h = hostText, container = std::string("ou=People,o=Org"), object = std::string("cn=alice"),
         user = std::string(SlapdServer::managerDn), pw = std::string(SlapdServer::managerPassword);
    Variant list;
    o->Init(&h, &container, &object, &user, &pw, &list);
    return o;
}

std::string mail(DSXObject& o)
{
    BStr attribute = std::string("mail");
    return o.GetAttribValue(&attribute).asArray().at(0).asString();
}

// A search over a connection straight from the pool: its result code.
int searchThroughThePool(int port)
{
    LdapSession* handle = GetConnection(std::string("127.0.0.1"), port, std::string(SlapdServer::managerDn),
                                        std::string(SlapdServer::managerPassword));
    std::vector<LdapEntry> entries;
    std::vector<std::string> attributes{"cn"};
    int rc = handle->Search("cn=alice,ou=People,o=Org", LdapScope::Base, "(objectclass=*)", &attributes, entries);
    ReleaseConnection(handle);
    return rc;
}

// Waits until the server has closed every client connection, the pooled one included
// (its idle timeout); the time is only a guard against a server that never does.
bool closedByTheServer(const SlapdServer& s)
{
    return portalix::test::eventually([&] { return s.clientConnections() == 0; }, std::chrono::seconds(120),
                                      std::chrono::milliseconds(200));
}

// Starts the shared server again when a test that stopped it ends early.
struct RunningAgain {
    ~RunningAgain()
    {
        try {
            server().restart();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

}  // namespace

class Reconnect : public directory_test::SlapdTest {};

TEST_F(Reconnect, ConnectionClosedWhileIdleIsReplaced)
{
    SlapdServer idle(2);  // closes connections left idle for 2 seconds
    CreatePool(1, 1);
    auto entry = alice(idle.hostText());
    EXPECT_EQ(mail(*entry), "alice@example.org");
    ASSERT_TRUE(closedByTheServer(idle));
    EXPECT_EQ(mail(*entry), "alice@example.org");
    // The connection that took the dropped one's place is dropped in its turn, and a
    // search straight through the pool gets a working one again.
    ASSERT_TRUE(closedByTheServer(idle));
    EXPECT_EQ(searchThroughThePool(idle.port()), 0);
    EXPECT_EQ(CurrentPool()->size(), 1u);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}

TEST_F(Reconnect, ServerRestartedBetweenOperations)
{
    CreatePool(1, 1);
    auto entry = alice(host());
    EXPECT_EQ(mail(*entry), "alice@example.org");
    server().restart();
    EXPECT_EQ(mail(*entry), "alice@example.org");
    server().restart();
    EXPECT_EQ(searchThroughThePool(server().port()), 0);
    EXPECT_EQ(CurrentPool()->size(), 1u);
}

TEST_F(Reconnect, ServerThatIsDownGivesItsErrorUntilItIsBack)
{
    EventCapture events;
    CreatePool(1, 1);
    auto entry = alice(host());
    EXPECT_EQ(mail(*entry), "alice@example.org");
    {
        RunningAgain again;
        server().stop();
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto error = errorOf([&] { mail(*entry); });
            EXPECT_EQ(error.number(), DSX_E_FAIL);
            ASSERT_FALSE(events.entries().empty());
            EXPECT_NE(events.entries().back().text.find("LDAP_SERVER_DOWN"), std::string::npos)
                << events.entries().back().text;
        }
        EXPECT_EQ(CurrentPool()->inUse(), 0u);
    }
    EXPECT_EQ(mail(*entry), "alice@example.org");
    EXPECT_EQ(CurrentPool()->size(), 1u);
}
