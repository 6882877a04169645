// Product's deletes and reference answers on both providers, late bound: the rows that
// hang on a product, its attachment folder against commit and rollback, refusals by the
// referential checker, and the keys the checker asks about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// An integrity owner whose answers the test sets: Exists (the key is still used) and
// BeforeDelete (it let go of what depends on the key).
struct Owner : Object {
    // Answer returned by Owner's Exists; SetUp puts it back to false because a static keeps its
    // value from one test to the next.
    static inline bool used = false;
    // Answer returned by Owner's BeforeDelete; SetUp puts it back to true before each test.
    static inline bool letsGo = true;
    std::string className() const override { return "Owner"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Owner>;
        // The table is built once and shared by every Owner. Each entry takes three arguments,
        // ignores them and returns the matching static flag.
        static const DispatchTable t = DispatchTable::of<Owner>({
            E{"Exists", InvokeKind::Method, 3, [](Owner&, Args&) { return Variant(used); }},
            E{"BeforeDelete", InvokeKind::Method, 3, [](Owner&, Args&) { return Variant(letsGo); }},
        });
        return t;
    }
};
// Registered under the name that refuseThroughOwner writes as Owner= in references.ini, so the
// referential checker can create it by that name.
ClassRegistration ownerClass({"ProductDeleteTest.Owner", "", TransactionAttribute::Supported, ThreadingModel::Apartment,
                              [] { return makeObject<Owner>(); }});

// A page's transaction: runs the step on a product made in its context, then votes abort
// when asked to, so whatever the step wrote is rolled back.
struct Caller : Object {
    // Set by a test before it calls Run. Because it is static, every Caller instance runs the same
    // step.
    static inline std::function<void(const ObjectPtr&)> step;
    static inline bool abort = false;
    std::string className() const override { return "Caller"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Caller>;
        static const DispatchTable t = DispatchTable::of<Caller>({
            E{"Run", InvokeKind::Method, 0,
              [](Caller&, Args&) {
                  // The product is made through the object context rather than CreateObject, so
                  // its Delete joins this Required transaction and is committed or rolled back
                  // with it.
                  step(context::GetObjectContext()->CreateInstance("Pellion.Product"));
                  // Voting abort makes the transaction roll back when Run returns, undoing the
                  // step's rows and keeping its folder.
                  if (abort)
                      context::GetObjectContext()->SetAbort();
                  return Variant();
              }},
        });
        return t;
    }
};
// Required gives each Run call a transaction of its own, so a test can choose commit or rollback
// through Caller::abort.
ClassRegistration callerClass({"ProductDeleteTest.Caller", "", TransactionAttribute::Required,
                               ThreadingModel::Apartment, [] { return makeObject<Caller>(); }});

