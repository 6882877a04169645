// The metadata provider against the test back end: lists as dictionaries, selectors,
// the sort-field fallback and closing.
#include <gtest/gtest.h>

#include "backend/javelle/CErr.h"
#include "backend/javelle/HV5MetaDataProvider.h"
#include "backend/javelle/tests/BridgeDatabase.h"
#include "backend/javelle/tests/JavaTestSupport.h"
#include "testing/SyslogSink.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dictionary.h"

namespace javelle::test {
namespace {

using platform::Variant;

std::string entriesOf(const platform::ObjectPtr& object)
{
    auto d = std::dynamic_pointer_cast<platform::Dictionary>(object);
    if (!d)
        return "<none>";
    std::string out;
    for (const auto& e : d->entries())
        out += e.key.asString() + "=" + e.item.asString() + ";";
    return out;
}

class MetaDataProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTestBackend(); }
    void SetUp() override
    {
        bridgeDatabase();
        java.clearJournal();
    }

    std::string lastJournalLine()
    {
        std::string j = java.journal();
        return j.substr(j.rfind('\n') + 1);
    }

    HV5MetaDataProvider meta;
    JavaCaller java;
};

TEST_F(MetaDataProviderTest, ListsBecomeDictionariesKeyedByPosition)
{
    EXPECT_EQ(entriesOf(meta.GetKeyFields(1, "Orders")), "0=ID;1=NAME;2=TYPE;");
    EXPECT_EQ(java.journal(), "new meta\nsetGeneric\nGetKeyFields 1|Orders|orders-impl|true");
    EXPECT_EQ(entriesOf(meta.GetKeyFields(1, "EMPTY")), "");
    EXPECT_EQ(lastJournalLine(), "GetKeyFields 1|EMPTY||true") << "a Null implementation information is empty";
    EXPECT_EQ(entriesOf(meta.GetKeyFields(5, "Orders")), "0=ID;1=NAME;2=TYPE;");
    EXPECT_EQ(lastJournalLine(), "GetKeyFields 5|Orders||true") << "no row for the application";
}

TEST_F(MetaDataProviderTest, SelectorsPassAsTextOrNull)
{
    struct Case {
        bool structs;
        Variant selector;
        const char* call;
    };
    const Case cases[] = {
        {false, Variant(), "GetFields 2|Orders|null|orders-impl-2"},
        {false, Variant(int32_t(4)), "GetFields 2|Orders|null|orders-impl-2"},
        {false, Variant(""), "GetFields 2|Orders|null|orders-impl-2"},
        {false, Variant("HEAD"), "GetFields 2|Orders|HEAD|orders-impl-2"},
        {true, Variant("ORDERS"), "GetStructs 2|Orders|orders-impl-2|ORDERS"},
        {true, Variant::null(), "GetStructs 2|Orders|orders-impl-2|null"},
    };
    for (const auto& c : cases) {
        auto result = c.structs ? meta.GetStructs(2, "Orders", c.selector) : meta.GetFields(2, "Orders", c.selector);
        EXPECT_EQ(entriesOf(result), "0=ID;1=NAME;2=TYPE;");
        EXPECT_EQ(lastJournalLine(), c.call);
    }
    java.clearJournal();
    EXPECT_EQ(meta.GetFields(2, "Orders", std::nullopt), nullptr);
    EXPECT_EQ(meta.GetStructs(2, "Orders", std::nullopt), nullptr);
    EXPECT_EQ(java.journal(), "") << "a null selector reference does nothing";
}

TEST_F(MetaDataProviderTest, SortFieldFallsBackToTheTableAndTellsTheBackEnd)
{
    EXPECT_EQ(meta.GetSortField(1, "Orders"), "ORDERNO");
    EXPECT_EQ(java.journal(), "new meta\nsetGeneric\ngetSortField 1|Orders|orders-impl\n"
                              "setSortField 1|Orders|orders-impl|ORDERNO");
    java.clearJournal();
    EXPECT_EQ(meta.GetSortField(1, "Orders"), "ORDERNO");
    EXPECT_EQ(java.journal(), "getSortField 1|Orders|orders-impl") << "the back end knows it now";
    EXPECT_EQ(meta.GetSortField(1, "O'Brien"), "") << "Null SORTFIELD";
}

TEST_F(MetaDataProviderTest, JavaFailuresAndClosingAreRaised)
{
    portalix::test::SyslogSink sink;
    try {
        meta.GetKeyFields(1, "THROW");
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), kJavaFailure);
        EXPECT_EQ(e.description(), "no metadata for THROW");
    }
    meta.CloseMetaProvider();
    EXPECT_THROW(meta.GetFields(1, "Orders", Variant("x")), platform::Error);
    EXPECT_EQ(meta.BackendType(), "HV5");
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].find("no metadata for THROW"), std::string::npos);
    EXPECT_NE(entries[1].find("Not Handled GetFields"), std::string::npos);
}

TEST_F(MetaDataProviderTest, LateBoundByProgId)
{
    auto object = platform::CreateObject("Javelle.HV5MetaDataProvider");
    Variant fields = object->call("GetKeyFields", Variant(int32_t(1)), Variant("Orders"));
    EXPECT_EQ(entriesOf(fields.asObject()), "0=ID;1=NAME;2=TYPE;");
    EXPECT_TRUE(object->call("GetFields", Variant(int32_t(1)), Variant("Orders")).isObject())
        << "a missing selector reads as a null reference";
    EXPECT_FALSE(object->call("GetFields", Variant(int32_t(1)), Variant("Orders")).asObject());
}

}  // namespace
}  // namespace javelle::test
