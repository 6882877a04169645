// Product's price tiers, price lines and property values on the fixture catalog, late
// bound: the tier writer's three actions, the tier chosen by day, quantity and price
// group with its amounts converted by Corvane.Currency, and the price-line reader.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using platform::Variant;

namespace {

// A Variant holding the date of the given year, month and day.
Variant day(int y, int m, int d) { return Variant(platform::DateSerial(y, m, d)); }

class ProductPriceTest : public portalix::test::ComponentProvidersTest {
protected:
    platform::ObjectPtr product = platform::CreateObject("Pellion.Product");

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

    // A tier of product 4 (whose fixture tier is removed first) from the day on.
    void tier(Variant from, double upTo, double price, const char* currency = "CHF", Variant group = Variant(""),
              Variant until = Variant::null())
    {
        EXPECT_TRUE(platform::CBool(product->call(
            "InsertPrice", 4, from, upTo,
            array({Variant("CURRENCYCODE"), Variant("PRICE"), Variant("DISCOUNTPERC"), Variant("GROUPBY"),
                   Variant("PRICEEXPIRYDATE")}),
            array({Variant(currency), Variant(price), Variant(5.0), group, until}))));
    }
    // "PRICE|DISCOUNTPERC" of the chosen tier.
    std::string chosen(Variant on, const char* currency, double quantity, const char* group = nullptr)
    {
        // A group sends the call to the Ex variant with that group; without one, the general
        // reader is used. The result reads, for example, "2|5".
        auto result = group ? product->call("getCatalogPriceAttributesEx", 4, on, std::string(currency), quantity,
                                            std::string(group))
                            : product->call("getCatalogPriceAttributes", 4, on, std::string(currency), quantity);
        auto d = result.as<platform::Dictionary>();
        return platform::CStr(d->Item(Variant("PRICE"))) + "|" + platform::CStr(d->Item(Variant("DISCOUNTPERC")));
    }
    std::vector<std::string> tiers(const std::string& columns)
    {
        // Rows in PRICEID order, each row's columns joined by "|".
        return dbs.rows("catalog", "SELECT " + columns + " FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4 ORDER BY PRICEID");
    }
    using Rows = std::vector<std::string>;
};

TEST_P(ProductPriceTest, TierIsChosenByDayQuantityAndGroupAndConverted)
{
    // The fixture's own tiers for product 4 are removed first, so only tiers written here can be
    // chosen.
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    tier(day(2024, 1, 1), 10, 3);
    tier(day(2024, 1, 1), 100, 2);
    tier(day(2024, 1, 1), 1000, 1);
    struct Case {
        double quantity;
        const char* expected;
    };
    // Each limit is inclusive: 5 picks the 10 tier at 3, 50 and 100 pick the 100 tier at 2, and
    // 1000 picks price 1. 5000 is above every limit and gives "0|0".
    for (const Case& c : {Case{5, "3|5"}, Case{50, "2|5"}, Case{100, "2|5"}, Case{1000, "1|5"}, Case{5000, "0|0"}})
        EXPECT_EQ(chosen(day(2024, 6, 1), "CHF", c.quantity), c.expected) << c.quantity;
    // Even with no tier the dictionary has five entries, and FREIGHTCOST comes last.
    auto none = product->call("getCatalogPriceAttributes", 4, day(2024, 6, 1), std::string("CHF"), 5000.0)
                    .as<platform::Dictionary>();
    ASSERT_EQ(none->Count(), 5);
    EXPECT_EQ(platform::CStr(none->entries().back().key), "FREIGHTCOST");

    // Amounts in the caller's currency at the day's rates (a franc is 0.9091 euros); the
    // percentages as stored.
    EXPECT_EQ(chosen(day(2024, 6, 1), "EUR", 50), "1.8182|5");

    // A group's tier is seen only while its group is current; general tiers always.
    tier(day(2024, 1, 1), 50, 1.5, "CHF", Variant("KEY"));
    // The KEY tier at 1.5 wins for KEY. Another group or no group falls back to the general 100
    // tier at 2.
    EXPECT_EQ(chosen(day(2024, 6, 1), "CHF", 50, "KEY"), "1.5|5");
    EXPECT_EQ(chosen(day(2024, 6, 1), "CHF", 50, "OTHER"), "2|5");
    EXPECT_EQ(chosen(day(2024, 6, 1), "CHF", 50), "2|5");

    // Validity by the day: the expiry day still counts, the day before the start does not.
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    // Valid from March 1 to March 31. The 31st counts; February 29 and April 1 fall outside and
    // give "0|0".
    tier(day(2024, 3, 1), 10, 7, "CHF", Variant(""), day(2024, 3, 31));
    EXPECT_EQ(chosen(day(2024, 3, 31), "CHF", 1), "7|5");
    EXPECT_EQ(chosen(day(2024, 2, 29), "CHF", 1), "0|0");
    EXPECT_EQ(chosen(day(2024, 4, 1), "CHF", 1), "0|0");
    // Without a quantity any tier valid on the day, whatever its limit.
    EXPECT_EQ(chosen(day(2024, 3, 15), "CHF", -1), "7|5");

    // A conversion that cannot be made fails the call.
    EXPECT_NE(errorOf([&] { chosen(day(2024, 3, 15), "GBP", 1); }), 0);
    EXPECT_NE(lastError.find("Pellion.Product.getCatalogPriceAttributes"), std::string::npos) << lastError;
    // getERPPrice gives back no object for these arguments.
    EXPECT_FALSE(product->call("getERPPrice", std::string("b"), std::string("c"), std::string("p"), 1, std::string("x"),
                               1.0, std::string("C62"), day(2024, 1, 1), std::string("CHF"))
                     .asObject());
}

TEST_P(ProductPriceTest, WriterActionsFindTheirTierAndRoundPercentages)
{
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    // The lower-case name pricetaxpercentage shows that column names match in any letter case.
    const Variant names = array({Variant("CURRENCYCODE"), Variant("PRICE"), Variant("DISCOUNTPERC"),
                                 Variant("pricetaxpercentage"), Variant("PRICEEXPIRYDATE")});
    auto write = [&](const char* action, double price, double discount, double tax, Variant expiry) {
        // Every write targets the same day and the limit 10.5. The action text is matched in any
        // letter case, as the calls below show.
        return platform::CBool(product->call("InsertUpdatePrice", 4, day(2024, 1, 1), 10.5, names,
                                             array({Variant("CHF"), Variant(price), Variant(discount), Variant(tax),
                                                    expiry}),
                                             std::string(action)));
    };
    EXPECT_TRUE(write("insert", 1, 0.125, 0.375, day(2024, 12, 31)));
    // Percentages round to two places: 0.125 becomes 0.12 and 0.375 becomes 0.38, halves going to
    // the even hundredth. GROUPBY is stored Null because it was not written.
    EXPECT_EQ(tiers("PRICE, DISCOUNTPERC, PRICETAXPERCENTAGE, QUANTITYTO, GROUPBY"), (Rows{"1|0.12|0.38|10.5|NULL"}));
    // An update finds the general tier, its group Null as written; "" clears the expiry.
    EXPECT_TRUE(write("Update", 2, 1.005, 2.5, Variant("")));
    EXPECT_EQ(tiers("PRICE, DISCOUNTPERC, PRICETAXPERCENTAGE, PRICEEXPIRYDATE"), (Rows{"2|1|2.5|NULL"}));
    // insertupdate finds the existing tier and rewrites its price, while INSERT always adds a row,
    // giving two tiers.
    EXPECT_TRUE(write("insertupdate", 3, 0, 0, Variant::null()));
    EXPECT_EQ(tiers("PRICE"), (Rows{"3"}));
    EXPECT_TRUE(write("INSERT", 4, 0, 0, Variant::null()));
    EXPECT_EQ(tiers("PRICE"), (Rows{"3", "4"}));

    // Another day: nothing to update; insertupdate adds it.
    auto other = [&](const char* action) {
        return product->call("InsertUpdatePrice", 4, day(2024, 2, 1), 10.5, array({Variant("PRICE")}),
                             array({Variant(9.0)}), std::string(action));
    };
    // Update finds no tier on February 1 and raises this error number; its description names
    // InsertUpdatePrice.
    EXPECT_EQ(errorOf([&] { other("update"); }), static_cast<int32_t>(0x800A0BCD));
    EXPECT_NE(lastError.find("Pellion.Product.InsertUpdatePrice"), std::string::npos) << lastError;
    // The first insertupdate adds the February tier and the second rewrites it, so only one row
    // has price 9.
    other("insertupdate");
    other("insertupdate");
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4 AND PRICE = 9"), "1");

    // The grouped writer finds and writes the group's own tier only.
    auto grouped = [&](double price) {
        return product->call("InsertUpdatePriceEx", 4, day(2024, 1, 1), 10.5, std::string("KEY"),
                             array({Variant("PRICE"), Variant("GROUPBY")}), array({Variant(price), Variant("KEY")}),
                             std::string("insertupdate"));
    };
    // The second call finds the KEY tier written by the first and rewrites it, leaving a single
    // KEY row priced 6.
    grouped(5);
    grouped(6);
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRICE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4 AND GROUPBY = 'KEY'"),
              (Rows{"6"}));

