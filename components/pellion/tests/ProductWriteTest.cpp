// Product's insert and update on the fixture catalog, late bound as the pages call them:
// the per-field rules, the round trip, refused references, a row changed meanwhile, the
// property values that follow the group and the category links that follow the code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using platform::Variant;

namespace {

// An integrity owner that, asked whether a buyer exists, changes product 1's remark
// inside the caller's transaction, as another writer would between read and save.
struct Meddler : platform::Object {
    static inline std::string connectionString;
    std::string className() const override { return "Meddler"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<Meddler>;
        static const platform::DispatchTable t = platform::DispatchTable::of<Meddler>({
            E{"Exists", platform::InvokeKind::Method, 3,
              [](Meddler&, platform::Args&) {
                  auto c = platform::ado::Connection::create();
                  c->Open(connectionString);
                  c->Execute("UPDATE PRODUCT SET PRODUCTREMARK = N'changed meanwhile' WHERE PRODUCTID = 1");
                  c->Close();
                  return Variant(true);
              }},
        });
        return t;
    }
};
platform::ClassRegistration meddlerClass({"ProductWriteTest.Meddler", "{6E1B3C2A-94F7-4D08-A5B1-2C7D9E0F3A48}",
                                          platform::TransactionAttribute::Supported, platform::ThreadingModel::Apartment,
                                          [] { return platform::makeObject<Meddler>(); }});

class ProductWriteTest : public portalix::test::ComponentProvidersTest {
protected:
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

    // Insert20 through an object of its own: a refused insert does not vote, and its
    // transaction ends only when the object goes.
    int32_t insert(std::vector<Variant> names, std::vector<Variant> values)
    {
        auto product = platform::CreateObject("Pellion.Product");
        return platform::CLng(product->call("Insert20", array(std::move(names)), array(std::move(values))));
    }
    void update(int32_t id, std::vector<Variant> names, std::vector<Variant> values)
    {
        auto product = platform::CreateObject("Pellion.Product");
        EXPECT_TRUE(platform::CBool(product->call("Update20", id, array(std::move(names)), array(std::move(values)))));
    }
    std::string column(const std::string& name, int32_t id)
    {
        auto rows = dbs.rows("catalog", "SELECT " + name + " FROM PRODUCT WHERE PRODUCTID = " + std::to_string(id));
        return rows.empty() ? "no row" : rows.front();
    }
    std::string products() { return dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCT"); }
    std::vector<std::string> values(int32_t id)
    {
        return dbs.rows("catalog", "SELECT PROPERTYID, VALUE FROM PRODUCTPROPVALUE WHERE PRODUCTID = " +
                                       std::to_string(id) + " ORDER BY PROPERTYID");
    }
    std::vector<std::string> categories(int32_t id)
    {
        return dbs.rows("catalog", "SELECT CATEGORYID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID = " + std::to_string(id) +
                                       " ORDER BY CATEGORYID");
    }
    void siteSetting(const std::string& value)
    {
        std::ofstream(dbs.home() / "config" / "site.ini") << "[COMMONPARAMETERS]\nUNSPSCIMPLEMENTED=" << value << "\n";
    }
    void references(const std::string& text) { std::ofstream(dbs.home() / "config" / "references.ini") << text; }
    using Rows = std::vector<std::string>;
};

TEST_P(ProductWriteTest, InsertAppliesEachFieldsRuleOrRefusesTheWholeRow)
{
    const std::string remark255(255, 'r'), remark256(256, 'r');
    struct Case {
        const char* name;
        Variant value;
        const char* column;  // read back as
        const char* stored;  // nullptr: the insert is refused
    };
    const Case cases[] = {
        {"UNITCODE", Variant("  "), "UNITCODE", "NULL"},
        {"unitcode", Variant("  "), "UNITCODE", "  "},  // only upper-case names have rules
        {"CONTRACTCODE", Variant(" "), "CONTRACTCODE", "NULL"},
        {"PRICINGMETHOD", Variant("  "), "PRICINGMETHOD", "NULL"},
        {"USERID", Variant(""), "USERID", "NULL"},
        {"NUMBER", Variant(-1), "NUMBER", "NULL"},
        {"BUSINESSPARTNERID", Variant(-1), "BUSINESSPARTNERID", "NULL"},
        {"BUSINESSPARTNERID", Variant(2), "BUSINESSPARTNERID", "2"},
        {"PROPERTYGROUPID", Variant(-1), "PROPERTYGROUPID", "NULL"},
        {"PRODUCTREMARK", Variant(""), "PRODUCTREMARK", "NULL"},
        {"PRODUCTREMARK", Variant(remark255), "PRODUCTREMARK", remark255.c_str()},
        {"PRODUCTREMARK", Variant(remark256), "", nullptr},
        {"BUYFROMCONTACTINFO", Variant(remark256), "", nullptr},
        {"PRODUCTEFFECTIVITYDATE", Variant(""), "PRODUCTEFFECTIVITYDATE", "NULL"},
        {"PRODUCTEXPIRYDATE", Variant("-1"), "", nullptr},
        {"PRODUCTDESCRIPTION", Variant(""), "", nullptr},
        {"PARTNUMBER", Variant(""), "", nullptr},
        {"GTIN", Variant("12345"), "GTIN", "00000000012345"},
        {"GTIN", Variant("123456789012345"), "GTIN", "123456789012345"},
        {"GTIN", Variant(" "), "GTIN", "NULL"},
        {"UNSPSCCODE", Variant(" "), "UNSPSCCODE", "NULL"},
    };
    const std::string before = products();
    for (const auto& c : cases) {
        // The case's field after valid ones, so a refusal abandons what came before it too.
        int32_t id = insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant(c.name)},
                            {Variant("T-1"), Variant("Test product"), c.value});
        if (!c.stored) {
            EXPECT_EQ(id, -1) << c.name;
            EXPECT_EQ(products(), before) << c.name;
            continue;
        }
        ASSERT_GT(id, 0) << c.name;
        EXPECT_EQ(column(c.column, id), c.stored) << c.name;
        dbs.execute("catalog", "DELETE FROM PRODUCT WHERE PRODUCTID = " + std::to_string(id));
    }

