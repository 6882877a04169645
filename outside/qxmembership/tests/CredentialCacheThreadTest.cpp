// The credential cache alone under threads; CI runs this label in a ThreadSanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "outside/qxmembership/CredentialCache.h"

using qxmembership::CredentialCache;

namespace {

struct Clock {
    std::atomic<CredentialCache::Clock::rep> ticks{0};
    CredentialCache::Now now()
    {
        return [this] { return CredentialCache::Clock::time_point(CredentialCache::Clock::duration(ticks.load())); };
    }
};

}  // namespace

TEST(CredentialCacheThreads, SharedKeysNeverRecallAWrongPasswordAndStayBounded)
{
    Clock clock;
    constexpr size_t capacity = 16;
    CredentialCache cache(std::chrono::seconds(60), capacity, clock.now());
    std::atomic<int> falseRecalls{0};
    std::atomic<size_t> largest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                std::string key = "user" + std::to_string((i * 7 + t) % 40);
                std::string hash = "$y$hash-of-" + key;
                cache.remember(key, hash, "right");
                if (cache.recalls(key, hash, "wrong"))
                    ++falseRecalls;
                cache.recalls(key, hash, "right");
                if (i % 5 == 0)
                    cache.forget(key);
                if (i % 97 == 0)
                    clock.ticks += std::chrono::duration_cast<CredentialCache::Clock::duration>(std::chrono::seconds(7)).count();
                size_t seen = cache.size(), was = largest.load();
                while (seen > was && !largest.compare_exchange_weak(was, seen)) {
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(falseRecalls, 0);
    EXPECT_LE(largest.load(), capacity);
}

TEST(CredentialCacheThreads, FullCacheMakesRoomForTheNewestEntry)
{
    Clock clock;
    CredentialCache cache(std::chrono::seconds(60), 3, clock.now());
    for (int k = 0; k < 3; ++k) {
        cache.remember("k" + std::to_string(k), "h", "p");
        clock.ticks += 1000;
    }
    cache.remember("k3", "h", "p");
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.recalls("k0", "h", "p"));  // closest to expiry went first
    EXPECT_TRUE(cache.recalls("k3", "h", "p"));
    EXPECT_TRUE(cache.recalls("k1", "h", "p"));
    // A different stored hash under the same key is not recalled and drops the entry.
    EXPECT_FALSE(cache.recalls("k1", "h2", "p"));
    EXPECT_FALSE(cache.recalls("k1", "h", "p"));
}
