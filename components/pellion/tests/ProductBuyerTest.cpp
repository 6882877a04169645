// Product's further buyers, favourites, price groups and service items on the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using platform::Variant;

namespace {

// Fixture for one provider at a time; each TEST_P below runs once per provider, with its own
// Product object and its own lastError and lastSource.
class ProductBuyerTest : public portalix::test::ComponentProvidersTest {
protected:
    // Created with the fixture, so every call in a test goes to this one object, except the reader
    // block in the third test, which makes its own.
    platform::ObjectPtr product = platform::CreateObject("Pellion.Product");

    // Runs body and returns the number of a platform::Error it throws, storing that error's
    // description and source. It returns 0 when body finishes. Other exception types pass through,
    // and a call that succeeds leaves the previous lastError and lastSource in place.
    template <class F>
    int32_t errorOf(F&& body)
    {
        try {
            body();
        } catch (const platform::Error& e) {
            lastError = e.description();
            lastSource = e.source();
            return e.number();
        }
        return 0;
    }
    std::string lastError, lastSource;

    // Each row comes back joined as "USERID|PRODUCTID|PRESENT|WAREHOUSEFAVORITE|FOLDERID". The
    // ORDER BY fixes the order the expected vectors are compared in.
    std::vector<std::string> favourites()
    {
        return dbs.rows("catalog", "SELECT USERID, PRODUCTID, PRESENT, WAREHOUSEFAVORITE, FOLDERID FROM FAVORITES "
                                   "ORDER BY USERID, PRODUCTID, WAREHOUSEFAVORITE, FOLDERID");
    }
    using Rows = std::vector<std::string>;
};

// The user id O'Hara checks that the apostrophe is quoted on both insert and delete.
TEST_P(ProductBuyerTest, FavouritesAreAddedOnceAndDeletedByTypeAndFolder)
{
    product->call("CreateFavoriteEx", std::string("abuyer"), 1);
    product->call("CreateFavoriteEx", std::string("abuyer"), 1);           // present: nothing added, no error
    // The call with type 7 and folder -5 adds no row: the expected rows show only the 0/0 and 1/3
    // entries for abuyer.
    product->call("CreateFavoriteEx", std::string("abuyer"), 1, 7, -5);    // type 7, folder -5: the same one
    product->call("CreateFavoriteEx", std::string("abuyer"), 1, 1, 3);
    // The third argument 1 lands as WAREHOUSEFAVORITE 1 in folder 0, and the repeated call adds
    // nothing.
    product->call("CreateFavorite", std::string("O'Hara"), 2, 1);
    product->call("CreateFavorite", std::string("O'Hara"), 2, 1);
    EXPECT_EQ(favourites(), (Rows{"abuyer|1|1|0|0", "abuyer|1|1|1|3", "O'Hara|2|1|1|0"}));

    // Type 1 takes only the warehouse row, abuyer|1|1|1|3, and leaves the plain 0/0 favourite.
    product->call("DeleteFavoriteEx", std::string("abuyer"), 1, 1);  // warehouse favourites in every folder
    EXPECT_EQ(favourites(), (Rows{"abuyer|1|1|0|0", "O'Hara|2|1|1|0"}));
    // DeleteFavorite has no type argument, and it removes O'Hara's only favourite.
    product->call("DeleteFavorite", std::string("O'Hara"), 2);
    EXPECT_EQ(favourites(), (Rows{"abuyer|1|1|0|0"}));
}

TEST_P(ProductBuyerTest, FurtherBuyersOnlyForProductsOfSeveralBuyers)
{
    // The fields array names the columns, and each values array gives them in the same order:
    // product id, then user.
    const Variant fields = array({Variant("PRODUCTID"), Variant("USERID")});
    EXPECT_TRUE(platform::CBool(product->call("InsertMultipleBuyers", fields, array({Variant(3), Variant("alpenblick")}))));
    // Afterwards product 3 has three buyer rows.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER WHERE PRODUCTID = 3"), "3");

    // Product 1 is refused with this number, and the reason comes back as the error's source, not
    // its description.
    EXPECT_EQ(errorOf([&] { product->call("InsertMultipleBuyers", fields, array({Variant(1), Variant("alpenblick")})); }),
              static_cast<int32_t>(0x80040007));
    EXPECT_EQ(lastSource, "This productid doesn't have multiple buyer defined in product table");
    EXPECT_NE(errorOf([&] { product->call("InsertMultipleBuyers", fields, array({Variant(-1), Variant("alpenblick")})); }), 0);
    // A total of 3 means both refused calls wrote nothing, and only product 3 has buyers.
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER"), "3");
}

TEST_P(ProductBuyerTest, PricesByGroupServiceItemsAndDefaultBuyers)
{
    // The doubled quote stores Key's accounts, and the lookup passes the raw apostrophe, so the
    // method quotes the group itself.
    dbs.execute("catalog", "INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID, PRICEEFFECTIVEDATE, CURRENCYCODE, PRICE, GROUPBY) "
                           "VALUES (2, {d '2024-01-01'}, N'EUR', 11.5, N'Key''s accounts')");
    EXPECT_DOUBLE_EQ(platform::CDbl(product->call("GetPriceFromPriceLinesByGroup", 2, std::string("Key's accounts"))), 11.5);
    // An existing product with an unknown group raises the same "ProductId not found" description.
    EXPECT_EQ(errorOf([&] { product->call("GetPriceFromPriceLinesByGroup", 2, std::string("Other")); }),
              static_cast<int32_t>(0x800400D0));
    EXPECT_EQ(lastError, "ProductId not found");

    {
        // These two do not vote, so their transaction lasts as long as the object.
        auto reader = platform::CreateObject("Pellion.Product");
        // With no service items, getAllServiceProducts gives null rather than an empty array.
        EXPECT_TRUE(reader->call("getAllServiceProducts").isNull());
        EXPECT_FALSE(platform::CBool(reader->call("IsServiceProduct", 4)));
    }
    // Once product 4 is marked, the list is a one-element array holding 4. An unknown id gives
    // false, not an error.
    dbs.execute("catalog", "UPDATE PRODUCT SET SERVICEITEM = 1 WHERE PRODUCTID = 4");
    Variant services = product->call("getAllServiceProducts");
    ASSERT_TRUE(services.isArray());
    EXPECT_EQ(services.asArray().size(), 1u);
    EXPECT_EQ(platform::CLng(services.asArray().at(0)), 4);
    EXPECT_TRUE(platform::CBool(product->call("IsServiceProduct", 4)));
    EXPECT_FALSE(platform::CBool(product->call("IsServiceProduct", 99)));

    // The lookup is keyed by commodity code. A code with no default buyer and an unknown code both
    // give an empty string, not an error.
    EXPECT_EQ(platform::CStr(product->call("GetDefaultBuyer", std::string("44121706"))), "abuyer");
    EXPECT_EQ(platform::CStr(product->call("GetDefaultBuyer", std::string("43211500"))), "");
    EXPECT_EQ(platform::CStr(product->call("GetDefaultBuyer", std::string("none"))), "");

    // The grouped price writer hands on to the writer; the group only finds a tier, an
    // insert writes none by itself.
    EXPECT_TRUE(platform::CBool(product->call("InsertUpdatePriceEx", 2, 45000.0, 10.0, std::string("G"), array({}),
                                              array({}), std::string("insert"))));
    // The new row is found by QUANTITYTO = 10, and a null column comes back as the text "NULL".
    EXPECT_EQ(dbs.rows("catalog", "SELECT GROUPBY FROM CATALOGPRODUCTPRICE WHERE PRODUCTID = 2 AND QUANTITYTO = 10"),
              (Rows{"NULL"}));
}

// Runs every TEST_P in the suite once for each entry of bothProviders, named by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, ProductBuyerTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
