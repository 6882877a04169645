// The pool and the error reporting under concurrency: more threads than connections
// borrow, use and give back connections through the entry objects and the pool's own
// functions. None may hold more connections than the limit, none may hold a connection
// another holds, and none may be left in use. Built for ThreadSanitizer too.
#include <atomic>
#include <set>
#include <thread>

#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/LdapException.h"

using namespace dirbridge;
using directory_test::EventCapture;
using directory_test::SlapdServer;
using directory_test::server;
using platform::Variant;
using profacet::BStr;

class PoolThreads : public directory_test::SlapdTest {};

TEST_F(PoolThreads, MoreThreadsThanConnections)
{
    constexpr int maxConnections = 4;
    constexpr int threads = 12;
    constexpr int rounds = 15;
    CreatePool(1, maxConnections);
    EventCapture events;

    std::mutex heldMutex;
    std::set<LdapSession*> held;
    std::atomic<int> concurrent{0}, peak{0}, full{0}, reads{0}, duplicates{0}, otherFailures{0};

    auto worker = [&](int id) {
        auto entry = platform::makeObject<DSXObject>();
        BStr h = host(), container = std::string("ou=People,o=Org"), object = std::string("cn=alice"),
             user = std::string(SlapdServer::managerDn), pw = std::string(SlapdServer::managerPassword);
        Variant list;
        entry->Init(&h, &container, &object, &user, &pw, &list);
        for (int round = 0; round < rounds; ++round) {
            if ((id + round) % 2 == 0) {
                // Straight through the pool, holding the connection for a search.
                LdapSession* handle = nullptr;
                try {
                    handle = GetConnection(std::string("127.0.0.1"), server().port(), user, pw);
                } catch (const LDAPException& e) {
                    (e.code == 83 ? full : otherFailures)++;
                    continue;
                }
                {
                    std::lock_guard lock(heldMutex);
                    if (!held.insert(handle).second)
                        duplicates++;
                }
                int now = ++concurrent;
                for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
                }
                std::vector<LdapEntry> entries;
                std::vector<std::string> attributes{"cn"};
                handle->Search("ou=People,o=Org", LdapScope::OneLevel, "(objectclass=person)", &attributes, entries);
                --concurrent;
                {
                    std::lock_guard lock(heldMutex);
                    held.erase(handle);
                }
                ReleaseConnection(handle);
            } else {
                // Through an entry object: a full pool is reported, not thrown past it.
                BStr attribute = std::string("mail");
                try {
                    entry->GetAttribValue(&attribute);
                    reads++;
                } catch (const platform::Error& e) {
                    (e.description() == "83::No more free connections available. Server capacity full." ? full
                                                                                                         : otherFailures)++;
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker, i);
    for (auto& t : pool)
        t.join();

    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_LE(peak.load(), maxConnections);
    EXPECT_GT(reads.load(), 0);
    EXPECT_LE(CurrentPool()->size(), static_cast<size_t>(maxConnections));
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
    // Every report of a full pool through an entry object wrote one event entry.
    for (const auto& e : events.entries())
        EXPECT_NE(e.text.find("LDAP_ENCODING_ERROR"), std::string::npos) << e.text;
}

TEST_F(PoolThreads, ConcurrentFirstUseMakesOnePool)
{
    if (CurrentPool())
        GTEST_SKIP() << "another test of this process made the pool; ctest runs each test alone";
    std::vector<std::thread> threads;
    std::mutex poolsMutex;
    std::set<LdapConnectionPool*> pools;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            LdapSession* handle = GetConnection(std::string("127.0.0.1"), server().port(),
                                                std::string(SlapdServer::managerDn),
                                                std::string(SlapdServer::managerPassword));
            {
                std::lock_guard lock(poolsMutex);
                pools.insert(CurrentPool());
            }
            ReleaseConnection(handle);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pools.size(), 1u);
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}