    // Arrays of different bounds, a currency the checker refuses: errors, nothing written.
    EXPECT_EQ(errorOf([&] {
                  // Two names but one value: the mismatched bounds raise SubscriptOutOfRange
                  // before anything is written.
                  product->call("InsertPrice", 4, day(2024, 5, 1), 1.0, array({Variant("PRICE"), Variant("FREIGHTCOST")}),
                                array({Variant(1.0)}));
              }),
              platform::err::SubscriptOutOfRange);
    // From here on CURRENCYCODE in CATALOGPRODUCTPRICE must exist in CURRENCY, checked through the
    // named parent owner.
    std::ofstream(dbs.home() / "config" / "references.ini")
        << "[CATALOGPRODUCTPRICE.CURRENCYCODE]\nReferences=CURRENCY.CURRENCYCODE\nParentOwner=Corvane.TCurrency\n";
    // Counts all tiers before the refused insert, so the count after the accepted EUR insert must
    // be exactly one more.
    const std::string before = dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGPRODUCTPRICE");
    EXPECT_EQ(errorOf([&] {
                  product->call("InsertPrice", 4, day(2024, 5, 1), 1.0, array({Variant("CURRENCYCODE")}),
                                array({Variant("XXX")}));
              }),
              static_cast<int32_t>(0x80040007));
    EXPECT_NE(lastError.find("The catalog product price record you are trying to insert has an invalid reference"),
              std::string::npos)
        << lastError;
    EXPECT_TRUE(platform::CBool(product->call("InsertPrice", 4, day(2024, 5, 1), 1.0, array({Variant("CURRENCYCODE")}),
                                              array({Variant("EUR")}))));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM CATALOGPRODUCTPRICE"), std::to_string(std::stoi(before) + 1));
}