    // A value that is no number for the group, a name that is no column, more names than
    // values: errors, and no row.
    for (auto [names, vals] : {std::pair{Rows{"PARTNUMBER", "PRODUCTDESCRIPTION", "PROPERTYGROUPID"}, Rows{"T", "D", "x"}},
                               std::pair{Rows{"PARTNUMBER", "PRODUCTDESCRIPTION", "NOSUCHCOLUMN"}, Rows{"T", "D", "x"}},
                               std::pair{Rows{"PARTNUMBER", "PRODUCTDESCRIPTION"}, Rows{"T"}}}) {
        std::vector<Variant> n(names.begin(), names.end()), v(vals.begin(), vals.end());
        EXPECT_NE(errorOf([&] { insert(n, v); }), 0) << names.back();
        EXPECT_NE(lastError.find("Pellion.Product.Insert"), std::string::npos) << lastError;
    }
    EXPECT_EQ(products(), before);
}

TEST_P(ProductWriteTest, InsertUpdateAndReadRoundTrip)
{
    auto product = platform::CreateObject("Pellion.Product");
    int32_t id = platform::CLng(product->call(
        "Insert20",
        array({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("UNITCODE"), Variant("COMMODITYCODE"),
               Variant("BUSINESSPARTNERID"), Variant("MINORDERQTY"), Variant("MULTIPLEOF"), Variant("PRODUCTREMARK"),
               Variant("DISABLED")}),
        array({Variant("RT-1"), Variant("Round trip"), Variant("C62"), Variant("44121706"), Variant(1), Variant(10.0),
               Variant(2.5), Variant("O'Neil's remark"), Variant(0)})));
    ASSERT_GT(id, 0);
    EXPECT_NE(column("DATEUPDATED", id), "NULL");

    auto record = product->call("GetProductEx", id).as<platform::Dictionary>();
    ASSERT_TRUE(record);
    EXPECT_EQ(platform::CStr(record->Item(Variant("PARTNUMBER"))), "RT-1");
    EXPECT_EQ(platform::CStr(record->Item(Variant("PRODUCTREMARK"))), "O'Neil's remark");
    EXPECT_EQ(platform::CDbl(record->Item(Variant("MULTIPLEOF"))), 2.5);
    EXPECT_EQ(platform::CStr(record->Item(Variant("USERID"))), "abuyer");  // the commodity's buyer

    EXPECT_TRUE(platform::CBool(product->call(
        "Update20", id,
        array({Variant("PRODUCTDESCRIPTION"), Variant("USERID"), Variant("BUSINESSPARTNERID"), Variant("PRODUCTID")}),
        array({Variant("Round trip, changed"), Variant("mapprover"), Variant(-1), Variant(999)}))));
    record = product->call("GetProductEx", id).as<platform::Dictionary>();
    EXPECT_EQ(platform::CStr(record->Item(Variant("PRODUCTDESCRIPTION"))), "Round trip, changed");
    EXPECT_EQ(platform::CStr(record->Item(Variant("USERID"))), "mapprover");
    EXPECT_TRUE(record->Item(Variant("BUSINESSPARTNERID")).isNull());
    EXPECT_EQ(platform::CStr(record->Item(Variant("UNITCODE"))), "C62");  // not named, kept
    EXPECT_EQ(column("PRODUCTID", 999), "no row");

    // The nine-parameter forms: the image goes to IMAGEFILENAME, the link to URL.
    int32_t old = platform::CLng(product->call("Insert", std::string("PK"), -1, std::string(" "), std::string("OF-1"),
                                               std::string("Old form"), true, std::string(""), std::string("a.png"),
                                               std::string("http://x.example")));
    ASSERT_GT(old, 0);
    EXPECT_EQ(dbs.rows("catalog", "SELECT UNITCODE, PROPERTYGROUPID, MANUFACTURERID, CONFIGURABLE, PRODUCTREMARK, "
                                  "IMAGEFILENAME, TECHNICALIMAGE, URL FROM PRODUCT WHERE PRODUCTID = " +
                                      std::to_string(old)),
              (Rows{"PK|NULL|NULL|True|NULL|a.png|NULL|http://x.example"}));
    EXPECT_TRUE(platform::CBool(product->call("Update", old, std::string("C62"), -1, std::string("GRAFIT"),
                                              std::string("OF-1"), std::string("Old form"), false, std::string("r"),
                                              std::string("b.png"), std::string(""))));
    EXPECT_EQ(dbs.rows("catalog", "SELECT UNITCODE, MANUFACTURERID, IMAGEFILENAME, URL FROM PRODUCT WHERE PRODUCTID = " +
                                      std::to_string(old)),
              (Rows{"C62|GRAFIT|b.png|"}));

    dbs.execute("catalog", "UPDATE PRODUCT SET DATEUPDATED = NULL WHERE PRODUCTID = 1");
    EXPECT_TRUE(platform::CBool(product->call("SetUpdateDateToNow", 1)));
    EXPECT_NE(column("DATEUPDATED", 1), "NULL");
    EXPECT_EQ(errorOf([&] { product->call("SetUpdateDateToNow", 99); }), static_cast<int32_t>(0x800400C8));
}