class ProductDeleteTest : public portalix::test::ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        // When the base setup skipped or failed, the statics are left alone and the test body does
        // not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        Owner::used = false;
        Owner::letsGo = true;
        Caller::abort = false;
    }

    // Made outside any Caller transaction, so each call on it stands alone and has finished,
    // committed or failed, by the time it returns.
    ObjectPtr product = CreateObject("Pellion.Product");

    // Returns the Error that call throws. When nothing is thrown, it records a failure and returns
    // a default Error, so the checks that follow still run and fail visibly.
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

    // The product's attachment folder under the test home, for example id 3 gives
    // home/pellion/ProductAttachments/3.
    fs::path folder(int id) { return dbs.home() / "pellion" / "ProductAttachments" / std::to_string(id); }
    void makeFolder(int id)
    {
        // The nested folder and two files mean a delete has to remove the folder's contents
        // recursively, not only an empty directory.
        fs::create_directories(folder(id) / "drawings");
        std::ofstream(folder(id) / "sheet.pdf") << "pdf";
        std::ofstream(folder(id) / "drawings" / "front.png") << "png";
    }

    // How many rows of each table hang on the product, in the order the delete goes.
    std::string dependants(int id)
    {
        // Builds eight space-separated counts: seven tables by PRODUCTID, then ALTERNATIVEPRODUCTS
        // by ORIGINALPRODUCT. Product 1 with its dependants reads "1 3 1 3 1 1 1 1".
        std::string n = std::to_string(id), counts;
        for (const char* table : {"ATTACHEDFILE", "PRODUCTPROPVALUE", "PRODUCTSBYCATEGORY", "CATALOGPRODUCTPRICE",
                                  "FAVORITES", "PRODUCTBUYER", "PRODUCT"})
            counts += catalog(std::string("SELECT COUNT(*) FROM ") + table + " WHERE PRODUCTID = " + n) + " ";
        return counts + catalog("SELECT COUNT(*) FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT = " + n);
    }
    // Adds one row each to ATTACHEDFILE, FAVORITES and PRODUCTBUYER. The other counts in
    // dependants come from the fixture catalog.
    void giveDependants(int id)
    {
        std::string n = std::to_string(id);
        dbs.execute("catalog", "INSERT INTO ATTACHEDFILE (PRODUCTID, FILENAME) VALUES (" + n + ", N'sheet.pdf')");
        dbs.execute("catalog", "INSERT INTO FAVORITES (USERID, PRODUCTID) VALUES (N'abuyer', " + n + ")");
        dbs.execute("catalog", "INSERT INTO PRODUCTBUYER (PRODUCTID, USERID) VALUES (" + n + ", N'mapprover')");
    }
    void refuseThroughOwner()
    {
        // Declares FAVORITES.PRODUCTID as a reference to PRODUCT.PRODUCTID, owned by
        // ProductDeleteTest.Owner, so deleting a product makes the checker ask Owner through
        // Exists and BeforeDelete.
        std::ofstream(dbs.home() / "config" / "references.ini")
            << "[FAVORITES.PRODUCTID]\nReferences=PRODUCT.PRODUCTID\nOwner=ProductDeleteTest.Owner\n";
    }
};

TEST_P(ProductDeleteTest, DeleteRemovesTheDependantsTheRowAndAfterCommitTheFolder)
{
    giveDependants(1);
    giveDependants(2);
    // Names product 1 as the alternative of product 2; this row is keyed by product 2 as original,
    // so deleting product 1 must leave it.
    dbs.execute("catalog", "INSERT INTO ALTERNATIVEPRODUCTS (ORIGINALPRODUCT, ALTERNATIVEPRODUCT) VALUES (2, 1)");
    makeFolder(1);
    makeFolder(2);
    EXPECT_EQ(dependants(1), "1 3 1 3 1 1 1 1");

    // Delete returns True. The call's own transaction has committed by now, which is why the
    // folder is already gone on the next lines.
    EXPECT_TRUE(CBool(product->call("Delete", 1)));
    EXPECT_EQ(dependants(1), "0 0 0 0 0 0 0 0");
    EXPECT_FALSE(fs::exists(folder(1)));
    // Another product's rows and folder, and its row naming the deleted one as alternative, stay.
    EXPECT_EQ(dependants(2), "1 0 1 1 1 1 1 1");
    EXPECT_TRUE(fs::exists(folder(2) / "drawings" / "front.png"));

    // Without attachment rows the folder is not the delete's to remove.
    makeFolder(3);
    EXPECT_TRUE(CBool(product->call("Delete", 3)));
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM PRODUCT WHERE PRODUCTID = 3"), "0");
    EXPECT_TRUE(fs::exists(folder(3) / "sheet.pdf"));
}

TEST_P(ProductDeleteTest, RolledBackDeleteKeepsRowsAndFolder)
{
    giveDependants(1);
    makeFolder(1);
    const std::string before = dependants(1);
    // Deletes product 1 inside Caller's transaction. Delete still reports success; only the abort
    // vote undoes it.
    Caller::step = [](const ObjectPtr& p) { EXPECT_TRUE(CBool(p->call("Delete", 1))); };
    Caller::abort = true;
    // Run aborts, so the dependant counts and the files must match the snapshot taken before.
    CreateObject("ProductDeleteTest.Caller")->call("Run");
    EXPECT_EQ(dependants(1), before);
    EXPECT_TRUE(fs::exists(folder(1) / "drawings" / "front.png"));

    // The same delete committed by the page's transaction removes the folder once it commits.
    Caller::abort = false;
    CreateObject("ProductDeleteTest.Caller")->call("Run");
    EXPECT_EQ(dependants(1), "0 0 0 0 0 0 0 0");
    EXPECT_FALSE(fs::exists(folder(1)));

    // A product that is not there fails after its attachment rows went: they come back, the folder stays.
    dbs.execute("catalog", "INSERT INTO ATTACHEDFILE (PRODUCTID, FILENAME) VALUES (99, N'orphan.pdf')");
    makeFolder(99);
    Error e = raised([&] { product->call("Delete", 99); });
    // The expected error number for an absent product; the description has to carry both the
    // message and the method that raised it.
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x800400C8));
    EXPECT_NE(e.description().find("Product not present"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("Pellion.Product.Delete"), std::string::npos) << e.description();
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM ATTACHEDFILE WHERE PRODUCTID = 99"), "1");
    EXPECT_TRUE(fs::exists(folder(99) / "sheet.pdf"));
}