// Percentages with many places below the cent: the rounding must neither wrap nor divide
// by zero, however small the value.
TEST_P(ProductPriceTest, TinyPercentagesRoundToZero)
{
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    const Variant names = array({Variant("CURRENCYCODE"), Variant("PRICE"), Variant("DISCOUNTPERC"),
                                 Variant("PRICETAXPERCENTAGE")});
    double limit = 1;
    // Limits 1, 2 and 3 keep each insert in a separate tier. The values range from denormal sizes
    // up to 0.004999 and -0.005, and all of them must round to 0 and be stored as 0.
    for (auto [discount, tax] : {std::pair{1e-200, 4.9e-324}, std::pair{-1e-40, 0.004999}, std::pair{1e-18, -0.005}}) {
        EXPECT_TRUE(platform::CBool(product->call("InsertPrice", 4, day(2024, 1, 1), limit++, names,
                                                  array({Variant("CHF"), Variant(1.0), Variant(discount), Variant(tax)}))));
    }
    EXPECT_EQ(tiers("DISCOUNTPERC, PRICETAXPERCENTAGE"), (Rows{"0|0", "0|0", "0|0"}));
}

TEST_P(ProductPriceTest, PriceLinesGiveThePriceOfTheLargestLimitNotAboveTheQuantity)
{
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    tier(day(2024, 1, 1), 1, 30);
    tier(day(2024, 1, 1), 10, 20);
    tier(day(2024, 1, 1), 100, 10);
    struct Case {
        double quantity;
        double price;
    };
    // The price comes from the largest limit not above the quantity: 99 uses limit 10 (20), 100
    // uses limit 100 (10), and 2.5 uses limit 1 (30).
    for (const Case& c : {Case{10, 20}, Case{99, 20}, Case{100, 10}, Case{1000, 10}, Case{2.5, 30}})
        EXPECT_EQ(platform::CDbl(product->call("GetPriceFromPriceLines", 4, c.quantity)), c.price) << c.quantity;
    // No line: the not-found error, neither wrapped nor logged.
    EXPECT_EQ(errorOf([&] { product->call("GetPriceFromPriceLines", 4, 0.5); }), static_cast<int32_t>(0x800400D0));
    EXPECT_EQ(lastError, "ProductId not found");

    // Lines that have expired, that start later or that belong to a group play no part.
    tier(day(2020, 1, 1), 50, 1, "CHF", Variant(""), day(2020, 12, 31));
    tier(day(2999, 1, 1), 50, 2);
    tier(day(2024, 1, 1), 50, 3, "CHF", Variant("KEY"));
    EXPECT_EQ(platform::CDbl(product->call("GetPriceFromPriceLines", 4, 60.0)), 20);
    // Currencies count only among the lines at the chosen limit: a bare price from two
    // currencies there would mean nothing; a line in another currency below it never competes.
    dbs.execute("catalog", "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 4");
    tier(day(2024, 1, 1), 1, 30, "EUR");
    tier(day(2024, 1, 1), 10, 20, "USD");
    struct TwoCurrencies {
        double quantity;
        double price;  // 0: refused
    };
    // EUR at limit 1 and USD at limit 10: the chosen limit holds only one currency, so 50 and 10
    // give 20 and 5 gives 30.
    for (const TwoCurrencies& c : {TwoCurrencies{50, 20}, TwoCurrencies{10, 20}, TwoCurrencies{5, 30}})
        EXPECT_EQ(platform::CDbl(product->call("GetPriceFromPriceLines", 4, c.quantity)), c.price) << c.quantity;
    // A EUR line at limit 10 places two currencies at that limit, so quantities that reach it are
    // refused, while 5 still uses the EUR limit 1 line.
    tier(day(2024, 1, 1), 10, 19, "EUR");
    for (const TwoCurrencies& c : {TwoCurrencies{50, 0}, TwoCurrencies{10, 0}, TwoCurrencies{5, 30}}) {
        if (c.price != 0) {
            EXPECT_EQ(platform::CDbl(product->call("GetPriceFromPriceLines", 4, c.quantity)), c.price) << c.quantity;
            continue;
        }
        EXPECT_NE(errorOf([&] { product->call("GetPriceFromPriceLines", 4, c.quantity); }), 0) << c.quantity;
        EXPECT_NE(lastError.find("more than one currency"), std::string::npos) << lastError;
    }

    // The list of lines: every line, exactly the ten columns, Null kept.
    auto lines = product->call("GetProductPriceLines", 2).as<platform::Dictionary>();
    ASSERT_EQ(lines->Count(), 1);
    auto line = lines->Item(Variant("1")).as<platform::Dictionary>();
    ASSERT_EQ(line->Count(), 10);
    EXPECT_EQ(platform::CStr(line->entries().front().key), "PRODUCTID");
    EXPECT_EQ(platform::CStr(line->entries().back().key), "GROUPBY");
    EXPECT_TRUE(line->Item(Variant("PRICEEXPIRYDATE")).isNull());
    EXPECT_EQ(platform::CStr(line->Item(Variant("CURRENCYCODE"))), "EUR");
    // An unknown product gives an empty dictionary, not an error.
    EXPECT_EQ(product->call("GetProductPriceLines", 99).as<platform::Dictionary>()->Count(), 0);
}

