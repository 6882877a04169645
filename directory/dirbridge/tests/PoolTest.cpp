// The connection pool against slapd: limits, reuse by host and port, full pool, refused
// binds.
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/LdapException.h"

using namespace dirbridge;
using directory_test::SlapdServer;
using directory_test::server;
using directory_test::SlapdTest;

namespace {

const std::string manager = SlapdServer::managerDn;
const std::string secret = SlapdServer::managerPassword;

int32_t poolCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const LDAPException& e) {
        return e.code;
    }
    return 0;
}

}  // namespace

class Pool : public SlapdTest {};

TEST_F(Pool, FirstConnectionCreatesThePoolWithDefaultLimits)
{
    if (CurrentPool())
        GTEST_SKIP() << "another test of this process made the pool; ctest runs each test alone";
    LdapSession* handle = GetConnection("127.0.0.1", server().port(), manager, secret);
    ASSERT_NE(CurrentPool(), nullptr);
    EXPECT_EQ(CurrentPool()->minConnections(), 10);
    EXPECT_EQ(CurrentPool()->maxConnections(), 50);
    ReleaseConnection(handle);
}

TEST_F(Pool, LimitsBelowOneFallBackToDefaults)
{
    struct Case {
        int32_t min, max, wantMin, wantMax;
    } cases[] = {{0, 0, 10, 50}, {-5, 200, 10, 200}, {2, 5, 2, 5}};
    for (const auto& c : cases) {
        CreatePool(c.min, c.max);
        EXPECT_EQ(CurrentPool()->minConnections(), c.wantMin);
        EXPECT_EQ(CurrentPool()->maxConnections(), c.wantMax);
    }
}

TEST_F(Pool, FullPoolRefusesAnotherHost)
{
    CreatePool(1, 2);
    LdapSession* a = GetConnection("127.0.0.1", server().port(), manager, secret);
    LdapSession* b = GetConnection("127.0.0.1", server().port(), manager, secret);
    EXPECT_NE(a, b);
    EXPECT_EQ(poolCode([&] { GetConnection("localhost", server().port(), manager, secret); }), 83);
    EXPECT_EQ(CurrentPool()->size(), 2u);
    ReleaseConnection(a);
    ReleaseConnection(b);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}

TEST_F(Pool, ReleasedConnectionIsReusedForTheSameHostInAnyCase)
{
    CreatePool(1, 5);
    LdapSession* first = CurrentPool()->Acquire(std::string("127.0.0.1"), server().port());
    CurrentPool()->Release(first);
    LdapSession* again = CurrentPool()->Acquire(std::string("127.0.0.1"), server().port());
    EXPECT_EQ(again, first);
    CurrentPool()->Release(again);

    LdapSession* upper = GetConnection("LOCALHOST", server().port(), manager, secret);
    ReleaseConnection(upper);
    LdapSession* lower = GetConnection("localhost", server().port(), manager, secret);
    EXPECT_EQ(lower, upper);
    ReleaseConnection(lower);
    EXPECT_EQ(CurrentPool()->size(), 2u);
}

TEST(PoolScripted, DefaultPortAndPort389ShareEntries)
{
    directory_test::ScriptedDirectory directory;
    CreatePool(1, 5);
    LdapSession* first = CurrentPool()->Acquire(std::string("ds1"), 0);
    CurrentPool()->Release(first);
    EXPECT_EQ(CurrentPool()->Acquire(std::string("ds1"), 389), first);
    CurrentPool()->Release(first);
    ASSERT_EQ(directory.script->opened.size(), 1u);
    EXPECT_EQ(directory.script->opened[0], std::make_pair(std::string("ds1"), 389));
}

TEST(PoolScripted, BrokenConnectionIsReplacedOnRelease)
{
    directory_test::ScriptedDirectory directory;
    CreatePool(1, 1);
    LdapSession* handle = GetConnection(std::string("ds1"), 0, std::string("cn=u"), std::string("pw"));
    directory.script->anonymousBindResult = 81;  // the server went away
    EXPECT_EQ(poolCode([&] { CurrentPool()->Release(handle); }), 81);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
    directory.script->anonymousBindResult = 0;
    LdapSession* fresh = GetConnection(std::string("ds1"), 0, std::string("cn=u"), std::string("pw"));
    EXPECT_EQ(CurrentPool()->size(), 1u);
    EXPECT_EQ(directory.script->opened.size(), 2u);
    ReleaseConnection(fresh);
}

TEST_F(Pool, MissingArgumentsAndUnknownHandles)
{
    CreatePool(1, 5);
    EXPECT_EQ(poolCode([] { GetConnection("127.0.0.1", 1, std::nullopt, "x"); }), 82);
    EXPECT_EQ(poolCode([] { ReleaseConnection(nullptr); }), 82);
    EXPECT_EQ(poolCode([] { CurrentPool()->Acquire(std::nullopt, 1); }), 82);
    LdapSession* handle = GetConnection("127.0.0.1", server().port(), manager, secret);
    ReleaseConnection(reinterpret_cast<LdapSession*>(&handle));  // no entry holds it
    EXPECT_EQ(CurrentPool()->inUse(), 1u);
    ReleaseConnection(handle);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}

TEST_F(Pool, RefusedUserBindGivesTheConnectionBack)
{
    CreatePool(1, 1);
    EXPECT_EQ(poolCode([] { GetConnection("127.0.0.1", server().port(), manager, "wrong"); }), 49);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
    LdapSession* handle = GetConnection("127.0.0.1", server().port(), manager, secret);
    EXPECT_NE(handle, nullptr);
    ReleaseConnection(handle);
}

TEST_F(Pool, AnAbandonedPoolIgnoresItsHandles)
{
    CreatePool(1, 1);
    LdapConnectionPool* old = CurrentPool();
    LdapSession* handle = GetConnection("127.0.0.1", server().port(), manager, secret);
    CreatePool(1, 1);
    ReleaseConnection(handle);  // belongs to the old pool: no effect
    EXPECT_EQ(old->inUse(), 1u);
    LdapSession* fresh = GetConnection("127.0.0.1", server().port(), manager, secret);
    EXPECT_NE(fresh, handle);
    ReleaseConnection(fresh);
}
