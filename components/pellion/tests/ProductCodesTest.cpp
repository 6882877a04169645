// Product's commodities, tax codes, manufacturers and product codes on both providers,
// late bound: the paged code lists, the commodity delete and its refusal, the catalog
// validation of a product, GTINs and chosen product columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/pellion/product/ProductCodeLists.h"
#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;

namespace {

using Rows = std::vector<std::string>;

// An integrity owner that says every key is still used.
struct ProductStillUsed : Object {
    // Registered as the Owner in references.ini by the commodity test, so DeleteCommodity consults
    // it.
    std::string className() const override { return "StillUsed"; }
    // Built once, as a function-local static. Exists and BeforeDelete each take three arguments
    // and return true whatever they are given, which makes every key look referenced.
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<ProductStillUsed>;
        static const DispatchTable t = DispatchTable::of<ProductStillUsed>({
            E{"Exists", InvokeKind::Method, 3, [](ProductStillUsed&, Args&) { return Variant(true); }},
            E{"BeforeDelete", InvokeKind::Method, 3, [](ProductStillUsed&, Args&) { return Variant(true); }},
        });
        return t;
    }
};
// Transaction support is Supported, so the object joins a caller's transaction when one exists.
ClassRegistration productStillUsedClass({"ProductCodesTest.StillUsed", "", TransactionAttribute::Supported,
                                         ThreadingModel::Apartment, [] { return makeObject<ProductStillUsed>(); }});

// A page's transaction around a manufacturer insert and a commodity delete.
struct CodesCaller : Object {
    std::string className() const override { return "Caller"; }
    // Run takes the commodity code as its one required argument and returns DeleteCommodity's
    // result.
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<CodesCaller>;
        static const DispatchTable t = DispatchTable::of<CodesCaller>({
            E{"Run", InvokeKind::Method, 1,
              [](CodesCaller&, Args& a) {
                  // Both Products are made through the object context, so they share Run's
                  // transaction. The manufacturer insert is therefore rolled back together with
                  // the refused delete.
                  auto* ctx = context::GetObjectContext();
                  ctx->CreateInstance("Pellion.Product")->call("InsertManufacturer", "ACME", "Acme");
                  return ctx->CreateInstance("Pellion.Product")->call("DeleteCommodity", a.required(0));
              }},
        });
        return t;
    }
};
// Required gives each Run call a transaction for the two inner objects to join.
ClassRegistration codesCallerClass({"ProductCodesTest.Caller", "", TransactionAttribute::Required,
                                    ThreadingModel::Apartment, [] { return makeObject<CodesCaller>(); }});

class ProductCodesTest : public portalix::test::ComponentProvidersTest {
protected:
    ObjectPtr product = CreateObject("Pellion.Product");

    // Returns the caught Error. If nothing is thrown, the test gets a failure and a default Error,
    // so the later checks compare against empty values instead of crashing.
    Error raised(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            return e;
        }
        ADD_FAILURE() << "no error raised";
        return {};
    }
    std::string catalog(const std::string& sql) { return dbs.scalar("catalog", sql); }

    // The first page of a code list, its key column per row.
    Rows page(const char* operation, const char* key, const Variant& codes, const std::string& sort = "")
    {
        // Arguments, in order: no filter object, an empty string, 10, the codes and the sort. The
        // loop walks the result with EOF and MoveNext, reading the key field's Value through
        // GetDefault.
        ObjectPtr rs = product->call(operation, Variant::nothing(), std::string(), 10, codes, sort).asObject();
        Rows rows;
        for (; !CBool(rs->get("EOF")); rs->call("MoveNext"))
            rows.push_back(CStr(rs->call("GetDefault", std::string(key)).asObject()->get("Value")));
        return rows;
    }
    // Joins key=item pairs with ';' in the dictionary's entry order; an empty dictionary gives "".
    // For example, {TAXCODE: V81, DESCRIPTION: VAT 8.1%} gives "TAXCODE=V81;DESCRIPTION=VAT 8.1%".
    static std::string entries(const Variant& dictionary)
    {
        std::string text;
        for (const auto& e : dictionary.as<Dictionary>()->entries())
            text += (text.empty() ? "" : ";") + CStr(e.key) + "=" + CStr(e.item);
        return text;
    }
};

