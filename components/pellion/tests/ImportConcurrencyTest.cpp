// Two processes importing the same supplier document at the same moment, on both
// providers: each part number gets one product and each price one row, whatever runs
// beside it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"
#include "testing/Eventually.h"

extern char** environ;

namespace {

using portalix::test::ComponentProvidersTest;
using portalix::test::eventually;


class ImportConcurrencyTest : public ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // PostgreSQL writes a product here in a tenth of a second, SQLite in a few ms.
        products = GetParam() == portalix::test::Provider::SQLite ? 400 : 40;
        std::filesystem::create_directories(dbs.home() / "XMLDownload");
        ::setenv("PORTALIX_HOME", dbs.home().c_str(), 1);
    }

    void write(const std::string& name, const std::string& content)
    {
        std::ofstream(dbs.home() / "XMLDownload" / name) << content;
    }

    pid_t start(const std::string& location, const std::string& run, bool prices, int howMany = 0,
                std::string prefix = "P")
    {
        std::string count = std::to_string(howMany ? howMany : products), mode = "prices";
        std::vector<char*> argv = {const_cast<char*>(PRODUCTXML_BATCH_PROGRAM), const_cast<char*>(location.c_str()),
                                   const_cast<char*>(run.c_str()), count.data(), prefix.data()};
        if (prices)
            argv.push_back(mode.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, PRODUCTXML_BATCH_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }

    // Starts both runs together and waits for them; both must succeed.
    void both(const std::string& location, bool prices)
    {
        pid_t first = start(location, "first", prices);
        pid_t second = start(location, "second", prices);
        for (pid_t pid : {first, second}) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed";
        }
    }

    int count(const std::string& sql) { return std::stoi(dbs.scalar("catalog", sql)); }

    int products = 0;
};

TEST_P(ImportConcurrencyTest, TwoRunsOfOneDocumentWriteEachProductAndPriceOnce)
{
    std::string catalog = "<Catalog>", prices = "<PriceList>";
    for (int i = 1; i <= products; ++i) {
        const std::string number = "P-" + std::to_string(i);
        catalog += "<Product buyfrompartnumber=\"" + number + "\"><PRODUCTDESCRIPTION>Item " + std::to_string(i) +
                    "</PRODUCTDESCRIPTION><PARTNUMBER>" + number + "</PARTNUMBER><UNIT>C62</UNIT></Product>";
        for (const char* limit : {"10", "100", ""})
            prices += "<ProductPrice buyfrompartnumber=\"" + number +
                      "\"><CurrencyCode>CHF</CurrencyCode><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                      "<PriceExpiryDate>12/31/2026</PriceExpiryDate><Price>" + std::to_string(i) +
                      "</Price><QuantityTo>" + limit + "</QuantityTo></ProductPrice>";
    }
    write("products.xml", catalog + "</Catalog>");
    write("prices.xml", prices + "</PriceList>");
    const int before = count("SELECT COUNT(*) FROM PRODUCT");

    both("products.xml", false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCT WHERE BUYFROMPARTNUMBER LIKE 'P-%'"), products);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT BUYFROMPARTNUMBER) FROM PRODUCT WHERE BUYFROMPARTNUMBER LIKE 'P-%'"),
              products);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCT"), before + products);

    both("prices.xml", true);
    const std::string ofRun = "PRODUCTID IN (SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER LIKE 'P-%')";
    EXPECT_EQ(count("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE " + ofRun), 3 * products);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT PRODUCTID, QUANTITYTO FROM CATALOGPRODUCTPRICE WHERE " + ofRun +
                    " GROUP BY PRODUCTID, QUANTITYTO HAVING COUNT(*) > 1) AS twice"),
              0);
    // Nothing was left over for the rest files.
    EXPECT_FALSE(std::filesystem::exists(dbs.home() / "XMLDownload" / "remaining_products_first.xml"));
    EXPECT_FALSE(std::filesystem::exists(dbs.home() / "XMLDownload" / "remaining_prices_second.xml"));
}

INSTANTIATE_TEST_SUITE_P(Providers, ImportConcurrencyTest, portalix::test::bothProviders, portalix::test::providerName);

