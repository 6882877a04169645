#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "outside/qxmembership/CredentialCache.h"
#include "outside/qxmembership/MemberStore.h"
#include "outside/qxmembership/User.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Error.h"

using namespace qxmembership;
namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// A store on a file of its own whose password checks are counted and whose cache runs
// on a clock the test moves.
class CachedBinds : public ::testing::Test {
protected:
    fs::path db;
    std::string connection;
    std::shared_ptr<std::atomic<CredentialCache::Clock::rep>> ticks = std::make_shared<std::atomic<CredentialCache::Clock::rep>>(0);
    std::shared_ptr<std::atomic<int>> hashes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<CredentialCache> cache;
    std::shared_ptr<MemberStore> store;

    void SetUp() override
    {
        db = fs::temp_directory_path() /
             ("credentials-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        fs::remove(db);
        std::ofstream(db).close();
        connection = "Provider=SQLite;Data Source=" + db.string();
        cache = std::make_shared<CredentialCache>(seconds(300), CredentialCache::DefaultCapacity, [t = ticks] {
            return CredentialCache::Clock::time_point(CredentialCache::Clock::duration(t->load()));
        });
        store = std::make_shared<MemberStore>(connection, cache, [h = hashes](std::string_view password, const std::string& hash) {
            ++*h;
            return passwordMatches(password, hash);
        });
        store->create({"jd", "", {{"LANGUAGEID", "1031"}}, {}}, "pw");
    }
    void TearDown() override { fs::remove(db); }

    void advance(seconds s) { *ticks += std::chrono::duration_cast<CredentialCache::Clock::duration>(s).count(); }

    // One page's bind: the account's password, then the member's values.
    bool bind(const std::string& account, const std::string& password)
    {
        try {
            User(store).BindAs(account, account, password);
            return true;
        } catch (const platform::Error&) {
            return false;
        }
    }

    void setStoredPassword(const std::string& userId, const std::string& password)
    {
        auto cn = platform::ado::Connection::create();
        cn->Open(connection);
        // The hash holds only crypt(3)'s own characters.
        cn->Execute("UPDATE QXMEMBER SET PASSWORDHASH = '" + hashPassword(password) + "' WHERE USERID = '" + userId + "'");
    }
};

}  // namespace

TEST_F(CachedBinds, RecallsOnlyTheSamePasswordAgainstTheSameStoredHashWithinItsTime)
{
    enum Step { Bind, Advance, ChangePassword, DeleteMember, CreateMember };
    struct Case {
        const char* what;
        Step step;
        const char* password;  // or seconds to move the clock
        bool bound;
        int hashes;
    };
    const Case cases[] = {
        {"first bind hashes", Bind, "pw", true, 1},
        {"same password again is recalled", Bind, "pw", true, 0},
        {"wrong password is checked in full", Bind, "wrong", false, 1},
        {"the failed bind dropped the entry", Bind, "pw", true, 1},
        {"recalled again", Bind, "pw", true, 0},
        {"just within the time to live", Advance, "299", true, 0},
        {"recalled", Bind, "pw", true, 0},
        {"a recall does not extend the entry", Advance, "1", true, 0},
        {"expired", Bind, "pw", true, 1},
        {"changed password: the old one is refused", ChangePassword, "new", true, 0},
        {"old password checked against the new hash", Bind, "pw", false, 1},
        {"new password hashes once", Bind, "new", true, 1},
        {"new password recalled", Bind, "new", true, 0},
        {"deleted member", DeleteMember, "", true, 0},
        {"no member: refused after a check all the same", Bind, "new", false, 1},
        {"created again with the same password", CreateMember, "new", true, 0},
        {"a new salt: hashed once more", Bind, "new", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int before = *hashes;
        switch (c.step) {
        case Bind:
            EXPECT_EQ(bind("jd", c.password), c.bound);
            break;
        case Advance:
            advance(seconds(std::stoi(c.password)));
            break;
        case ChangePassword:
            setStoredPassword("jd", c.password);
            break;
        case DeleteMember:
            store->remove("jd");
            EXPECT_EQ(cache->size(), 0u);
            break;
        case CreateMember:
            store->create({"jd", "", {}, {}}, c.password);
            break;
        }
        EXPECT_EQ(*hashes - before, c.hashes);
    }
}

TEST_F(CachedBinds, AMemberDeletedElsewhereIsNotRecalled)
{
    ASSERT_TRUE(bind("jd", "pw"));
    // Another process's store, without this one's cache.
    MemberStore(connection).remove("jd");
    EXPECT_FALSE(bind("jd", "pw"));
    EXPECT_EQ(cache->size(), 0u);
}

TEST_F(CachedBinds, AZeroTimeToLiveChecksEveryBindInFull)
{
    store = std::make_shared<MemberStore>(connection, std::make_shared<CredentialCache>(seconds(0)),
                                          [h = hashes](std::string_view password, const std::string& hash) {
                                              ++*h;
                                              return passwordMatches(password, hash);
                                          });
    EXPECT_TRUE(bind("jd", "pw"));
    EXPECT_TRUE(bind("jd", "pw"));
    EXPECT_EQ(*hashes, 2);
}

TEST_F(CachedBinds, ManyUsersFromSeveralThreads)
{
    constexpr int threads = 4, usersPerThread = 3, repeats = 4;
    for (int u = 0; u < threads * usersPerThread; ++u)
        store->create({"user" + std::to_string(u), "", {}, {}}, "pw" + std::to_string(u));
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int r = 0; r < repeats; ++r) {
                // Every thread also binds the shared member, whose entry they all touch.
                if (!bind("jd", "pw"))
                    ++wrongResults;
                for (int k = 0; k < usersPerThread; ++k) {
                    int u = t * usersPerThread + k;
                    std::string id = "user" + std::to_string(u), password = "pw" + std::to_string(u);
                    if (!bind(id, password))
                        ++wrongResults;
                    // The first round also tries a wrong password, which drops the entry.
                    if (r == 0 && bind(id, password + "x"))
                        ++wrongResults;
                }
            }
        });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(wrongResults, 0);
    // Each own user: first bind, the wrong one, one more after the drop; the shared member
    // is hashed by at most every thread at once.
    int own = threads * usersPerThread * 3;
    EXPECT_GE(*hashes, own + 1);
    EXPECT_LE(*hashes, own + threads);
    EXPECT_EQ(cache->size(), static_cast<size_t>(threads * usersPerThread + 1));
}

// The process's cache reads its time to live once; a value that is not a number of seconds
// is refused by name and read again on the next bind.
TEST(InstallationCredentialCache, TimeToLiveFromTheSiteStore)
{
    fs::path home = fs::temp_directory_path() / ("credential-home-" + std::to_string(::getpid()));
    fs::create_directories(home / "config");
    ::setenv("PORTALIX_HOME", home.c_str(), 1);
    for (const char* bad : {"abc", "-1", "86401", "5s", "+5"}) {
        std::ofstream(home / "config" / "site.ini") << "[MEMBERSHIP]\nCredentialCacheSeconds=" << bad << "\n";
        try {
            installationCredentialCache();
            ADD_FAILURE() << bad << " was taken";
        } catch (const platform::Error& e) {
            EXPECT_NE(e.description().find("CredentialCacheSeconds"), std::string::npos) << e.description();
        }
    }
    std::ofstream(home / "config" / "site.ini") << "[MEMBERSHIP]\nCredentialCacheSeconds= 120\n";
    EXPECT_EQ(installationCredentialCache()->timeToLive(), seconds(120));
    EXPECT_EQ(installationCredentialCache(), installationCredentialCache());
    fs::remove_all(home);
}
