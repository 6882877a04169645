// The product batch killed with SIGKILL at random moments: every product it began is in
// the catalog whole (its row, all its buyers and all its property values) or not at all.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/ComponentTest.h"

extern char** environ;

namespace {

using namespace std::chrono;

constexpr int kProducts = 150;
constexpr int kKills = 8;
constexpr int kMostTries = 4 * kKills;

class ProductXMLKillTest : public portalix::test::ComponentTest {
protected:
    // Each product: a row, three buyers and four property values (three of them new).
    void writeDocument(const std::string& prefix)
    {
        std::ofstream out(dbs.home() / "XMLDownload" / (prefix + ".xml"));
        out << "<Catalog>";
        for (int i = 1; i <= kProducts; ++i)
            out << "<Product buyfrompartnumber=\"" << prefix << "-" << i << "\"><PRODUCTDESCRIPTION>Item " << i
                << "</PRODUCTDESCRIPTION><PARTNUMBER>" << prefix << "-" << i
                << "</PARTNUMBER><UNIT>C62</UNIT><MULTIPLEBUYER>1</MULTIPLEBUYER>"
                   "<BUYERID>abuyer;mapprover;third</BUYERID><Colour>blue</Colour><Grade>"
                << i << "</Grade><Batch>" << prefix << "</Batch><Origin>CH</Origin></Product>";
        out << "</Catalog>";
    }

    pid_t start(const std::string& prefix)
    {
        std::string location = prefix + ".xml", count = std::to_string(kProducts);
        std::vector<char*> argv = {const_cast<char*>(PRODUCTXML_BATCH_PROGRAM), location.data(),
                                   const_cast<char*>(prefix.c_str()), count.data(), const_cast<char*>(prefix.c_str()),
                                   nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, PRODUCTXML_BATCH_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }

    int count(const std::string& sql) { return std::stoi(dbs.scalar("catalog", sql)); }

    // Products of the run, and those of them that lack a buyer or a value.
    std::pair<int, int> products(const std::string& prefix)
    {
        const std::string of = "PRODUCT.BUYFROMPARTNUMBER LIKE '" + prefix + "-%'";
        int written = count("SELECT COUNT(*) FROM PRODUCT WHERE " + of);
        int partial = count("SELECT COUNT(*) FROM PRODUCT WHERE " + of +
                            " AND (PRODUCTID NOT IN (SELECT PRODUCTID FROM PRODUCTBUYER GROUP BY PRODUCTID HAVING "
                            "COUNT(*) = 3) OR PRODUCTID NOT IN (SELECT PRODUCTID FROM PRODUCTPROPVALUE GROUP BY "
                            "PRODUCTID HAVING COUNT(*) = 4))");
        return {written, partial};
    }
};

TEST_F(ProductXMLKillTest, AKilledBatchLeavesEveryProductWholeOrAbsent)
{
    std::filesystem::create_directories(dbs.home() / "XMLDownload");
    ::setenv("PORTALIX_HOME", dbs.home().c_str(), 1);

    // An undisturbed run: how long it takes, and that it writes everything.
    writeDocument("C");
    auto begun = steady_clock::now();
    pid_t pid = start("C");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the undisturbed batch failed";
    const auto duration = duration_cast<milliseconds>(steady_clock::now() - begun);
    ASSERT_EQ(products("C"), std::make_pair(kProducts, 0));

    std::mt19937 random(20261214);
    int midway = 0;
    // Anywhere from a tenth to nine tenths of an undisturbed run at first; a kill that came
    // before the first product or after the last narrows the window.
    long lo = duration.count() / 10, hi = std::max<long>(lo + 1, duration.count() * 9 / 10);
    // Kills that miss the writing narrow the window and do not count, up to a bound, so a
    // loaded machine whose timing drifts still gets its kills in.
    for (int kill = 0; kill < kMostTries && midway < kKills; ++kill) {
        const std::string prefix = "K" + std::to_string(kill);
        writeDocument(prefix);
        milliseconds delay(std::uniform_int_distribution<long>(lo, hi)(random));
        pid = start(prefix);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        auto [written, partial] = products(prefix);
        EXPECT_EQ(partial, 0) << "a kill after " << delay.count() << " ms left " << partial << " of " << written
                              << " products in part";
        if (written > 0 && written < kProducts)
            ++midway;
        else if (written == 0)
            lo = std::min<long>(delay.count() + 1, hi);
        else
            hi = std::max<long>(delay.count() - 1, lo);
    }
    // Kills before the first product or after the last prove nothing.
    EXPECT_GE(midway, kKills / 2) << "too few kills came while products were being written";
}

}  // namespace
