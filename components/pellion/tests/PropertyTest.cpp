// Property, PropertyGroup and RPropertyGroup through late binding on the fixture catalog.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/pellion/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "testing/ComponentTest.h"

using namespace pelliontest;
using platform::SafeArray;
using platform::Variant;

namespace {

class PropertyTest : public portalix::test::ComponentProvidersTest {
protected:
    // Each test gets fresh late-bound objects created by ProgID when the fixture is built, and
    // every call below goes through call() with the member name and arguments.
    platform::ObjectPtr property = platform::CreateObject("Pellion.Property");
    platform::ObjectPtr group = platform::CreateObject("Pellion.PropertyGroup");

    // errorOf runs the body and returns the number of the platform::Error it throws, or 0 if
    // nothing is thrown; the description goes to lastError so the message can be checked next.
    // Other exception types are not caught.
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
    // Only a caught error overwrites this, so after a call that succeeds it still holds the
    // previous message.
    std::string lastError;

    // Gives one product's values as "PROPERTYID|VALUE" strings, sorted by property, in the same
    // form as the expected vectors of the group-change cases.
    std::vector<std::string> values(int product)
    {
        return dbs.rows("catalog", "SELECT PROPERTYID, VALUE FROM PRODUCTPROPVALUE WHERE PRODUCTID = " +
                                       std::to_string(product) + " ORDER BY PROPERTYID");
    }
};

TEST_P(PropertyTest, DefinitionsAreAddedReadChangedAndDeleted)
{
    // The fixture holds properties 1 to 4, so the first insert gets key 5 and the Insert21 call
    // below gets 6. Insert hands its key back as a vbInteger.
    Variant id = property->call("Insert", std::string("Weight"), int16_t(2));
    EXPECT_EQ(id.type(), platform::vbInteger);
    EXPECT_EQ(platform::CLng(id), 5);
    // Insert21's extra string and flag end up in DEFAULTVALUE and EXTERNAL. The apostrophes check
    // that the name is stored exactly as given.
    EXPECT_EQ(platform::CLng(property->call("Insert21", std::string("O'Brien's code"), int16_t(1), std::string("x"), true)), 6);
    // Plain Insert leaves DEFAULTVALUE NULL and EXTERNAL False.
    EXPECT_EQ(dbs.rows("catalog", "SELECT PROPERTYNAME, DATATYPE, DEFAULTVALUE, EXTERNAL FROM PROPERTY WHERE PROPERTYID > 4"),
              (std::vector<std::string>{"Weight|2|NULL|False", "O'Brien's code|1|x|True"}));
    EXPECT_EQ(platform::CStr(property->call("GetPropertyName", 5)), "Weight");
    EXPECT_EQ(platform::CInt(property->call("getDataType", 1)), 3);
    EXPECT_EQ(platform::CLng(property->call("GetPropertyIDFromName", std::string("O'Brien's code"))), 6);
    // An unknown name answers 0 instead of raising an error.
    EXPECT_EQ(platform::CLng(property->call("GetPropertyIDFromName", std::string("nothing"))), 0);

    // The key's exact name is skipped; enumeration values go only when DATATYPE is not 3.
    EXPECT_TRUE(platform::CBool(property->call("Update20", 1, array({Variant("PROPERTYID"), Variant("PROPERTYNAME"), Variant("DATATYPE")}),
                                               array({Variant(77), Variant("Colour (RAL)"), Variant(3)}))));
    // The id stays 1 even though 77 was passed for PROPERTYID.
    EXPECT_EQ(dbs.rows("catalog", "SELECT PROPERTYID, PROPERTYNAME FROM PROPERTY WHERE PROPERTYID = 1"),
              (std::vector<std::string>{"1|Colour (RAL)"}));
    // DATATYPE is still 3, so property 1 keeps its enumeration values. getPropertyEnums returns
    // them as a Dictionary keyed by the value's string, e.g. "2" gives "red".
    auto enums = std::dynamic_pointer_cast<platform::Dictionary>(property->call("getPropertyEnums", 1).asObject());
    ASSERT_TRUE(enums);
    EXPECT_EQ(enums->Count(), 2);
    EXPECT_EQ(platform::CStr(enums->Item(Variant("2"))), "red");
    // Moving property 1 to data type 1 through Update removes its PROPERTYENUM rows, as the count
    // just below shows.
    EXPECT_TRUE(platform::CBool(property->call("Update", 1, std::string("Colour"), int16_t(1))));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPERTYENUM WHERE PROPERTYID = 1"), "0");

    // Updating or reading an id that does not exist raises the same number, and the message names
    // the id.
    EXPECT_EQ(errorOf([&] { property->call("Update20", 99, array({Variant("PROPERTYNAME")}), array({Variant("x")})); }),
              static_cast<int32_t>(0x800400C9));
    EXPECT_EQ(errorOf([&] { property->call("GetPropertyName", 99); }), static_cast<int32_t>(0x800400C9));
    EXPECT_NE(lastError.find("Property 99 not present"), std::string::npos) << lastError;

    // The lower-case key name propertyid with value 2 answers True. With NAME as the key and the
    // same value the answer is False, and neither case raises an error.
    EXPECT_TRUE(platform::CBool(property->call("Exists", std::string("X"), array({Variant("propertyid")}), array({Variant(2)}))));
    EXPECT_FALSE(platform::CBool(property->call("Exists", std::string("X"), array({Variant("NAME")}), array({Variant(2)}))));

    // Delete also removes property 4's group memberships. Deleting it a second time raises the
    // not-present number.
    EXPECT_TRUE(platform::CBool(property->call("Delete", 4)));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPSBYPROPGROUP WHERE PROPERTYID = 4"), "0");
    EXPECT_EQ(errorOf([&] { property->call("Delete", 4); }), static_cast<int32_t>(0x800400C9));
    // The deprecated member raises -1 with its message instead of doing anything.
    EXPECT_EQ(errorOf([&] { property->call("DeleteUserProperties", std::string("abuyer")); }), -1);
    EXPECT_NE(lastError.find("DeleteUserProperties is deprecated - don't use"), std::string::npos) << lastError;
}

// Insert returns a 16-bit vbInteger, so key 32768 cannot be handed back. SQLite gives out max+1
// after the row with 32767, and setval makes PostgreSQL's next sequence value 32768.
TEST_P(PropertyTest, AnInsertWhoseKeyDoesNotFitIsUndone)
{
    // The next key the database gives out is 32768.
    if (GetParam() == portalix::test::Provider::SQLite)
        dbs.execute("catalog", "INSERT INTO PROPERTY (PROPERTYID, PROPERTYNAME, DATATYPE) VALUES (32767, N'Last', 1)");
    else
        dbs.execute("catalog", "SELECT setval(pg_get_serial_sequence('property', 'propertyid'), 32767)");
    // The overflow names the method, and the row is not left behind.
    EXPECT_EQ(errorOf([&] { property->call("Insert", std::string("Too far"), int16_t(1)); }), platform::err::Overflow);
    EXPECT_NE(lastError.find("Pellion.Property.Insert"), std::string::npos) << lastError;
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPERTY WHERE PROPERTYNAME = N'Too far'"), "0");
    // The full key is no problem for Insert21.
    EXPECT_GT(platform::CLng(property->call("Insert21", std::string("Far"), int16_t(1), std::string(), false)), 32767);
}

TEST_P(PropertyTest, GroupChangeBringsValuesInLineWithTheMembers)
{
    // group and product are passed to UpdateGroupChange; product1 and product2 are the rows
    // expected afterwards for products 1 and 2. Trace of case one: colour stays, length 2 is
    // removed, the external note 3 stays, and hardness 4 is added with its default.
    struct Case {
        int group, product;
        std::vector<std::string> product1, product2;
    };
    // Product 1 has colour red, length and the (external) supplier's note; group 1 holds
    // colour and hardness (default with a quote), group 2 nothing.
    const Case cases[] = {
        {1, 1, {"1|red", "3|sharpened", "4|HB 'medium'"}, {}},
        {1, -1, {"1|red", "3|sharpened", "4|HB 'medium'"}, {"1|black", "4|HB 'medium'"}},
        {2, 1, {"3|sharpened"}, {}},
        {2, -1, {"1|red", "2|17.5", "3|sharpened"}, {}},  // no product has group 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.product));
        // Every case starts again from the same three values for product 1 and none for product 2.
        dbs.execute("catalog", "DELETE FROM PRODUCTPROPVALUE");
        dbs.execute("catalog", "INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) VALUES (1, 1, N'red')");
        dbs.execute("catalog", "INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) VALUES (1, 2, N'17.5')");
        dbs.execute("catalog", "INSERT INTO PRODUCTPROPVALUE (PRODUCTID, PROPERTYID, VALUE) VALUES (1, 3, N'sharpened')");
        // Passing -1 for the product applies the change to the products of that group: for group 1
        // product 2 gains rows, and for group 2 product 1 is left untouched.
        EXPECT_TRUE(platform::CBool(group->call("UpdateGroupChange", c.group, c.product)));
        EXPECT_EQ(values(1), c.product1);
        EXPECT_EQ(values(2), c.product2);
    }
}

TEST_P(PropertyTest, GroupsAreCreatedFilledListedAndDeletedOnlyWhenUnused)
{
    // Groups 1 to 3 exist in the fixture, so the new group is 4.
    int32_t id = platform::CLng(group->call("Insert", std::string("Paper")));
    EXPECT_EQ(id, 4);
    // The Ex form sets both the mandatory and product-sheet flags. The short form sets only
    // mandatory and stores SHOWINPRODUCTSHEET as False.
    group->call("AddPropertyToPropertyGroupEx", id, 2, true, false);
    group->call("AddPropertyToPropertyGroup", id, 1, false);
    EXPECT_EQ(dbs.rows("catalog", "SELECT PROPERTYID, MANDATORY, SHOWINPRODUCTSHEET FROM PROPSBYPROPGROUP "
                                  "WHERE PROPERTYGROUPID = 4 ORDER BY PROPERTYID"),
              (std::vector<std::string>{"1|False|False", "2|True|False"}));
    // Adding the same property to the same group twice raises a nonzero error.
    EXPECT_NE(errorOf([&] { group->call("AddPropertyToPropertyGroup", id, 1, false); }), 0);

    // A group that is in use is not deleted: Delete answers False instead of raising.
    EXPECT_FALSE(platform::CBool(group->call("Delete", 1)));  // products use it
    EXPECT_FALSE(platform::CBool(group->call("Delete", 3)));  // a commodity uses it
    EXPECT_TRUE(platform::CBool(group->call("Delete", id)));
    EXPECT_EQ(dbs.scalar("catalog", "SELECT COUNT(*) FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = 4"), "0");
    // Only an unknown id raises, with its own number and message.
    EXPECT_EQ(errorOf([&] { group->call("Delete", 99); }), static_cast<int32_t>(0x800400CA));
    EXPECT_NE(lastError.find("Property group not present"), std::string::npos) << lastError;
    // This member raises -1 on PropertyGroup; the listing below comes from RPropertyGroup.
    EXPECT_EQ(errorOf([&] { group->call("GetPropertyGroupData"); }), -1);

    auto list = platform::CreateObject("Pellion.RPropertyGroup");
    // Restricted to groups 1 and 3 and sorted by PROPERTYGROUPNAME, which puts Computers before
    // Pencils.
    auto rs = list->call("GetPropertyGroupData", Variant::nothing(), std::string(), int16_t(10), array({Variant(1), Variant(3)}),
                         std::string("PROPERTYGROUPNAME"))
                  .asObject();
    std::vector<std::string> names;
    // The recordset is walked with EOF and MoveNext. GetDefault returns a field object whose Value
    // is read.
    for (; !platform::CBool(rs->get("EOF")); rs->call("MoveNext"))
        names.push_back(platform::CStr(rs->call("GetDefault", std::string("PROPERTYGROUPNAME")).asObject()->get("Value")));
    EXPECT_EQ(names, (std::vector<std::string>{"Computers", "Pencils"}));
    // A sort argument that is not a column name is refused with InvalidProcedureCall.
    EXPECT_EQ(errorOf([&] {
                  list->call("GetPropertyGroupData", Variant::nothing(), std::string(), int16_t(10), Variant::missing(),
                             std::string("1; DROP TABLE PROPERTYGROUP"));
              }),
              platform::err::InvalidProcedureCall);

    // The id filter keeps properties 3 and 1, so exactly two rows come back.
    auto properties = property->call("GetPropertyData", Variant::nothing(), std::string(), 10, array({Variant(3), Variant(1)}))
                          .asObject();
    int n = 0;
    for (; !platform::CBool(properties->get("EOF")); properties->call("MoveNext"))
        ++n;
    EXPECT_EQ(n, 2);
}

// Every TEST_P runs once for each provider and is named with providerName.
INSTANTIATE_TEST_SUITE_P(Providers, PropertyTest, portalix::test::bothProviders, portalix::test::providerName);

TEST(PellionClasses, AreRegisteredWithTheTransactionAttributeOfTheirClass)
{
    using platform::TransactionAttribute;
    const std::pair<const char*, TransactionAttribute> cases[] = {
        {"Pellion.RPropertyGroup", TransactionAttribute::Supported},
        {"Pellion.Catalog", TransactionAttribute::Supported},
        {"Pellion.Unit", TransactionAttribute::Supported},
        {"Pellion.HazardousClass", TransactionAttribute::Supported},
        {"Pellion.UNSPSC", TransactionAttribute::Supported},
        {"Pellion.PriceXML", TransactionAttribute::Supported},
        {"Pellion.PropertyGroup", TransactionAttribute::Required},
        {"Pellion.Product", TransactionAttribute::Required},
        {"Pellion.TCatalog", TransactionAttribute::Required},
        {"Pellion.ProductXML", TransactionAttribute::None},
        {"Pellion.Faqlist", TransactionAttribute::None},
    };
    for (const auto& [progId, attribute] : cases) {
        // find returns an optional. The ASSERT stops at the first ProgID that is not registered,
        // so the attribute is only read when it is present.
        auto info = platform::ClassRegistry::instance().find(progId);
        ASSERT_TRUE(info.has_value()) << progId;
        EXPECT_EQ(info->transaction, attribute) << progId;
    }
}

}  // namespace