TEST_P(ProductPriceTest, PropertyValuesAreListedByNameAndWrittenOneByOne)
{
    // Product 1's three property values, each entry holding four fields. The names include one
    // with a quote.
    auto properties = product->call("GetProductProperties", 1).as<platform::Dictionary>();
    ASSERT_EQ(properties->Count(), 3);
    std::vector<std::string> names;
    for (const auto& e : properties->entries()) {
        auto row = e.item.as<platform::Dictionary>();
        ASSERT_EQ(row->Count(), 4);
        names.push_back(platform::CStr(e.key) + ":" + platform::CStr(row->Item(Variant("PROPERTYNAME"))) + "=" +
                        platform::CStr(row->Item(Variant("VALUE"))));
    }
    EXPECT_EQ(names, (Rows{"1:Colour=red", "2:Length=17.5", "3:Supplier's note=sharpened"}));
    EXPECT_EQ(product->call("GetProductProperties", 4).as<platform::Dictionary>()->Count(), 0);

    // Updating a value writes the quote unchanged. Updating a property the product has no row for
    // changes nothing and raises nothing.
    product->call("UpdateProductPropertyValue", 1, 1, std::string("it's blue"));
    product->call("UpdateProductPropertyValue", 1, 4, std::string("no row, no change"));
    product->call("InsertProductPropertyValue", 4, 2, std::string("14"));
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRODUCTID, PROPERTYID, VALUE FROM PRODUCTPROPVALUE WHERE PRODUCTID IN (1, 4) "
                                  "ORDER BY PRODUCTID, PROPERTYID"),
              (Rows{"1|1|it's blue", "1|2|17.5", "1|3|sharpened", "4|2|14"}));
    // A second insert for the same product and property fails, names the method, and leaves the
    // first value 14 in place.
    EXPECT_NE(errorOf([&] { product->call("InsertProductPropertyValue", 4, 2, std::string("15")); }), 0);
    EXPECT_NE(lastError.find("Pellion.Product.InsertProductPropertyValue"), std::string::npos) << lastError;
    EXPECT_EQ(dbs.scalar("catalog", "SELECT VALUE FROM PRODUCTPROPVALUE WHERE PRODUCTID = 4 AND PROPERTYID = 2"), "14");
}

// Runs every price test once for each provider in bothProviders.
INSTANTIATE_TEST_SUITE_P(Providers, ProductPriceTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