TEST_P(ProductWriteTest, UpdateRulesDifferFromTheInsertsAndFollowBuyersAndGroups)
{
    update(1, {Variant("UNITCODE"), Variant("PRICINGMETHOD"), Variant("USERID"), Variant("GTIN"), Variant("NUMBER")},
           {Variant("  "), Variant("  "), Variant("  "), Variant("12345"), Variant(-1)});
    EXPECT_EQ(dbs.rows("catalog", "SELECT UNITCODE, PRICINGMETHOD, USERID, GTIN, NUMBER FROM PRODUCT WHERE PRODUCTID = 1"),
              (Rows{"NULL|  |  |00000000012345|NULL"}));
    update(1, {Variant("PRICINGMETHOD")}, {Variant("")});
    EXPECT_EQ(column("PRICINGMETHOD", 1), "NULL");

    // Several buyers stay only while the flag says so; a Null flag counts as unset.
    update(3, {Variant("PRODUCTDESCRIPTION")}, {Variant("Folder")});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER WHERE PRODUCTID = 3"), "2");
    update(3, {Variant("MULTIPLEBUYER")}, {Variant(false)});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER WHERE PRODUCTID = 3"), "0");
    dbs.execute("catalog", "INSERT INTO PRODUCTBUYER (PRODUCTID, USERID) VALUES (4, N'abuyer')");
    update(4, {Variant("PRODUCTDESCRIPTION")}, {Variant("Notebook")});
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PRODUCTBUYER WHERE PRODUCTID = 4"), "0");

    // Property values follow the group: the same group leaves them, another group brings
    // its members' defaults and drops the rest but external ones, none drops them all.
    const Rows product1{"1|red", "2|17.5", "3|sharpened"};
    update(1, {Variant("PROPERTYGROUPID")}, {Variant(1)});
    EXPECT_EQ(values(1), product1);
    update(1, {Variant("PROPERTYGROUPID")}, {Variant(2)});
    EXPECT_EQ(values(1), (Rows{"3|sharpened"}));
    update(1, {Variant("PROPERTYGROUPID")}, {Variant(1)});
    EXPECT_EQ(values(1), (Rows{"1|black", "3|sharpened", "4|HB 'medium'"}));
    update(1, {Variant("PROPERTYGROUPID")}, {Variant(-1)});
    EXPECT_EQ(values(1), Rows{});
    EXPECT_EQ(column("PROPERTYGROUPID", 1), "NULL");

    int32_t id = insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("PROPERTYGROUPID")},
                        {Variant("G-1"), Variant("With group"), Variant(1)});
    EXPECT_EQ(values(id), (Rows{"1|black", "4|HB 'medium'"}));

    auto product = platform::CreateObject("Pellion.Product");
    EXPECT_EQ(errorOf([&] { product->call("Update20", 99, array({Variant("UNITCODE")}), array({Variant("PK")})); }),
              static_cast<int32_t>(0x800400C8));
    EXPECT_NE(lastError.find("Product not present"), std::string::npos) << lastError;
}