// A page's price import on PostgreSQL holds the keys of the prices it wrote to the end of
// the page's transaction, not the price table: an import of another product's prices beside
// it goes on, one of the same product's prices waits for the page to commit.
class PageTransactionPriceLockTest : public ImportConcurrencyTest {
protected:
    // The exit status once the process ends, or none when it still runs after `seconds`
    // (a guard against a process that hangs, never the proof of a behaviour).
    static std::optional<int> exitWithin(pid_t pid, std::chrono::seconds seconds)
    {
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds))
            return std::nullopt;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Waits until a session of the test's catalog database waits for a key lock (an
    // advisory lock not granted, as pg_locks shows it) while `pid` runs; false when `pid`
    // ended first (its status in `ended`) or nobody waited within `seconds`.
    bool waitsForAKey(pid_t pid, std::chrono::seconds seconds)
    {
        bool waiting = false;
        eventually(
            [&] {
                waiting = count("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND "
                                "database = (SELECT oid FROM pg_database WHERE datname = current_database())") > 0;
                if (waiting)
                    return true;
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) != pid)
                    return false;
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            seconds);
        return waiting;
    }

    std::optional<int> ended;
};

TEST_P(PageTransactionPriceLockTest, OtherProductsGoOnTheSameProductWaits)
{
    constexpr std::chrono::seconds lockTimeout(30);  // the connections' command timeout
    std::string prices = "<PriceList>";
    for (const char* number : {"A-1", "B-1"}) {
        dbs.execute("catalog", std::string("INSERT INTO PRODUCT (BUSINESSPARTNERID, PRODUCTDESCRIPTION, "
                                           "BUYFROMPARTNUMBER) VALUES (1, N'Item ") + number + "', N'" + number + "')");
        for (const char* limit : {"10", "100", ""})
            prices += std::string("<ProductPrice buyfrompartnumber=\"") + number +
                      "\"><CurrencyCode>CHF</CurrencyCode><PriceEffectiveDate>1/1/2026</PriceEffectiveDate>"
                      "<PriceExpiryDate>12/31/2026</PriceExpiryDate><Price>5</Price><QuantityTo>" + limit +
                      "</QuantityTo></ProductPrice>";
    }
    write("prices.xml", prices + "</PriceList>");

    static const platform::ClassInfo page{"ImportConcurrencyTest.Page", "{2E6A9C41-7B3D-4F58-9A12-6C0E8D4B7F35}",
                                          platform::TransactionAttribute::RequiresNew,
                                          platform::ThreadingModel::Apartment,
                                          [] { return platform::makeObject<platform::Dictionary>(); }};
    pid_t samePrices = 0;
    auto activity = platform::context::activate(page, nullptr);
    platform::context::callInContext(*activity, [&] {
        auto importer = platform::context::GetObjectContext()->CreateInstance("Pellion.PriceXML");
        platform::Variant numbers(platform::SafeArray::vector({platform::Variant("A-1")}));
        platform::Variant args[] = {platform::Variant("page/\\prices.xml"), platform::Variant(true), numbers};
        importer->invoke("UpdateInsertPricesFromXML", args);

        // B-1's prices: written while the page's transaction is open (had they waited for
        // the page, they would have failed after the lock timeout).
        pid_t other = start("prices.xml", "other", true, 1, "B");
        EXPECT_EQ(exitWithin(other, 3 * lockTimeout), std::optional<int>(0))
            << "an import of another product waited for the page";

        // A-1's prices: they wait for the page's key lock.
        samePrices = start("prices.xml", "same", true, 1, "A");
        EXPECT_TRUE(waitsForAKey(samePrices, 2 * lockTimeout)) << "an import of the page's prices did not wait";
        platform::context::GetObjectContext()->SetComplete();  // the page commits as its call returns
    });
    EXPECT_EQ(ended ? ended : exitWithin(samePrices, 3 * lockTimeout), std::optional<int>(0));
    for (const char* number : {"A-1", "B-1"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = (SELECT PRODUCTID "
                                    "FROM PRODUCT WHERE BUYFROMPARTNUMBER = N'") + number + "')"),
                  3)
            << number;
}

// Another product never waits only where writers do not wait for one another.
INSTANTIATE_TEST_SUITE_P(Providers, PageTransactionPriceLockTest,
                         ::testing::Values(portalix::test::Provider::PostgreSQL), portalix::test::providerName);

}  // namespace
