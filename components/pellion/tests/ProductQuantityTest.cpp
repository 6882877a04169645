// Product's order rules, default buyers and charge types on the fixture catalog, late
// bound. The pencils' commodity has the buyer "abuyer" and the charge type MAT; the
// computers' commodity has neither; the supplier partner 1 has the buyer "alpenblick".
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "testing/ComponentTest.h"

using platform::Variant;

namespace {

// Fixture that INSTANTIATE_TEST_SUITE_P at the end runs once per provider; each test builds its
// own late-bound Pellion.Product in the member initializer.
class ProductQuantityTest : public portalix::test::ComponentProvidersTest {
protected:
    platform::ObjectPtr product = platform::CreateObject("Pellion.Product");

    // Runs body and returns 0 when nothing is thrown; on a platform::Error it keeps the
    // description in lastError and returns the error number. Other exception types are not caught,
    // so they fail the test.
    template <class F>
    int32_t errorOf(F&& body)
    {
        try {
            body();
        } catch (const platform::Error& e) {
            lastError = e.description();
            return e.number();
        }
        return 0;
    }
    std::string lastError;
    // Calls a method with one argument and converts the result with CStr, so that results can be
    // compared as plain strings.
    std::string text(const char* method, const Variant& argument) { return platform::CStr(product->call(method, argument)); }
};

TEST_P(ProductQuantityTest, LotSizeIsCheckedInDecimals)
{
    struct Case {
        const char* multiple;
        const char* minimum;
        double quantity;
        bool ok;
    };
    // Each row writes its two strings straight into the UPDATE as SQL literals, so "NULL" stores a
    // null. Worked cases: 0.21 is exactly three lots of 0.07 in decimals, although 0.21 / 0.07 in
    // binary doubles is not exactly 3. 36.000001 is not a multiple of 12. A minimum of 1 refuses
    // 0, but a multiple of 2 alone accepts 0. Zero or null rules accept even -3.
    const Case cases[] = {
        {"0.1", "NULL", 0.3, true},   {"0.07", "NULL", 0.21, true}, {"2", "NULL", 5, false},
        {"2", "NULL", 0, true},       {"2", "1", 0, false},         {"3", "NULL", 7.5, false},
        {"12", "12", 24, true},       {"12", "12", 36.000001, false}, {"NULL", "10", 9.5, false},
        {"NULL", "10", 10, true},     {"0", "0", -3, true},         {"NULL", "NULL", -3, true},
        {"0.5", "NULL", 2.5, true},   {"0.5", "NULL", 1.5, true},
    };
    for (const auto& c : cases) {
        dbs.execute("catalog", std::string("UPDATE PRODUCT SET MULTIPLEOF = ") + c.multiple +
                                   ", MINORDERQTY = " + c.minimum + " WHERE PRODUCTID = 4");
        EXPECT_EQ(platform::CBool(product->call("CheckLotSize", 4, c.quantity)), c.ok)
            << c.multiple << " " << c.minimum << " " << c.quantity;
    }
    // An unknown product id answers false instead of raising an error.
    EXPECT_FALSE(platform::CBool(product->call("CheckLotSize", 99, 1.0)));

    dbs.execute("catalog", "UPDATE PRODUCT SET MULTIPLEOF = NULL, MINORDERQTY = 2.5 WHERE PRODUCTID = 4");
    // A null MULTIPLEOF reads back as 0. An unknown id (99) reads a minimum of 0, and product 1's
    // fixture multiple is 12.
    EXPECT_EQ(platform::CDbl(product->call("getMultipleOf", 4)), 0);
    EXPECT_EQ(platform::CDbl(product->call("getMinOrderQty", 4)), 2.5);
    EXPECT_EQ(platform::CDbl(product->call("getMultipleOf", 1)), 12);
    EXPECT_EQ(platform::CDbl(product->call("getMinOrderQty", 99)), 0);
}

TEST_P(ProductQuantityTest, DefaultBuyerComesFromProductThenCommodityThenSupplier)
{
    // The coloured pencils have their own buyer although their commodity has one too.
    EXPECT_EQ(text("GetDefaultProductBuyer", Variant(2)), "mapprover");
    EXPECT_EQ(text("GetDefaultProductBuyer", Variant(1)), "abuyer");
    // The notebook's commodity has no buyer: its supplier's.
    EXPECT_EQ(text("GetDefaultProductBuyer", Variant(4)), "alpenblick");
    // Without a supplier, and with a commodity that has no buyer, the answer is an empty string,
    // not an error.
    dbs.execute("catalog", "UPDATE PRODUCT SET BUSINESSPARTNERID = NULL WHERE PRODUCTID = 4");
    EXPECT_EQ(text("GetDefaultProductBuyer", Variant(4)), "");
    // The own buyer N'' wins over commodity 44121706's "abuyer", so emptiness does not send the
    // lookup on to the commodity.
    dbs.execute("catalog", "UPDATE PRODUCT SET USERID = N'', COMMODITYCODE = N'44121706' WHERE PRODUCTID = 4");
    EXPECT_EQ(text("GetDefaultProductBuyer", Variant(4)), "");  // an empty own buyer is still its own

    // An unknown product raises 0x800400C8, and its description contains "Product not present".
    EXPECT_EQ(errorOf([&] { product->call("GetDefaultProductBuyer", 99); }), static_cast<int32_t>(0x800400C8));
    EXPECT_NE(lastError.find("Product not present"), std::string::npos) << lastError;
    // The doubled quote is SQL escaping, so the stored code is NO'SUCH. No commodity has that
    // code, and the lookup raises an error that names the method.
    dbs.execute("catalog", "UPDATE PRODUCT SET USERID = NULL, COMMODITYCODE = N'NO''SUCH' WHERE PRODUCTID = 4");
    EXPECT_NE(errorOf([&] { product->call("GetDefaultProductBuyer", 4); }), 0);
    EXPECT_NE(lastError.find("Pellion.Product.GetDefaultProductBuyer"), std::string::npos) << lastError;
    // A supplier partner that does not exist (99) also raises an error when the lookup falls
    // through to it.
    dbs.execute("catalog", "UPDATE PRODUCT SET COMMODITYCODE = NULL, BUSINESSPARTNERID = 99 WHERE PRODUCTID = 4");
    EXPECT_NE(errorOf([&] { product->call("GetDefaultProductBuyer", 4); }), 0);
}

TEST_P(ProductQuantityTest, CommodityBuyersAndChargeTypes)
{
    EXPECT_EQ(text("GetBuyerFromCommodity", Variant("44121706")), "abuyer");
    EXPECT_EQ(text("GetBuyerFromCommodity", Variant("43211500")), "");
    // A commodity code that exists nowhere raises an error here, and the description names the
    // method in lower case. GetChargeType, below, answers "" for the same input.
    EXPECT_NE(errorOf([&] { product->call("GetBuyerFromCommodity", std::string("no'such")); }), 0);
    EXPECT_NE(lastError.find("Pellion.Product.getbuyerfromcommodity"), std::string::npos) << lastError;

    EXPECT_EQ(text("GetChargeType", Variant("44121706")), "MAT");
    EXPECT_EQ(text("GetChargeType", Variant("43211500")), "");
    EXPECT_EQ(text("GetChargeType", Variant("no'such")), "");
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductQuantityTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
