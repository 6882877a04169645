// UserTable under 8 threads of Lookup, Store and Remove at once. Built with
// ThreadSanitizer in CI; here and there it checks that no entry is lost or corrupted.
#include "filter/UserTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace gatewick;

namespace {

constexpr int threads = 8;
constexpr int ownUsers = 40;      // per thread: 8 x 40 = 320 users, well past the cache
constexpr int sharedUsers = 16;   // stored and removed by every thread
constexpr int rounds = 3000;

std::string ownKey(int thread, int i) { return "{T" + std::to_string(thread) + "-U" + std::to_string(i) + "}"; }
std::string sharedKey(int i) { return "{SHARED-" + std::to_string(i) + "}"; }

UserRecord record(const std::string& key, const std::string& account)
{
    UserRecord r;
    setField(r.GUID, key);
    setField(r.NTaccount, account);
    setField(r.NTpassword, account + "-pw");
    setField(r.UserName, key);
    return r;
}

}  // namespace

TEST(UserTableConcurrency, EightThreadsLoseNoEntry)
{
    UserTable table;
    std::atomic<int> failures{0};
    // Each thread's own users: the version last stored, -1 when not registered. A thread
    // writes only its own row; the rows are read after the join.
    std::vector<std::vector<int>> versions(threads, std::vector<int>(ownUsers, -1));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            std::vector<int>& version = versions[t];
            for (int round = 0; round < rounds; ++round) {
                int i = static_cast<int>(random() % ownUsers);
                std::string key = ownKey(t, i);
                switch (random() % 4) {
                case 0:
                case 1: {
                    auto found = table.Lookup(key);
                    bool expected = version[i] >= 0;
                    if (found.has_value() != expected ||
                        (found && fieldText(found->NTaccount) != "v" + std::to_string(version[i])))
                        ++failures;
                    break;
                }
                case 2:
                    version[i] = round;
                    table.Store(record(key, "v" + std::to_string(round)));
                    break;
                case 3:
                    table.Remove(key);
                    version[i] = -1;
                    break;
                }
                // Contended users: whatever the order, a record read is one thread's whole record.
                std::string shared = sharedKey(static_cast<int>(random() % sharedUsers));
                switch (random() % 3) {
                case 0:
                    table.Store(record(shared, "t" + std::to_string(t)));
                    break;
                case 1:
                    if (auto found = table.Lookup(shared)) {
                        std::string account(fieldText(found->NTaccount));
                        if (fieldText(found->NTpassword) != account + "-pw" || fieldText(found->GUID) != shared)
                            ++failures;
                    }
                    break;
                case 2:
                    table.Remove(shared);
                    break;
                }
                if (round % 500 == 0)
                    table.GetTimeStamp(key);
            }
        });
    }
    for (auto& w : workers)
        w.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(table.checkConsistency(), "");
    EXPECT_LE(table.cachedCount(), UserTable::capacity);
    // No lost entry: every own user is registered exactly as its thread left it.
    size_t registeredOwn = 0;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < ownUsers; ++i) {
            auto found = table.Lookup(ownKey(t, i));
            ASSERT_EQ(found.has_value(), versions[t][i] >= 0) << ownKey(t, i);
            if (found) {
                EXPECT_EQ(fieldText(found->NTaccount), "v" + std::to_string(versions[t][i])) << ownKey(t, i);
                ++registeredOwn;
            }
        }
    size_t registeredShared = 0;
    for (int i = 0; i < sharedUsers; ++i)
        if (table.Lookup(sharedKey(i)))
            ++registeredShared;
    EXPECT_EQ(table.registeredCount(), registeredOwn + registeredShared);
    EXPECT_EQ(table.checkConsistency(), "");
}
