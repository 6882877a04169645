// The store's answers to what a hostile or unlucky caller tries: the time of a refused
// bind, passwords holding NUL, and many threads reaching a new database at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/qxmembership/MemberStore.h"
#include "outside/qxmembership/Members.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using namespace qxmembership;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

class MemberStoreTest : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "member-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A new, empty database file.
    std::string database(const std::string& name) const
    {
        std::ofstream(folder / name).close();
        return "Provider=SQLite;Data Source=" + (folder / name).string();
    }
};

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

TEST_F(MemberStoreTest, AnUnknownAccountTakesAsLongAsAWrongPassword)
{
    MemberStore store(database("timing.db"));
    store.create({"jd", "", {}, {}}, "pw");
    auto seconds = [&](const char* account, const char* password) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store.verify(account, password));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    seconds("nobody", "pw");  // first calls pay for what is made once
    seconds("jd", "wrong");
    std::vector<double> unknown, wrong;
    for (int i = 0; i < 11; ++i) {
        unknown.push_back(seconds("nobody", "pw"));
        wrong.push_back(seconds("jd", "wrong"));
    }
    // A generous bound: the two differ by the cost of a hash when the store gives it away.
    EXPECT_GE(medianOf(unknown), medianOf(wrong) / 3) << "unknown " << medianOf(unknown) << " s, wrong "
                                                       << medianOf(wrong) << " s";
}

TEST_F(MemberStoreTest, APasswordHoldingNulIsRefusedAndNeverMatches)
{
    auto store = std::make_shared<MemberStore>(database("nul.db"));
    store->create({"jd", "", {}, {}}, "secret");
    struct Bind {
        std::string password;
        bool bound;
    };
    const Bind binds[] = {
        {"secret", true},
        {"secret\0tail"s, false},
        {"secret\0"s, false},
        {"\0"s, false},
    };
    for (const auto& b : binds)
        EXPECT_EQ(store->verify("jd", b.password), b.bound) << b.password.size() << " characters";
    EXPECT_FALSE(passwordMatches("secret\0tail"s, hashPassword("secret")));

    // Refused when set, through the store and through the component; nothing is made.
    for (const std::string& password : {"secret\0tail"s, "\0"s}) {
        try {
            store->create({"kim", "", {}, {}}, password);
            ADD_FAILURE() << "a password with NUL was taken";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), platform::err::E_INVALIDARG);
        }
        EXPECT_FALSE(store->find("kim"));
    }
    Members members(store);
    EXPECT_THROW(members.CreateMember("kim", "secret\0tail"s, platform::Variant(), platform::Variant()), platform::Error);
    EXPECT_FALSE(store->find("kim"));
}

TEST_F(MemberStoreTest, ThreadsMakingTheFirstCallOnANewDatabaseAllSucceed)
{
    constexpr int threads = 8, rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        std::string connection = database("race-" + std::to_string(round) + ".db");
        std::atomic<int> failures{0};
        std::string firstFailure;
        std::mutex failureText;
        std::latch start(threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                MemberStore store(connection);
                start.arrive_and_wait();
                try {
                    EXPECT_FALSE(store.verify("nobody", "pw"));
                } catch (const platform::Error& e) {
                    if (failures++ == 0) {
                        std::lock_guard lock(failureText);
                        firstFailure = e.description();
                    }
                }
            });
        for (auto& th : pool)
            th.join();
        EXPECT_EQ(failures, 0) << "round " << round << ": " << firstFailure;
        MemberStore store(connection);
        store.create({"jd", "", {{"SURNAME", "Doe"}}, {2}}, "pw");
        EXPECT_TRUE(store.verify("jd", "pw"));
        EXPECT_EQ(store.userIdsWithRole(2), std::vector<std::string>{"jd"});
    }
}
