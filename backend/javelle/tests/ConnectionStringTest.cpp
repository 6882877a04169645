// The process-wide connection string: the first non-empty text wins for good. Runs in a
// fresh process, since the string can be set only once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "backend/javelle/ConnectionString.h"

namespace javelle::test {
namespace {

TEST(ConnectionStringTest, FirstNonEmptyTextStaysInForce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        bool ok = BridgeConnectionString().empty();
        SetConnectionString("");
        ok = ok && BridgeConnectionString().empty();
        // Several threads race to set it: exactly one text wins and stays.
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([i] { SetConnectionString("Provider=SQLite;Data Source=/tmp/db" + std::to_string(i)); });
        for (auto& t : threads)
            t.join();
        std::string winner = BridgeConnectionString();
        ok = ok && winner.rfind("Provider=SQLite;Data Source=/tmp/db", 0) == 0;
        SetConnectionString("Provider=SQLite;Data Source=/tmp/second");
        SetConnectionString("");
        ok = ok && BridgeConnectionString() == winner;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace javelle::test