TEST_P(ProductWriteTest, CategoryLinksFollowTheCodeOnlyWhereTheSiteClassifies)
{
    siteSetting("Yes");
    int32_t id = insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("UNSPSCCODE")},
                        {Variant("U-1"), Variant("Classified"), Variant("44121706")});
    EXPECT_EQ(categories(id), (Rows{"1"}));
    // An update that leaves the code alone leaves the links alone.
    update(id, {Variant("PRODUCTDESCRIPTION")}, {Variant("Classified, changed")});
    EXPECT_EQ(categories(id), (Rows{"1"}));
    update(id, {Variant("UNSPSCCODE")}, {Variant("43211500")});
    EXPECT_EQ(categories(id), (Rows{"3"}));
    update(id, {Variant("UNSPSCCODE")}, {Variant("")});
    EXPECT_EQ(categories(id), Rows{});
    EXPECT_EQ(column("UNSPSCCODE", id), "NULL");

    siteSetting("yes");
    update(1, {Variant("UNSPSCCODE")}, {Variant("43211500")});
    EXPECT_EQ(categories(1), (Rows{"1"}));
    int32_t other = insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("UNSPSCCODE")},
                           {Variant("U-2"), Variant("Not linked"), Variant("44121706")});
    EXPECT_EQ(categories(other), Rows{});

    // A relink that fails after the row was written takes the row with it.
    siteSetting("Yes");
    dbs.execute("catalog", "DROP TABLE PRODUCTSBYCATEGORY");
    const std::string before = products();
    EXPECT_NE(errorOf([&] {
                  insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("UNSPSCCODE")},
                         {Variant("U-3"), Variant("Lost link"), Variant("44121706")});
              }),
              0);
    EXPECT_NE(lastError.find("Pellion.Product.Insert"), std::string::npos) << lastError;
    EXPECT_EQ(products(), before);
}

TEST_P(ProductWriteTest, RefusedReferenceWritesNothing)
{
    references("[PRODUCT.BUSINESSPARTNERID]\nReferences=BUSINESSPARTNER.BUSINESSPARTNERID\n"
               "ParentOwner=Corvane.BusinessPartner\n");
    const std::string before = products();
    EXPECT_EQ(errorOf([&] {
                  insert({Variant("PARTNUMBER"), Variant("PRODUCTDESCRIPTION"), Variant("BUSINESSPARTNERID")},
                         {Variant("R-1"), Variant("Refused"), Variant(99)});
              }),
              static_cast<int32_t>(0x80040007));
    EXPECT_NE(lastError.find("invalid reference to another record"), std::string::npos) << lastError;
    EXPECT_EQ(products(), before);

    auto product = platform::CreateObject("Pellion.Product");
    EXPECT_EQ(errorOf([&] {
                  product->call("Update20", 2, array({Variant("PRODUCTDESCRIPTION"), Variant("BUSINESSPARTNERID")}),
                                array({Variant("Refused"), Variant(99)}));
              }),
              static_cast<int32_t>(0x80040007));
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRODUCTDESCRIPTION, BUSINESSPARTNERID FROM PRODUCT WHERE PRODUCTID = 2"),
              (Rows{"Coloured pencils, pack of 24|1"}));
    update(2, {Variant("BUSINESSPARTNERID")}, {Variant(3)});
    EXPECT_EQ(column("BUSINESSPARTNERID", 2), "3");
}

TEST_P(ProductWriteTest, RowChangedSinceItWasReadIsNotOverwritten)
{
    Meddler::connectionString = dbs.connectionString("catalog");
    references("[PRODUCT.USERID]\nReferences=USERS.USERID\nParentOwner=ProductWriteTest.Meddler\n");
    auto product = platform::CreateObject("Pellion.Product");
    EXPECT_NE(errorOf([&] {
                  product->call("Update20", 1, array({Variant("PRODUCTDESCRIPTION"), Variant("USERID")}),
                                array({Variant("Mine"), Variant("abuyer")}));
              }),
              0);
    EXPECT_NE(lastError.find("Pellion.Product.Update"), std::string::npos) << lastError;
    // The abort vote rolls back the other writer's change too: both ran in one transaction.
    EXPECT_EQ(dbs.rows("catalog", "SELECT PRODUCTDESCRIPTION, PRODUCTREMARK FROM PRODUCT WHERE PRODUCTID = 1"),
              (Rows{"Pencil HB, cedar wood|NULL"}));
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductWriteTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
