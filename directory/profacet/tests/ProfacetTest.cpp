// Profacet's classes carry the interfaces only: created by ProgID, every member succeeds
// with an empty result; interface identifiers, old ones included, and the slot order.
#include <gtest/gtest.h>

#include "directory/profacet/IDSXObject.h"
#include "directory/profacet/IDSXValidator.h"
#include "directory/profacet/QueryInterface.h"
#include "directory/profacet/_IDSX.h"
#include "directory/profacet/_IDSXObject.h"
#include "directory/profacet/_IDSXSchema.h"
#include "directory/profacet/_IDSXSearch.h"
#include "directory/profacet/_IDSXValidator.h"
#include "platform/automation/ClassRegistry.h"

using platform::Variant;

// Creates each class through the registry, by ProgID or, for the validator, by CLSID, and calls
// members by name through the dispatch tables.
TEST(Profacet, ClassesDoNothingAndSucceed)
{
    auto root = platform::CreateObject("Profacet.IDSX");
    EXPECT_EQ(root->get("Version").asString(), "");
    // Each of the four getters must give a null object, as the root hands out nothing.
    for (const char* getter : {"GetSchema", "GetObject", "GetValidator", "GetSearch"})
        EXPECT_EQ(root->call(getter).asObject(), nullptr) << getter;
    // CheckConfiguration gets a real host, yet its result is still empty text.
    EXPECT_EQ(root->call("CheckConfiguration", "ds1").asString(), "");

    auto object = platform::CreateObject("Profacet.IDSXObject");
    // GetAttribValue gives an empty Variant, not empty text.
    EXPECT_TRUE(object->call("GetAttribValue", "cn").isEmpty());
    EXPECT_FALSE(object->call("HasAttribValue", "cn").asBool());
    EXPECT_FALSE(object->call("InitializeConnectionPool", Variant(), Variant()).asBool());
    EXPECT_FALSE(object->call("InitializeCache", Variant(), Variant()).asBool());

    // Created by the CLSID string that IDSXValidator::clsid holds, so creation by identifier is
    // tested as well as by ProgID.
    auto validator = platform::CreateObject("{AB6327F9-7CF3-4ACC-B6E5-176894DE381C}");
    EXPECT_FALSE(validator->call("Validate", "u", "p").asBool());
    EXPECT_EQ(validator->call("ValidateEx", "u", "p").asLong(), 0);

    auto search = platform::CreateObject("Profacet.IDSXSearch");
    // The size 1 is passed as int16_t to match the ShortArg slot; Search still gives a null
    // object.
    EXPECT_EQ(search->call("Search", "(cn=*)", Variant(), int16_t(1)).asObject(), nullptr);
    auto schema = platform::CreateObject("Profacet.IDSXSchema");
    // A bool goes into the single-valued slot; the test checks only that the void member's result
    // is empty.
    EXPECT_TRUE(schema->call("AddProperty", "a", "string", "1.2", true, "d").isEmpty());
}

// Each object answers its own current and previous identifiers, braced or not and in any case, and
// refuses another interface's identifiers.
TEST(Profacet, InterfacesAnswerTheirCurrentAndPreviousIdentifiers)
{
    platform::ObjectPtr object = platform::makeObject<profacet::IDSXObject>();
    EXPECT_EQ(profacet::QueryInterface(object, "{B6181CE5-EDD0-4FD1-906C-CE3288D722AA}"), object);
    // The current identifier lowercased and without braces, the other form sameIid accepts.
    EXPECT_EQ(profacet::QueryInterface(object, "33cc820f-121f-4221-b48e-57ebb11c6955"), object);
    EXPECT_EQ(profacet::QueryInterface(object, profacet::_IDSXValidator::iid), nullptr);
    platform::ObjectPtr validator = platform::makeObject<profacet::IDSXValidator>();
    EXPECT_EQ(profacet::QueryInterface(validator, "{7991AC3F-2EAB-4F33-B94A-C2F6036AB765}"), validator);
    // The entry interface's previous identifier fails on a validator, so old identifiers are not
    // shared across interfaces.
    EXPECT_EQ(profacet::QueryInterface(validator, profacet::_IDSXObject::previousIid), nullptr);
}

// Checks every table against the expected names in slot order. It checks the member count, that
// the first member is a PropertyGet with 0x68030000, and each later member's DISPID.
TEST(Profacet, MembersInSlotOrderWithTheirDispids)
{
    struct Case {
        const platform::DispatchTable& table;
        std::vector<std::string> names;
    } cases[] = {
        {profacet::_IDSX::table(),
         {"Version", "GetSchema", "GetObject", "GetValidator", "GetSearch", "CheckConfiguration"}},
        {profacet::_IDSXObject::table(),
         {"Version", "Init", "Rebind", "GetAttribValue", "SetAttribValue", "ClearAttribValue", "HasAttribValue",
          "AddObject", "DeleteObject", "GetInfo", "InitializeConnectionPool", "InitializeCache"}},
        {profacet::_IDSXSchema::table(),
         {"Version", "Init", "AddProperty", "AddClass", "AddPropertyToClass", "RemoveProperty", "RemoveClass",
          "RemovePropertyFromClass"}},
        {profacet::_IDSXSearch::table(), {"Version", "Init", "Search"}},
        {profacet::_IDSXValidator::table(), {"Version", "Init", "Validate", "ValidateEx"}},
    };
    for (const auto& c : cases) {
        const auto& members = c.table.members();
        // ASSERT ends the test on a count mismatch, before the loop below indexes both lists.
        ASSERT_EQ(members.size(), c.names.size());
        EXPECT_EQ(members[0].dispid, 0x68030000);
        EXPECT_EQ(members[0].kind, platform::InvokeKind::PropertyGet);
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].name, c.names[i]);
            if (i > 0) {
                // Member i gets 0x60030000 plus i, so InitializeCache at index 11 must be
                // 0x6003000B.
                EXPECT_EQ(members[i].dispid, 0x60030000 + static_cast<int32_t>(i)) << c.names[i];
            }
        }
    }
}
