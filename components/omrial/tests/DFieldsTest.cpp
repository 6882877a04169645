// Row fields: lookup by position and by plain, qualified or bracketed name.
#include <gtest/gtest.h>

#include "components/omrial/DFields.h"
#include "platform/automation/Error.h"

using namespace omrial;
using platform::Variant;

namespace {

// Builds a DFields whose fields carry their list position in Hidden_Data_Index_ and a null Value.
// The collection throws platform::Error on a key it already holds, so a repeated name gets "_X"
// appended until Add succeeds. For example, {"ID","NAME","NAME"} gives the keys ID, NAME and
// NAME_X.
std::shared_ptr<DFields> fields(std::vector<std::string> names)
{
    auto c = platform::Collection::create();
    int16_t i = 0;
    for (auto& n : names) {
        auto f = platform::makeObject<DField>();
        f->Name = n;
        f->Hidden_Data_Index_ = i++;
        f->Value = Variant::null();
        std::string key = n;
        while (true) {
            try {
                c->Add(Variant(f), Variant(key));
                break;
            } catch (const platform::Error&) {
                key += "_X";
            }
        }
    }
    auto d = platform::makeObject<DFields>();
    d->Initialize(c);
    return d;
}

}  // namespace

TEST(DFields, LookupByPositionAndName)
{
    // The repeated NAME checks that named lookup lands on the first of two fields with the same
    // name.
    auto d = fields({"ID", "NAME", "NAME"});
    EXPECT_EQ(d->Count(), 3);
    EXPECT_EQ(d->Item(Variant(int32_t(0)))->Name, "ID");
    // Each spelling resolves to index 1, the first NAME: lower case, brackets, one or two
    // qualifier prefixes, and a qualified name inside brackets.
    for (const char* key : {"NAME", "name", "[NAME]", "P.NAME", "X.Y.NAME", "[P.NAME]"})
        EXPECT_EQ(d->Item(Variant(key))->Hidden_Data_Index_, 1) << key;
    // The second NAME field is reachable only through the suffixed key that fields() gave it.
    EXPECT_EQ(d->Item(Variant("NAME_X"))->Hidden_Data_Index_, 2);
    EXPECT_TRUE(d->Item(Variant("ID"))->GetDefault().isNull());
    // Late binding reaches the default member.
    Variant args[] = {Variant("ID")};
    // Dispid 0 as a property get with one name argument returns the same field as Item.
    EXPECT_EQ(d->invokeDispid(0, platform::InvokeKind::PropertyGet, args).as<DField>()->Name, "ID");
}

TEST(DFields, UnknownFieldRaisesAdoItemNotFound)
{
    auto d = fields({"ID"});
    // A qualified name with no match and a position one past the only field must both throw.
    for (Variant key : {Variant("P.MISSING"), Variant(int32_t(1))}) {
        try {
            d->Item(key);
            ADD_FAILURE();
        } catch (const platform::Error& e) {
            // The code is compared as a signed 32-bit value, and the check also covers the source
            // and the opening words of the description.
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x800A0CC1));
            EXPECT_EQ(e.source(), "ADODB.Fields");
            EXPECT_EQ(e.description().rfind("Database field with index or name '", 0), 0u) << e.description();
        }
    }
}
