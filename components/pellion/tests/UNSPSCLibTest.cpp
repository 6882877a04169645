// The classification-driven category links on the fixture catalog. Categories 1 to 3 have
// the whole codes of the pencils (44121706), folders and notebooks; the tests add
// categories for prefixes of the pencils' code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/pellion/product/UNSPSCLib.h"
#include "testing/ComponentTest.h"

namespace {

class UNSPSCLibTest : public portalix::test::ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 4 "44", 5 "4412", 6 another 4-digit code, 7 the pencils' code without its last digit.
        for (const char* code : {"44", "4412", "4413", "4412170"})
            dbs.execute("catalog", std::string("INSERT INTO PRODUCTCATEGORY (CATEGORYNAME, UNSPSCCODE) VALUES (N'C ") + code +
                                       "', N'" + code + "')");
    }

    std::vector<std::string> links(const std::string& condition)
    {
        return dbs.rows("catalog", "SELECT PRODUCTID, CATEGORYID, SEQUENCE FROM PRODUCTSBYCATEGORY WHERE " + condition +
                                       " ORDER BY PRODUCTID, CATEGORYID");
    }
    using Rows = std::vector<std::string>;
};

TEST_P(UNSPSCLibTest, ProductLinksFollowTheProductsCode)
{
    dbs.execute("catalog", "DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = 1");
    pellion::UpdateProductLinksForUNSPSCCode(1, "", "44121706", true);
    // The whole code and its 2- and 4-digit prefixes; numbered after each category's highest.
    EXPECT_EQ(links("PRODUCTID = 1"), (Rows{"1|1|3", "1|4|1", "1|5|1"}));

    pellion::UpdateProductLinksForUNSPSCCode(1, "44121706", "44121706", false);
    pellion::UpdateProductLinksForUNSPSCCode(1, "", "", false);
    EXPECT_EQ(links("PRODUCTID = 1"), (Rows{"1|1|3", "1|4|1", "1|5|1"}));

    // A link made by hand that neither code covers stays.
    dbs.execute("catalog", "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (1, 2, 5)");
    pellion::UpdateProductLinksForUNSPSCCode(1, "44121706", "44121799", false);
    EXPECT_EQ(links("PRODUCTID = 1"), (Rows{"1|2|5", "1|4|1", "1|5|1"}));
    pellion::UpdateProductLinksForUNSPSCCode(1, "44121799", "", false);
    EXPECT_EQ(links("PRODUCTID = 1"), (Rows{"1|2|5"}));
}

TEST_P(UNSPSCLibTest, CategoryLinksFollowTheCategorysCode)
{
    // Products are numbered in the order the database returns them, so only the numbers
    // given out are fixed, not which product got which.
    auto products = [&](int category) {
        return dbs.rows("catalog", "SELECT PRODUCTID FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = " +
                                       std::to_string(category) + " ORDER BY PRODUCTID");
    };
    auto sequences = [&](int category) {
        return dbs.rows("catalog", "SELECT SEQUENCE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = " +
                                       std::to_string(category) + " ORDER BY SEQUENCE");
    };
    // A new category of an odd-length prefix reaches every product whose code begins with it.
    pellion::UpdateProductCategoryLinksForUNSPSCCode(7, "", "4412170", true);
    EXPECT_EQ(products(7), (Rows{"1", "2"}));
    EXPECT_EQ(sequences(7), (Rows{"1", "2"}));

    pellion::UpdateProductCategoryLinksForUNSPSCCode(5, "", "4412", true);
    EXPECT_EQ(products(5), (Rows{"1", "2", "3"}));
    EXPECT_EQ(sequences(5), (Rows{"1", "2", "3"}));
    // Narrowing the code only removes links; widening it again numbers the missing one
    // after the category's highest.
    pellion::UpdateProductCategoryLinksForUNSPSCCode(5, "4412", "441217", false);
    EXPECT_EQ(products(5), (Rows{"1", "2"}));
    Rows left = sequences(5);
    pellion::UpdateProductCategoryLinksForUNSPSCCode(5, "441217", "4412", false);
    EXPECT_EQ(products(5), (Rows{"1", "2", "3"}));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT SEQUENCE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID = 5 AND PRODUCTID = 3"),
              std::to_string(std::stoi(left.back()) + 1));
    pellion::UpdateProductCategoryLinksForUNSPSCCode(6, "", "4413", true);
    EXPECT_EQ(products(6), Rows{});
}

INSTANTIATE_TEST_SUITE_P(Providers, UNSPSCLibTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