TEST_P(ProductCodesTest, CommodityDeleteAndItsRefusal)
{
    // The insert makes four commodities, and deleting O'K leaves the fixture's three.
    dbs.execute("catalog", "INSERT INTO COMMODITY (COMMODITYCODE, DESCRIPTION) VALUES (N'O''K', N'quoted')");
    EXPECT_TRUE(CBool(product->call("DeleteCommodity", "O'K")));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM COMMODITY"), "3");

    // The description must contain the message, the qualified method name and the code.
    Error e = raised([&] { product->call("DeleteCommodity", "NOPE"); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400CE));
    for (const char* part : {"Commodity NOPE not present", "Pellion.Product.DeleteCommodity", "Commoditycode: NOPE"})
        EXPECT_NE(e.description().find(part), std::string::npos) << e.description();

    // Still used: False, the row stays, and the abort vote dooms the page's other writes.
    std::ofstream(dbs.home() / "config" / "references.ini")
        << "[PRODUCT.COMMODITYCODE]\nReferences=COMMODITY.COMMODITYCODE\nOwner=ProductCodesTest.StillUsed\n";
    // Run returns false, the commodity row remains, and ACME is gone.
    EXPECT_FALSE(CBool(CreateObject("ProductCodesTest.Caller")->call("Run", "44122000")));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM COMMODITY WHERE COMMODITYCODE = N'44122000'"), "1");
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM MANUFACTURER WHERE MANUFACTURERID = N'ACME'"), "0");
}

TEST_P(ProductCodesTest, PagedCodeListsAndRetiredFullLists)
{
    // A missing codes argument means no code filter.
    const Variant all = Variant::missing();
    EXPECT_EQ(page("GetCommodityData", "COMMODITYCODE", all, "DESCRIPTION DESC"),
              (Rows{"44121706", "44122000", "43211500"}));
    // A code with an apostrophe that matches nothing is quoted, not refused, and only the known
    // code returns.
    EXPECT_EQ(page("GetCommodityData", "COMMODITYCODE", array({Variant("43211500"), Variant("B'C")})), Rows{"43211500"});
    EXPECT_EQ(page("GetManufacturerData", "MANUFACTURERID", all, "MANUFACTURERNAME"), (Rows{"GRAFIT", "TECNO"}));
    EXPECT_EQ(page("GetManufacturerData", "MANUFACTURERID", array({Variant("TECNO"), Variant("X'Y")})), Rows{"TECNO"});
    // Each code becomes an N'' literal with its quotes doubled, and a single non-array value gives
    // a one-element list.
    EXPECT_EQ(pellion::CodeListCondition("COMMODITYCODE", array({Variant("A"), Variant("B'C")})),
              "COMMODITYCODE IN (N'A',N'B''C')");
    EXPECT_EQ(pellion::CodeListCondition("MANUFACTURERID", Variant("X")), "MANUFACTURERID IN (N'X')");

    struct Refused {
        const char* operation;
        Variant codes;
        const char* sort;
        int32_t number;
    };
    // A number of 0 means only the description is checked. An empty array raises, but its number
    // is not fixed.
    const Refused refused[] = {
        {"GetCommodityData", array({}), "", 0},  // IN () is no condition the database takes
        {"GetCommodityData", all, "DESCRIPTION; DELETE FROM COMMODITY", err::InvalidProcedureCall},
        {"GetManufacturerData", all, "(SELECT 1)", err::InvalidProcedureCall},
        {"GetManufacturerData", all, "PARTNUMBER", err::InvalidProcedureCall},
    };
    for (const Refused& r : refused) {
        // The key "X" is never read, because each call must raise first. Every description names
        // Pellion.Product and the operation.
        Error e = raised([&] { page(r.operation, "X", r.codes, r.sort); });
        if (r.number != 0) {
            EXPECT_EQ(e.number(), r.number) << r.sort;
        }
        EXPECT_NE(e.description().find(std::string("Pellion.Product.") + r.operation), std::string::npos)
            << e.description();
    }
    // A page size of 40000 raises Overflow. The count of 3 also shows that the refused sort
    // holding a DELETE removed nothing.
    Error e = raised([&] { product->call("GetCommodityData", Variant::nothing(), std::string(), 40000); });
    EXPECT_EQ(e.number(), err::Overflow);
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM COMMODITY"), "3");

    // Both retired full-list calls raise -1 with the 'full table scan' message.
    for (const char* operation : {"GetAllCommodities", "GetAllManufacturers"}) {
        e = raised([&] { product->call(operation); });
        EXPECT_EQ(e.number(), -1);
        EXPECT_NE(e.description().find(std::string("Function ") + operation +
                                       "() is a 'full table scan' function and is not supported anymore."),
                  std::string::npos)
            << e.description();
    }
}

