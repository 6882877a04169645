// Requisition-line properties on both providers, late bound, with the ordering user's
// property group read by the common component from the membership store: which source
// a property comes from, and whether a product or commodity has any.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outside/qxmembership/MemberStore.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"
#include "testing/ComponentTest.h"

using namespace platform;

namespace {

using Rows = std::vector<std::string>;

// The fixture's groups: 1 "Pencils" (colour mandatory, hardness) is the pencils' own
// group; here group 3 "Computers" becomes the pencils' commodity's group with colour and
// a mandatory length, and group 2 the approver's with length, hardness (mandatory) and
// the supplier's note. The buyer has no group.
class ProductRequisitionTest : public portalix::test::ComponentProvidersTest {
protected:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* row : {"(3, 1, 0, 1)", "(3, 2, 1, 1)", "(2, 2, 0, 1)", "(2, 4, 1, 1)", "(2, 3, 0, 1)"})
            dbs.execute("catalog",
                        std::string("INSERT INTO PROPSBYPROPGROUP (PROPERTYGROUPID, PROPERTYID, MANDATORY, SHOWINPRODUCTSHEET) "
                                    "VALUES ") + row);
        qxmembership::MemberStore(dbs.connectionString("common")).setAttribute("mapprover", "PROPERTYGROUPID", "2");
        session = makeObject<asp::Session>();
        session->setValue("REMOTE_ACCOUNT", Variant("abuyer"));
        session->setValue("REMOTE_PASSWORD", Variant(portalix::test::fixturePassword));
        context::Intrinsics intrinsics;
        intrinsics.session = Variant(session);
        request.emplace(intrinsics);
    }
    void TearDown() override
    {
        request.reset();
        ComponentProvidersTest::TearDown();
    }

    void commodityGroup(const char* commodity, int group)
    {
        dbs.execute("catalog", "UPDATE COMMODITY SET PROPERTYGROUPID = " + std::to_string(group) +
                                   " WHERE COMMODITYCODE = N'" + commodity + "'");
    }
    // "id:name/value/mandatory/datatype" per entry, in the dictionary's order.
    Rows properties(const char* user, const char* commodity, int32_t productID)
    {
        Rows out;
        Variant result = product->call("GetRequisitionLineProperties", user, commodity, productID);
        for (const auto& e : result.as<Dictionary>()->entries()) {
            EXPECT_EQ(e.key.type(), vbString);
            auto entry = e.item.as<Collection>();
            std::string text = CStr(e.key) + ":";
            for (const char* key : {"PROPERTYNAME", "VALUE", "MANDATORY", "DATATYPE"}) {
                Variant v = entry->Item(Variant(key));
                text += (key[0] == 'P' ? "" : "/") + (v.isNull() ? std::string("NULL") : CStr(v));
            }
            out.push_back(text);
        }
        return out;
    }

    ObjectPtr product = CreateObject("Pellion.Product");
    std::shared_ptr<asp::Session> session;
    std::optional<context::RequestScope> request;
};

TEST_P(ProductRequisitionTest, ProductValuesOverCommodityDefaultsOverUserDefaults)
{
    commodityGroup("44121706", 3);
    Rows all = properties("mapprover", "44121706", 1);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "1:Colour/red/True/3");  // the product's value, its own group's mandatory flag
    EXPECT_EQ(all[1], "2:Length/NULL/True/2");  // the commodity's entry, not the user's
    std::sort(all.begin() + 2, all.end());
    EXPECT_EQ(all[2], "3:Supplier's note/NULL/False/1");
    EXPECT_EQ(all[3], "4:Hardness/HB 'medium'/True/1");  // in the product's group without a value

    Variant result = product->call("GetRequisitionLineProperties", "mapprover", "44121706", 1);
    EXPECT_TRUE(result.as<Dictionary>()->Exists(Variant("1")));
    EXPECT_FALSE(result.as<Dictionary>()->Exists(Variant(1)));

    EXPECT_EQ(properties("abuyer", "", 0), Rows{});
    EXPECT_EQ(properties("abuyer", "x'y", 2), Rows{});  // a group of its own, but no stored values
    Rows commodityOnly = properties("abuyer", "44121706", 0);
    std::sort(commodityOnly.begin(), commodityOnly.end());
    EXPECT_EQ(commodityOnly, (Rows{"1:Colour/black/False/3", "2:Length/NULL/True/2"}));
}

TEST_P(ProductRequisitionTest, PropertiesPresentForProductOrCommodity)
{
    struct Case {
        int32_t product;
        const char* user;
        bool expected;
    };
    commodityGroup("43211500", 3);
    const Case cases[] = {
        {4, "no-such-user", true},  // the commodity's group decides before the user is asked
        {1, "no-such-user", true},  // the product's own group
        {3, "abuyer", false},
        {3, "mapprover", true},
        {99, "abuyer", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBool(product->call("RequisitionPropertiesPresent", c.product, c.user)), c.expected)
            << c.product << " " << c.user;

    struct CommodityCase {
        const char* commodity;
        const char* user;
        bool expected;
    };
    const CommodityCase commodityCases[] = {
        {"43211500", "abuyer", true},
        {"44122000", "abuyer", false},
        {"NOPE", "mapprover", true},  // no such commodity, but the user's group has properties
        {"x'y", "abuyer", false},
    };
    for (const CommodityCase& c : commodityCases)
        EXPECT_EQ(CBool(product->call("RequisitionCommodityPropertiesPresent", c.commodity, c.user)), c.expected)
            << c.commodity << " " << c.user;

    for (const char* operation : {"RequisitionPropertiesPresent", "RequisitionCommodityPropertiesPresent"}) {
        try {
            if (std::string(operation) == "RequisitionPropertiesPresent")
                product->call(operation, 3, "no-such-user");
            else
                product->call(operation, "44122000", "no-such-user");
            ADD_FAILURE() << operation << " answered for a user who is not there";
        } catch (const Error& e) {
            EXPECT_NE(e.description().find(std::string("Pellion.Product.") + operation), std::string::npos)
                << e.description();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ProductRequisitionTest, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace
