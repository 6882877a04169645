// Captions of field names and values, from I18NTEXT or a message catalogue, handed to the
// back end as one Hashtable.
#include <gtest/gtest.h>

#include "backend/javelle/HV5DataProvider.h"
#include "backend/javelle/Javelle.h"
#include "backend/javelle/tests/BridgeDatabase.h"
#include "backend/javelle/tests/JavaTestSupport.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace javelle::test {
namespace {

using platform::Args;
using platform::InvokeKind;
using platform::SafeArray;
using platform::Variant;

// A message catalogue that knows LBL_PRICE only; anything else answers E_FAIL.
class MessageCatalogue : public platform::Object {
public:
    std::string className() const override { return "MessageCatalogue"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<MessageCatalogue>;
        static const platform::DispatchTable table = platform::DispatchTable::of<MessageCatalogue>({
            E{"getMessage", InvokeKind::Method, 3,
              [](MessageCatalogue&, Args& a) {
                  if (platform::CStr(a[0]) != "LBL_PRICE")
                      throw platform::Error(platform::err::E_FAIL, "Catalogue", "no text");
                  a.ref(2) = Variant("Catalogue price (" + platform::CStr(a[1]) + ")");
                  return Variant();
              }},
        });
        return table;
    }
};

SafeArray names(std::initializer_list<const char*> items)
{
    std::vector<Variant> v;
    for (const char* item : items)
        v.emplace_back(item);
    return SafeArray::vector(std::move(v));
}

class LabelTranslationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTestBackend(); }
    void SetUp() override
    {
        bridgeDatabase();
        java.clearJournal();
    }

    std::shared_ptr<HV5DataProvider> provider(const char* name = "Orders")
    {
        Javelle entry;
        entry.putBISID(17);
        return std::dynamic_pointer_cast<HV5DataProvider>(entry.CreateDataProvider(1, name, Variant("info")));
    }

    std::string lastJournalLine()
    {
        std::string j = java.journal();
        return j.substr(j.rfind('\n') + 1);
    }

    JavaCaller java;
};

TEST_F(LabelTranslationsTest, CaptionsFromTheTablesForTheLocale)
{
    struct Case {
        int32_t locale;
        bool values;
        SafeArray fields;
        const char* handedOver;
    };
    const Case cases[] = {
        {1031, false, names({"PRICE", "NAME"}), "setTranslatedFieldNames {NAME=NAME, PRICE=Preis}"},
        {1033, false, names({"PRICE"}), "setTranslatedFieldNames {PRICE=Price}"},
        {1036, false, names({"PRICE", "MISSING"}), "setTranslatedFieldNames {PRICE=PRICE}"},
        {1031, true, names({"STATUS"}), "setTranslatedFieldValues {STATUS#2=Freigegeben, STATUS#3=3}"},
        {1031, false, names({}), "setTranslatedFieldNames {}"},
        {1031, true, names({"O'Neil"}), "setTranslatedFieldValues {}"},
    };
    auto p = provider();
    for (const auto& c : cases) {
        p->putLocale(c.locale);
        if (c.values)
            p->setTranslatedFieldValues(Variant(c.fields));
        else
            p->setTranslatedFieldNames(Variant(c.fields));
        EXPECT_EQ(lastJournalLine(), c.handedOver);
    }
}

TEST_F(LabelTranslationsTest, CaptionsFromTheMessageCatalogue)
{
    auto p = provider();
    p->putLocale(1031);
    p->setMessageManager(Variant(platform::makeObject<MessageCatalogue>()));
    p->setTranslatedFieldNamesEx(Variant(names({"PRICE", "NAME"})));
    EXPECT_EQ(lastJournalLine(), "setTranslatedFieldNames {NAME=NAME, PRICE=Catalogue price (1031)}");
    p->setTranslatedFieldValuesEx(Variant(names({"STATUS"})));
    EXPECT_EQ(lastJournalLine(), "setTranslatedFieldValues {STATUS#2=2, STATUS#3=3}");
}

TEST_F(LabelTranslationsTest, NullArraysDoNothing)
{
    auto p = provider();
    p->setTranslatedFieldNames(Variant());
    p->setTranslatedFieldValues(Variant::null());
    p->setTranslatedFieldNamesEx(Variant::null());
    p->setTranslatedFieldValuesEx(Variant::missing());
    EXPECT_FALSE(p->impl().hasJavaObject());
    EXPECT_EQ(java.journal(), "");
}

TEST_F(LabelTranslationsTest, ProviderNamesStayLiterals)
{
    auto p = provider("O'Brien' OR ''='");
    p->setTranslatedFieldNames(Variant(names({"PRICE"})));
    EXPECT_EQ(lastJournalLine(), "setTranslatedFieldNames {}");
}

}  // namespace
}  // namespace javelle::test
