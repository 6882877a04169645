// Product's look-ups on the fixture catalog through late binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using platform::Variant;

namespace {

class ProductLookupTest : public portalix::test::ComponentProvidersTest {
protected:
    // A fresh product for each test. Each call runs alone.
    platform::ObjectPtr product = platform::CreateObject("Pellion.Product");

    // Returns the thrown Error's number, or 0 if body returns normally, and saves the description
    // in lastError.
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
    // Not cleared when a call succeeds, so after a 0 result it still holds the previous
    // description.
    std::string lastError;

    // "id=value" for each entry, sorted (the rows come in no set order); a pair as "id=a/b".
    static std::vector<std::string> entries(const Variant& result)
    {
        // The keys must arrive as vbLong. An array item gives its first two elements joined by
        // "/", for example "1=Pencil HB, cedar wood/P-100", and Null gives "NULL". The output is
        // sorted because rows come in no fixed order.
        auto dictionary = std::dynamic_pointer_cast<platform::Dictionary>(result.asObject());
        std::vector<std::string> out;
        for (const auto& e : dictionary->entries()) {
            EXPECT_EQ(e.key.type(), platform::vbLong);
            std::string value;
            if (e.item.isArray())
                value = platform::CStr(e.item.asArray().at(0)) + "/" + platform::CStr(e.item.asArray().at(1));
            else
                value = e.item.isNull() ? "NULL" : platform::CStr(e.item);
            out.push_back(std::to_string(platform::CLng(e.key)) + "=" + value);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    using Rows = std::vector<std::string>;
};

TEST_P(ProductLookupTest, DictionariesAreKeyedByProductId)
{
    const Variant missing = Variant::missing();
    EXPECT_EQ(entries(product->call("GetProductsByCriteria", 2)),
              (Rows{"1=Pencil HB, cedar wood/P-100", "2=Coloured pencils, pack of 24/P-200",
                    "3=Lever arch folder A4, box of 10/F-300", "4=Notebook 14 inch, 16 GB/N-400"}));
    EXPECT_EQ(entries(product->call("GetProductsByCriteria", 1)), (Rows{"1=Pencil HB, cedar wood/P-100"}));
    // A missing second argument with a commodity code narrows the four products to product 3
    // alone.
    EXPECT_EQ(entries(product->call("GetProductsByCriteria", 2, missing, std::string("44122000"))),
              (Rows{"3=Lever arch folder A4, box of 10/F-300"}));
    EXPECT_EQ(entries(product->call("GetProductsByCriteria", 0, 1, std::string("44121706"))),
              (Rows{"2=Coloured pencils, pack of 24/P-200"}));
    // Text that is not a number, passed where a number is expected, fails before any SQL.
    EXPECT_EQ(errorOf([&] { product->call("GetProductsByCriteria", 2, std::string("1 OR 1=1")); }),
              platform::err::TypeMismatch);

    // The buyer's own products and those it buys among several buyers, each once.
    EXPECT_EQ(entries(product->call("GetProductsByBuyer", std::string("abuyer"))), (Rows{"3=F-300"}));
    EXPECT_EQ(entries(product->call("GetProductsByBuyer", std::string("mapprover"))), (Rows{"2=P-200", "3=F-300"}));
    auto byPart = std::dynamic_pointer_cast<platform::Dictionary>(
        product->call("GetProductsByPartNumber", std::string("P-200")).asObject());
    // Keys are numbers, so looking up the string "2" misses even though product 2 is in the
    // dictionary.
    EXPECT_TRUE(byPart->Exists(Variant(2)));
    EXPECT_FALSE(byPart->Exists(Variant("2")));
    EXPECT_EQ(entries(product->call("GetProductsBySupplier", std::string("1"))).size(), 4u);
    EXPECT_EQ(errorOf([&] { product->call("GetProductsBySupplier", std::string("1 OR 1=1")); }),
              platform::err::TypeMismatch);

    // One buyer per product; none for a product whose several-buyers flag is unset.
    EXPECT_EQ(entries(product->call("GetBuyersForProducts", array({Variant(1), Variant(2), Variant(3), Variant(4)}))),
              (Rows{"1=", "2=mapprover", "3=abuyer"}));
    EXPECT_EQ(entries(product->call("GetPartNumbersForProducts", array({Variant(4), Variant(1)}))),
              (Rows{"1=P-100", "4=N-400"}));
    // Without an argument every product's part number is returned; an empty array is an error
    // whose description names the method.
    EXPECT_EQ(entries(product->call("GetPartNumbersForProducts")).size(), 4u);
    EXPECT_NE(errorOf([&] { product->call("GetPartNumbersForProducts", array({})); }), 0);
    EXPECT_NE(lastError.find("Pellion.Product.GetPartNumbersForProducts"), std::string::npos) << lastError;
}

TEST_P(ProductLookupTest, SingleValuesAndCounts)
{
    EXPECT_EQ(platform::CStr(product->call("GetProductDescription", 3)), "Lever arch folder A4, box of 10");
    EXPECT_EQ(errorOf([&] { product->call("GetProductDescription", 99); }), static_cast<int32_t>(0x800400D0));
    // The description is compared exactly, capitals included.
    EXPECT_EQ(lastError, "Productid Not found");

    const Variant missing = Variant::missing();
    EXPECT_EQ(platform::CLng(product->call("GetProductIdFromPartNumSource", std::string("F-300"))), 3);
    // The extra arguments narrow the search: P-200 with 1 is not found and gives -1, while P-100
    // with 1 and 0 is found.
    EXPECT_EQ(platform::CLng(product->call("GetProductIdFromPartNumSource", std::string("P-200"), 1)), -1);
    EXPECT_EQ(platform::CLng(product->call("GetProductIdFromPartNumSource", std::string("P-100"), 1, 0)), 1);
    // A pattern character and a quote are taken literally, so neither matches and both give -1.
    EXPECT_EQ(platform::CLng(product->call("GetProductIdFromPartNumSource", std::string("P-%"))), -1);
    EXPECT_EQ(platform::CLng(product->call("GetProductIdFromPartNumSource", std::string("P'100"))), -1);

    // The result is a recordset-like object read through EOF and Fields. Product 1's alternative
    // is product 2, the extra argument 1 empties the result, and product 2 has no alternatives.
    auto alternatives = product->call("GetAlternativeProducts", 1).asObject();
    EXPECT_FALSE(platform::CBool(alternatives->get("EOF")));
    EXPECT_EQ(platform::CStr(alternatives->call("Fields", std::string("PRODUCTDESCRIPTION")).asObject()->get("Value")),
              "Coloured pencils, pack of 24");
    EXPECT_TRUE(platform::CBool(product->call("GetAlternativeProducts", 1, 1).asObject()->get("EOF")));
    EXPECT_TRUE(platform::CBool(product->call("GetAlternativeProducts", 2).asObject()->get("EOF")));

    EXPECT_EQ(platform::CStr(product->call("GetBisItemCode", std::string("43211500"))), "BIS-43");
    // A commodity without a code gives an empty string; a commodity that does not exist raises an
    // error with this exact text.
    EXPECT_EQ(platform::CStr(product->call("GetBisItemCode", std::string("44122000"))), "");
    EXPECT_EQ(errorOf([&] { product->call("GetBisItemCode", std::string("99")); }), static_cast<int32_t>(0x800400CE));
    EXPECT_EQ(lastError, "CommodityCode is Not found");

    struct Count {
        const char* text;
        const char* catalogs;
        const char* nodes;
        int32_t expected;
    };
    // P-1 counts 0, so there is no prefix match; the disabled N-400 counts 0. Catalog and node
    // lists are passed as parenthesised text, and a list that leaves out P-100's catalog or node
    // counts 0.
    const Count counts[] = {
        {"P-100", "-1", "-1", 1},       {"ALP-200", "-1", "-1", 1},      {"P-1", "-1", "-1", 0},
        {"N-400", "-1", "-1", 0},  // disabled
        {"P-100", "(2)", "-1", 0},      {"P-100", "(1, 3)", "-1", 1},    {"P-100", "(1)", "(2)", 1},
        {"P-100", "-1", "(3,4)", 0},
    };
    for (const auto& c : counts)
        EXPECT_EQ(platform::CLng(product->call("CountProductIDsForGivenCatalogNodes", std::string(c.text),
                                               std::string(c.catalogs), std::string(c.nodes))),
                  c.expected)
            << c.text << " " << c.catalogs << " " << c.nodes;
    // The product description alone also counts product 1 once.
    EXPECT_EQ(platform::CLng(product->call("countProductIDsFromGivenPartNumOnly", std::string("Pencil HB, cedar wood"))), 1);
    EXPECT_EQ(errorOf([&] {
                  // A list carrying extra SQL is refused as a type mismatch instead of being run.
                  product->call("countProductIDsFromGivenPartNumOnly", std::string("P-100"), std::string("(1) OR (1=1)"));
              }),
              platform::err::TypeMismatch);
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductLookupTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