TEST_P(ProductDeleteTest, RefusedOrBlockedDeletesLeaveEverything)
{
    giveDependants(1);
    makeFolder(1);
    const std::string before = dependants(1);
    // From here on, every delete of product 1 asks Owner about FAVORITES.
    refuseThroughOwner();
    struct Case {
        bool used, letsGo;
    };
    // Two refusals: Owner reports the key still in use, or Owner will not let go of its
    // dependants. Both must raise the same error and change no count.
    for (Case c : {Case{true, true}, Case{false, false}}) {
        Owner::used = c.used;
        Owner::letsGo = c.letsGo;
        Error e = raised([&] { product->call("Delete", 1); });
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040007)) << c.used;
        // The same message text is expected for this delete as for a refused insert.
        EXPECT_NE(e.description().find("The record you are trying to insert has an invalid reference to another record"),
                  std::string::npos)
            << e.description();
        EXPECT_EQ(dependants(1), before);
    }

    // A read-only file keeps its folder, and the delete fails as a whole.
    Owner::used = false;
    Owner::letsGo = true;
    // A file without write permission cannot be removed. The delete must fail with error 70 and
    // roll back its rows, and the file must stay.
    fs::permissions(folder(1) / "drawings" / "front.png", fs::perms::owner_read | fs::perms::group_read);
    Error e = raised([&] { product->call("Delete", 1); });
    EXPECT_EQ(e.number(), 70);
    EXPECT_EQ(dependants(1), before);
    EXPECT_TRUE(fs::exists(folder(1) / "drawings" / "front.png"));
    // Gives the owner write permission back, so the file is not left read-only after the test.
    fs::permissions(folder(1) / "drawings" / "front.png", fs::perms::owner_write, fs::perm_options::add);
}

TEST_P(ProductDeleteTest, DisableAndEnable)
{
    // Disable sets DISABLED to 1 and Enable sets it back to 0 for the same product.
    product->call("Disable", 3);
    EXPECT_EQ(catalog("SELECT DISABLED FROM PRODUCT WHERE PRODUCTID = 3"), "1");
    product->call("Enable", 3);
    EXPECT_EQ(catalog("SELECT DISABLED FROM PRODUCT WHERE PRODUCTID = 3"), "0");
    product->call("Disable", 99);  // no product, no change, no error
    // After product 3 is enabled again, the only disabled row left is the fixture's own product 4.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM PRODUCT WHERE DISABLED = 1"), "1");
}