TEST_P(ProductCodesTest, TaxCodesCategoryNamesAndManufacturerInsert)
{
    dbs.execute("catalog", "UPDATE COMMODITY SET TAXCODE = N'V81' WHERE COMMODITYCODE = N'44121706'");
    dbs.execute("catalog", "UPDATE COMMODITY SET TAXCODE = N'XX' WHERE COMMODITYCODE = N'43211500'");
    // A known tax code gives TAXCODE, DESCRIPTION and LEDGERACCOUNT in that order. The unknown tax
    // code XX, a commodity the test leaves unchanged and an unknown commodity all give an empty
    // dictionary.
    EXPECT_EQ(entries(product->call("GetTaxcodeInformation", "44121706")), "TAXCODE=V81;DESCRIPTION=VAT 8.1%;LEDGERACCOUNT=2200");
    for (const char* code : {"43211500", "44122000", "x'y"})
        EXPECT_EQ(entries(product->call("GetTaxcodeInformation", code)), "") << code;
    std::string taxCodes = entries(product->call("GetAllTaxCodes"));
    // The order of GetAllTaxCodes is not fixed, so both orders pass.
    EXPECT_TRUE(taxCodes == "V81=VAT 8.1%;V0=No VAT" || taxCodes == "V0=No VAT;V81=VAT 8.1%") << taxCodes;

    EXPECT_EQ(CStr(product->call("GetCategoryName", 3)), "Notebooks");
    // An unknown category gives "", while a NULL name raises an error that names the method.
    EXPECT_EQ(CStr(product->call("GetCategoryName", 99)), "");
    dbs.execute("catalog", "UPDATE PRODUCTCATEGORY SET CATEGORYNAME = NULL WHERE CATEGORYID = 2");
    Error e = raised([&] { product->call("GetCategoryName", 2); });
    EXPECT_NE(e.description().find("Pellion.Product.GetCategoryName"), std::string::npos) << e.description();

    // The apostrophe is stored verbatim.
    product->call("InsertManufacturer", "SMITH", "Smith's Tools");
    EXPECT_EQ(catalog("SELECT MANUFACTURERNAME FROM MANUFACTURER WHERE MANUFACTURERID = N'SMITH'"), "Smith's Tools");
    // A duplicate id raises from Pellion.Manufacturer and leaves the existing name unchanged.
    e = raised([&] { product->call("InsertManufacturer", "GRAFIT", "Again"); });
    EXPECT_NE(e.description().find("Pellion.Manufacturer.InsertManufacturer"), std::string::npos) << e.description();
    EXPECT_EQ(catalog("SELECT MANUFACTURERNAME FROM MANUFACTURER WHERE MANUFACTURERID = N'GRAFIT'"), "Grafit Pencil Works");
}

TEST_P(ProductCodesTest, HighestProductId)
{
    // The reader never votes: its transaction ends when the object goes, so each call
    // here has an object of its own.
    dbs.execute("catalog", "DELETE FROM PRODUCT WHERE PRODUCTID IN (1, 2)");
    // With products 1 and 2 deleted the maximum is still 4, and an empty table raises.
    EXPECT_EQ(CLng(CreateObject("Pellion.Product")->call("GetMaxProductId")), 4);
    dbs.execute("catalog", "DELETE FROM PRODUCT");
    Error e = raised([&] { CreateObject("Pellion.Product")->call("GetMaxProductId"); });
    EXPECT_NE(e.description().find("Pellion.Product.GetMaxProductId"), std::string::npos) << e.description();
}

