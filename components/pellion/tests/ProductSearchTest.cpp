// Product's searches on both providers, late bound: by category, the containment searches
// that match the caller's text literally, the catalog list that takes the text as a
// pattern with one row more than asked for, and the held manufacturer record.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace platform;

namespace {

using Rows = std::vector<std::string>;

// Fixture that runs once per provider; each test gets a fresh late-bound Product.
class ProductSearchTest : public portalix::test::ComponentProvidersTest {
protected:
    ObjectPtr product = CreateObject("Pellion.Product");

    // Same contract as a template version would have: 0 when nothing is thrown, otherwise the
    // error number, with the description kept in lastError.
    int32_t errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            lastError = e.description();
            return e.number();
        }
        return 0;
    }
    std::string lastError;

    // The catalog list as "id=part/description" in its order, and the more-rows flag.
    Rows catalogList(const std::string& pattern, int32_t max, bool* more, const char* catalogs = nullptr)
    {
        // The third argument is an empty Variant that works as an output slot. The fourth is
        // missing when no catalog list is given, so the optional filter is left out rather than
        // sent empty.
        Variant args[] = {Variant(pattern), Variant(max), Variant(), catalogs ? Variant(catalogs) : Variant::missing()};
        // invoke takes the argument array itself, so the method can write the more-rows flag back
        // into args[2].
        Variant result = product->invoke("GetCatalogProductsByPartNumber", args);
        EXPECT_EQ(args[2].type(), vbBoolean);
        *more = CBool(args[2]);
        Rows out;
        for (const auto& e : result.as<Dictionary>()->entries()) {
            EXPECT_EQ(e.key.type(), vbLong);
            // Keys are Long product ids; each item is an array holding the part number and then
            // the description.
            out.push_back(CStr(e.key) + "=" + CStr(e.item.asArray().at(0)) + "/" + CStr(e.item.asArray().at(1)));
        }
        // Sorting makes the comparison independent of the dictionary's order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(ProductSearchTest, ProductsOfACategory)
{
    // Puts product 1 in a second category, so that category 0, which lists every category, shows
    // it twice.
    dbs.execute("catalog", "INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (1, 2, 2)");
    auto list = [&](int32_t category) {
        ObjectPtr rs = product->call("GetProductsByProductCategory", category).asObject();
        Rows rows;
        // Walks the recordset with EOF and MoveNext, reading each field's Value by name.
        for (; !CBool(rs->get("EOF")); rs->call("MoveNext"))
            rows.push_back(CStr(rs->call("Fields", std::string("PRODUCTID")).asObject()->get("Value")) + " " +
                           CStr(rs->call("Fields", std::string("PARTNUMBER")).asObject()->get("Value")));
        return rows;
    };
    // Ordered by description; a product once per category, the disabled one too.
    EXPECT_EQ(list(0), (Rows{"2 P-200", "3 F-300", "4 N-400", "1 P-100", "1 P-100"}));
    EXPECT_EQ(list(1), (Rows{"2 P-200", "1 P-100"}));
    EXPECT_EQ(list(99), Rows{});
}

TEST_P(ProductSearchTest, ContainmentSearchesMatchTheTextLiterally)
{
    // Gives product 2 a supplier part number full of LIKE metacharacters, so that literal matching
    // can be told apart from pattern matching.
    dbs.execute("catalog", "UPDATE PRODUCT SET BUYFROMPARTNUMBER = N'ALP-[2]%_x' WHERE PRODUCTID = 2");
    struct Case {
        const char* text;
        const char* catalogs;
        int32_t count;  // countProductIDsFromPartNum
        int32_t stock;  // countStockProductIDsFromPartNum
    };
    // "%" finds only product 2, whose supplier part number holds a real '%'. "P_1" finds nothing,
    // because '_' is not a wildcard here. "[P]" finds nothing, because brackets are plain text.
    const Case cases[] = {
        {"pencil", "-1", 2, 1},
        {"pencil", "(3)", 2, 1},     // the expired catalog shows the pencils' category too
        {"pencil", "(2, 4)", 0, 1},  // the stock count knows no catalogs
        {"", "-1", 3, 1},            // every enabled product in some catalog
        {"P-", "(1)", 3, 1},  // the supplier part numbers ALP-... hold it too
        {"alp-300", "-1", 1, 0},
        {"N-400", "-1", 0, 0},  // disabled
        {"P_1", "-1", 0, 0},    // would match P-100 as a pattern
        {"%", "-1", 1, 0},
        {"[2]%_", "-1", 1, 0},
        {"[P]", "-1", 0, 0},
        {"o'brien", "-1", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLng(product->call("countProductIDsFromPartNum", c.text, c.catalogs)), c.count) << c.text << c.catalogs;
        EXPECT_EQ(CLng(product->call("countStockProductIDsFromPartNum", c.text)), c.stock) << c.text;
        int32_t id = CLng(product->call("getProductIDFromPartNum", c.text, c.catalogs));
        // getProductIDFromPartNum answers -1 exactly when the count finds nothing.
        EXPECT_EQ(id != -1, c.count > 0) << c.text << c.catalogs;
    }
    // Without a catalog argument, F-300 is still found by the fragment "F-3".
    EXPECT_EQ(CLng(product->call("getProductIDFromPartNum", "F-3")), 3);
    EXPECT_EQ(CLng(product->call("countProductIDsFromPartNum", "F-3")), 1);

    // A catalog list is numbers in parentheses and nothing else.
    for (const char* catalogs : {"(1) OR 1=1", "1", "(1);DELETE FROM PRODUCT", "()", "(1,x)"}) {
        // A malformed catalog list raises TypeMismatch before any query runs, and the description
        // names the method.
        EXPECT_EQ(errorOf([&] { product->call("countProductIDsFromPartNum", "P", catalogs); }), err::TypeMismatch)
            << catalogs;
        EXPECT_NE(lastError.find("Pellion.Product.countProductIDsFromPartNum"), std::string::npos) << lastError;
        EXPECT_EQ(errorOf([&] { product->call("getProductIDFromPartNum", "P", catalogs); }), err::TypeMismatch);
    }

    // An exact match on the supplier part number, with no pattern meaning: "ALP-%" finds nothing,
    // while the stored metacharacter string finds product 2.
    EXPECT_EQ(CLng(product->call("GetProductIDFromSupplierPartNum", "ALP-400")), 4);  // disabled products too
    EXPECT_EQ(CLng(product->call("GetProductIDFromSupplierPartNum", "ALP-%")), -1);
    EXPECT_EQ(CLng(product->call("GetProductIDFromSupplierPartNum", "ALP-[2]%_x")), 2);
    EXPECT_EQ(CLng(product->call("GetProductIDFromSupplierPartNum", "x'y")), -1);
}

TEST_P(ProductSearchTest, CatalogListTakesThePatternAndAsksForOneRowMore)
{
    struct Case {
        const char* pattern;
        int32_t max;
        const char* catalogs;
        Rows expected;
        bool more;
    };
    const Rows pencils{"1=P-100/Pencil HB, cedar wood", "2=P-200/Coloured pencils, pack of 24"};
    // With two matching pencils, max 2 reports no more rows because the extra row asked for does
    // not come. Max 1 returns one of the two, in no fixed order, so that case is checked by size
    // only. Max 0 returns no rows but still reports more rows when anything matches, and "zzz%"
    // reports none. "p-100" matches P-100 regardless of case. "[FN]-%" is a character class.
    const Case cases[] = {
        {"P-%", 5, nullptr, pencils, false},
        {"P-%", 2, nullptr, pencils, false},  // exactly the maximum
        {"P-%", 1, nullptr, {}, true},        // one of the two, checked below
        {"P-%", 0, nullptr, {}, true},
        {"zzz%", 0, nullptr, {}, false},
        {"p-100", 5, nullptr, {"1=P-100/Pencil HB, cedar wood"}, false},
        {"P-1__", 5, nullptr, {"1=P-100/Pencil HB, cedar wood"}, false},
        {"[FN]-%", 5, nullptr, {"3=F-300/Lever arch folder A4, box of 10"}, false},  // the notebook is disabled
        {"P-%", 5, "(2)", {}, false},
        {"P-%", 5, "(3, 2)", pencils, false},
        {"%'%", 5, nullptr, {}, false},
    };
    for (const Case& c : cases) {
        bool more = false;
        Rows rows = catalogList(c.pattern, c.max, &more, c.catalogs);
        if (c.max == 1) {
            EXPECT_EQ(rows.size(), 1u) << c.pattern;
        } else {
            EXPECT_EQ(rows, c.expected) << c.pattern << " " << c.max;
        }
        EXPECT_EQ(more, c.more) << c.pattern << " " << c.max;
    }

    bool more = false;
    // The largest int32 cannot be raised by the one extra row, so the call fails with Overflow
    // instead of wrapping.
    EXPECT_EQ(errorOf([&] { catalogList("P-%", std::numeric_limits<int32_t>::max(), &more); }), err::Overflow);
    EXPECT_NE(lastError.find("Pellion.Product.GetCatalogProductsByPartNumber"), std::string::npos) << lastError;
    // A negative maximum such as -2 is refused as an invalid procedure call.
    EXPECT_EQ(errorOf([&] { catalogList("P-%", -2, &more); }), err::InvalidProcedureCall);
    EXPECT_EQ(errorOf([&] { catalogList("P-%", 5, &more, "(1) OR 1=1"); }), err::TypeMismatch);
}

TEST_P(ProductSearchTest, ManufacturerComesFromTheHeldRecord)
{
    // The product record is read once and held for as long as the same id is asked for.
    EXPECT_EQ(CStr(product->call("getManufacturerID", 1)), "GRAFIT");
    dbs.execute("catalog", "UPDATE PRODUCT SET MANUFACTURERID = N'TECNO' WHERE PRODUCTID = 1");
    // The UPDATE is not yet visible, because id 1 is served from the held record.
    EXPECT_EQ(CStr(product->call("getManufacturerID", 1)), "GRAFIT");  // read once for the same id
    EXPECT_EQ(CStr(product->call("getManufacturerID", 3)), "");        // none
    // Asking for id 3 replaced the held record, so reading id 1 again fetches TECNO.
    EXPECT_EQ(CStr(product->call("getManufacturerID", 1)), "TECNO");
    // An unknown id fails inside getProduct, and that name appears in the description.
    EXPECT_EQ(errorOf([&] { product->call("getManufacturerID", 99); }), static_cast<int32_t>(0x800400C8));
    EXPECT_NE(lastError.find("Pellion.Product.getProduct"), std::string::npos) << lastError;
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductSearchTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
