// A server that stops answering must not hold a caller (and a pooled connection) for
// ever: binds and searches give up after the LdapTimeout setting.
#include <chrono>

#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/DSXValidator.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "platform/automation/SafeArray.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::server;
using directory_test::SlapdServer;
using platform::Variant;
using profacet::BStr;

namespace {

// Suspends the server and shortens the time limit while it lives.
class SilentServer {
public:
    SilentServer()
    {
        directory_test::writeDirbridgeSettings(directory_test::settingsFile(), "LdapTimeout=dword:1\n");
        server().pause();
    }
    ~SilentServer()
    {
        server().resume();
        directory_test::writeDirbridgeSettings(directory_test::settingsFile(), "LdapTimeout=dword:20\n");
    }
};

}  // namespace

class Timeout : public directory_test::SlapdTest {};

TEST_F(Timeout, PooledOperationGivesUpAndThePoolRecovers)
{
    EventCapture events;
    CreatePool(1, 1);
    auto entry = platform::makeObject<DSXObject>();
    BStr h = host(), container = std::string("ou=People,o=Org"), object = std::string("cn=alice"),
         user = std::string(SlapdServer::managerDn), pw = std::string(SlapdServer::managerPassword);
    Variant list;
    entry->Init(&h, &container, &object, &user, &pw, &list);
    BStr mail = std::string("mail");
    {
        SilentServer silent;
        auto started = std::chrono::steady_clock::now();
        auto error = errorOf([&] { entry->GetAttribValue(&mail); });
        EXPECT_EQ(error.number(), DSX_E_FAIL);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_NE(events.entries().back().text.find("LDAP_TIMEOUT"), std::string::npos)
            << events.entries().back().text;
    }
    // The one connection the pool may hold is usable again once the server answers.
    EXPECT_EQ(entry->GetAttribValue(&mail).asArray().at(0).asString(), "alice@example.org");
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}

TEST_F(Timeout, ValidatorGivesUp)
{
    EventCapture events;
    auto validator = platform::makeObject<DSXValidator>();
    BStr h = host(), container = std::string("o=Org");
    validator->Init(&h, &container);
    Variant u("cn=alice,ou=People,o=Org"), p("alicepw");
    SilentServer silent;
    auto error = errorOf([&] { validator->ValidateEx(&u, &p); });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), "ldap_result failed.");
}