TEST_P(ProductDeleteTest, ExistsAnswersForTheFirstKey)
{
    // The office description contains a quote (written doubled in SQL), so the case O'Neil Office
    // checks that Exists escapes quotes in its values.
    dbs.execute("catalog", "INSERT INTO CONTRACTLINES (CONTRACTCODE, NUMBER, OFFICEDESCRIPTION) VALUES (N'K1', 1, N'O''Neil Office')");
    dbs.execute("catalog", "UPDATE COMMODITY SET USERID = N'combuyer' WHERE COMMODITYCODE = N'44122000'");
    // A category code that no commodity has, so 9999_1 can be found through categories alone.
    dbs.execute("catalog", "INSERT INTO PRODUCTCATEGORY (CATEGORYNAME, UNSPSCCODE) VALUES (N'Odd', N'9999_1')");
    struct Case {
        std::vector<Variant> keys, values;
        bool expected;
    };
    // Key names match in any letter case (CurrencyCode, productid). Values holding LIKE wildcards
    // (4412170_, %) are matched literally and find nothing. In the two-key case only PRODUCTID=99
    // is weighed, so the result is False, and empty arrays give False.
    const Case cases[] = {
        {{Variant("BUSINESSPARTNERID")}, {Variant(1)}, true},
        {{Variant("BUSINESSPARTNERID")}, {Variant("2")}, false},
        {{Variant("OFFICEDESCRIPTION")}, {Variant("O'Neil Office")}, true},
        {{Variant("OFFICEDESCRIPTION")}, {Variant("Bern Head Office")}, false},
        {{Variant("CurrencyCode")}, {Variant("EUR")}, true},
        {{Variant("CURRENCYCODE")}, {Variant("GBP")}, false},
        {{Variant("COMMODITYCODE")}, {Variant("44121706")}, true},
        {{Variant("CHARGETYPECODE")}, {Variant("MAT")}, true},
        {{Variant("CHARGETYPECODE")}, {Variant("SRV")}, false},
        {{Variant("productid")}, {Variant(4)}, true},
        {{Variant("PRODUCTID")}, {Variant(99)}, false},
        {{Variant("USERID")}, {Variant("mapprover")}, true},  // a product's buyer
        {{Variant("USERID")}, {Variant("combuyer")}, true},   // a commodity's buyer
        {{Variant("USERID")}, {Variant("alpenblick")}, false},
        {{Variant("UNSPSCCODES")}, {Variant("43211500")}, true},
        {{Variant("UNSPSCCODES")}, {Variant("9999_1")}, true},  // a category's code only
        {{Variant("UNSPSCCODES")}, {Variant("4412170_")}, false},
        {{Variant("UNSPSCCODES")}, {Variant("%")}, false},
        {{Variant("PRODUCTID"), Variant("USERID")}, {Variant(99), Variant("mapprover")}, false},
        {{}, {}, false},
    };
    // Each case is labelled by its first key and value, or "no key" for the empty case.
    for (const Case& c : cases)
        EXPECT_EQ(CBool(product->call("Exists", "PRODUCT", array(c.keys), array(c.values))), c.expected)
            << (c.keys.empty() ? "no key" : CStr(c.keys[0]) + "=" + CStr(c.values[0]));

    // A key Exists does not know raises an error; its description begins with the method name
    // followed by this fixed text.
    Error e = raised([&] { product->call("Exists", "PRODUCT", array({Variant("COLOUR")}), array({Variant("red")})); });
    EXPECT_NE(e.description().find("Pellion.Product.Exists  SQL2:  lSQL3: "), std::string::npos) << e.description();
    // Ids reach SQL only as numbers.
    e = raised([&] {
        product->call("Exists", "PRODUCT", array({Variant("PRODUCTID")}), array({Variant("1 OR 1=1")}));
    });
    // The value is refused by conversion before any SQL is built.
    EXPECT_EQ(e.number(), err::TypeMismatch);
}

TEST_P(ProductDeleteTest, BeforeDeleteLetsGoOfTheUsersFavourites)
{
    for (const char* user : {"abuyer", "o'brien", "mapprover"})
        dbs.execute("catalog", std::string("INSERT INTO FAVORITES (USERID, PRODUCTID) VALUES (N'") +
                                   (std::string(user) == "o'brien" ? "o''brien" : user) + "', 1)");
    auto favourites = [&] { return catalog("SELECT COUNT(*) FROM FAVORITES"); };
    // With only an OFFICE key nothing is removed. The key that acts is named userid, in any letter
    // case, and removes that user's favourites.
    EXPECT_TRUE(CBool(product->call("BeforeDelete", "USER", array({Variant("OFFICE")}), array({Variant("abuyer")}))));
    EXPECT_EQ(favourites(), "3");
    EXPECT_TRUE(CBool(product->call("BeforeDelete", "USER", array({Variant("OFFICE"), Variant("userid")}),
                                    array({Variant("abuyer"), Variant("o'brien")}))));
    EXPECT_EQ(favourites(), "2");
    // The quoted user name reaches the delete intact, so all of o'brien's favourites go and the
    // other two stay.
    EXPECT_EQ(catalog("SELECT COUNT(*) FROM FAVORITES WHERE USERID = N'o''brien'"), "0");
}

// Runs every test once for each provider in bothProviders, naming each run by providerName.
INSTANTIATE_TEST_SUITE_P(Providers, ProductDeleteTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