TEST_P(ProductCodesTest, ProductValidatedAgainstCatalogs)
{
    // Product 3 becomes effective only in the future, and product 2 has no effectivity date.
    dbs.execute("catalog", "UPDATE PRODUCT SET PRODUCTEFFECTIVITYDATE = {d '2999-01-01'} WHERE PRODUCTID = 3");
    dbs.execute("catalog", "UPDATE PRODUCT SET PRODUCTEFFECTIVITYDATE = NULL WHERE PRODUCTID = 2");
    struct Case {
        const char* product;
        std::vector<Variant> catalogs;
        bool expected;
    };
    // The product id is passed as text, and catalog ids are numbers or numeric text. A product is
    // valid if any of the listed catalogs accepts it, and an empty Variant as catalog gives false.
    const Case cases[] = {
        {"1", {Variant(1)}, true},
        {"2", {Variant("1")}, true},  // no effectivity date
        {"1", {Variant(2)}, false},
        {"1", {Variant(2), Variant(3)}, true},
        {"3", {Variant(1)}, false},  // effective only later
        {"4", {Variant(2)}, false},  // disabled
        {"99", {Variant(1)}, false},
        {"1", {Variant()}, false},  // no catalog given
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBool(product->call("ValidateProductAgainstUserCatalogs", c.product, array(c.catalogs))), c.expected)
            << c.product;

    struct Refused {
        const char* product;
        Variant catalogs;
        int32_t number;
    };
    // Non-numeric text for the product or a catalog raises TypeMismatch. The array built with a
    // second argument of 1 raises SubscriptOutOfRange.
    const Refused refused[] = {
        {"1 OR 1=1", array({Variant(1)}), err::TypeMismatch},
        {"1", array({Variant("1) OR (1=1")}), err::TypeMismatch},
        {"1", array({Variant(1)}, 1), err::SubscriptOutOfRange},
    };
    for (const Refused& r : refused) {
        Error e = raised([&] { product->call("ValidateProductAgainstUserCatalogs", r.product, r.catalogs); });
        EXPECT_EQ(e.number(), r.number) << r.product;
        EXPECT_NE(e.description().find("Pellion.Product.ValidateProductAgainstUserCatalogs"), std::string::npos);
    }
}

TEST_P(ProductCodesTest, GtinAndChosenProductFields)
{
    // The GTIN keeps its leading zero, and a product without one gives "".
    EXPECT_EQ(CStr(product->call("GetGTIN", 1)), "07612345000011");
    EXPECT_EQ(CStr(product->call("GetGTIN", 3)), "");
    Error e = raised([&] { product->call("GetGTIN", 99); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400D0));
    EXPECT_EQ(e.description(), "ProductId not Found");  // unwrapped

    // The result keys keep the case the names were passed in; in these cases a NULL column comes
    // back as an empty item.
    const Variant names = array({Variant("PARTNUMBER"), Variant("GTIN"), Variant("manufacturerid")});
    const Variant none = Variant::missing();
    struct Case {
        Variant id;
        Variant gtin;
        const char* expected;
    };
    // When both id and GTIN are given, the id wins: id 1 returns product 1's own GTIN. A GTIN
    // without its leading zero, an unknown id and quoted text all give an empty dictionary.
    const Case cases[] = {
        {Variant(3), none, "PARTNUMBER=F-300;GTIN=;manufacturerid="},
        {none, Variant("07612345000028"), "PARTNUMBER=P-200;GTIN=07612345000028;manufacturerid=GRAFIT"},
        {Variant(1), Variant("07612345000028"), "PARTNUMBER=P-100;GTIN=07612345000011;manufacturerid=GRAFIT"},
        {none, Variant("7612345000028"), ""},  // stored with its leading zero
        {Variant(99), none, ""},
        {none, Variant("x' OR '1'='1"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries(product->call("GetProductFields", names, c.id, c.gtin)), c.expected) << c.expected;

    // Calling with neither optional argument raises 0x80040000, and the description names
    // getProductFields with a lower-case g.
    e = raised([&] { product->call("GetProductFields", names); });
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000));
    EXPECT_NE(e.description().find("Both optional arguments cannot be empty - you should pass i_lProductId or i_sGTIN"),
              std::string::npos);
    EXPECT_NE(e.description().find("Pellion.Product.getProductFields"), std::string::npos);
    // Only that an unknown column raises is required; its number is not checked.
    raised([&] { product->call("GetProductFields", array({Variant("NOSUCHCOLUMN")}), 1); });
    // A repeated name raises KeyAlreadyAssociated, because the result dictionary takes each key
    // once.
    e = raised([&] { product->call("GetProductFields", array({Variant("GTIN"), Variant("GTIN")}), 1); });
    EXPECT_EQ(e.number(), err::KeyAlreadyAssociated);
}

// Runs every TEST_P in this suite once for each provider, named by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, ProductCodesTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
