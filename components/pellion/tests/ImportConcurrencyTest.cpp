// Two processes importing the same supplier document at the same moment, on both
// providers: each part number gets one product and each price one row, whatever runs
// beside it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/ComponentTest.h"

extern char** environ;

namespace {

using portalix::test::ComponentProvidersTest;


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

    pid_t start(const std::string& location, const std::string& run, bool prices)
    {
        std::string count = std::to_string(products), prefix = "P", mode = "prices";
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

}  // namespace
