// The data provider against the test back end: values, settings, counts, the XML tree,
// closing and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>

#include "backend/javelle/CErr.h"
#include "backend/javelle/HV5DataProvider.h"
#include "backend/javelle/JavaVm.h"
#include "backend/javelle/Javelle.h"
#include "backend/javelle/tests/BridgeDatabase.h"
#include "backend/javelle/tests/JavaTestSupport.h"
#include "testing/SyslogSink.h"
#include "platform/automation/Dictionary.h"
#include "platform/xml/DomDocument.h"

namespace javelle::test {
namespace {

using platform::Variant;

class DataProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTestBackend(); }
    void SetUp() override
    {
        bridgeDatabase();
        java.clearJournal();
    }

    std::shared_ptr<HV5DataProvider> provider(int32_t bisId = 17)
    {
        Javelle entry;
        entry.putBISID(bisId);
        return std::dynamic_pointer_cast<HV5DataProvider>(entry.CreateDataProvider(1, "Orders", Variant()));
    }

    std::string lastJournalLine()
    {
        std::string j = java.journal();
        return j.substr(j.rfind('\n') + 1);
    }

    JavaCaller java;
};

TEST_F(DataProviderTest, JavaObjectIsMadeWithTheProviderSettings)
{
    auto p = provider();
    EXPECT_EQ(p->getLocale(), 1033);
    EXPECT_EQ(p->getMaxNumberOfRecords(), 0);
    EXPECT_FALSE(p->impl().hasJavaObject()) << "reads need no Java object";
    EXPECT_EQ(p->NumberOfRecords(), 0);
    EXPECT_EQ(java.journal(), "new 1|Orders|orders-impl|true|COMP17|secret|asmuser\ngetNumberOfRecords");
    provider(18)->NumberOfRecords();
    EXPECT_NE(java.journal().find("new 1|Orders|orders-impl|false|||"), std::string::npos) << java.journal();
}

TEST_F(DataProviderTest, KeyValuesTravelAsTexts)
{
    struct Case {
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {Variant(int32_t(-5)), "-5"},
        {Variant(int16_t(7)), "7"},
        {Variant(2.5), "2.500000"},
        {Variant(0.25f), "0.250000"},
        {Variant("Grüße"), "Grüße"},
        {Variant(), ""},
        {Variant::null(), ""},
        {Variant(true), "True"},
    };
    auto p = provider();
    for (const auto& c : cases) {
        p->SetKeyValue("ITEM", 3, c.value);
        EXPECT_EQ(lastJournalLine(), std::string("SetKeyValue ITEM|3|") + c.text);
    }
    EXPECT_EQ(p->NumberOfRecords(), static_cast<int32_t>(std::size(cases)));
}

TEST_F(DataProviderTest, ReturnFieldsAreSentInOrder)
{
    auto p = provider();
    p->SetReturnFields(Variant::nothing());
    p->SetReturnFieldsEx(Variant::null());
    EXPECT_FALSE(p->impl().hasJavaObject()) << "nothing to send, no Java object";

    auto fields = platform::Dictionary::create();
    fields->Add(Variant(int32_t(1)), Variant("NAME"));
    fields->Add(Variant(int32_t(2)), Variant("PRICE"));
    p->SetReturnFields(Variant(fields));
    p->SetReturnFieldsEx(Variant(platform::SafeArray::vector({Variant("ID"), Variant("STATUS")})));
    EXPECT_EQ(java.journal(), "new 1|Orders|orders-impl|true|COMP17|secret|asmuser\n"
                              "SetReturnFields NAME\nSetReturnFields PRICE\n"
                              "SetReturnFields ID\nSetReturnFields STATUS");
}

TEST_F(DataProviderTest, LocaleTravelsAsLanguageAndCountry)
{
    struct Case {
        int32_t locale;
        const char* names;
    };
    const Case cases[] = {{1031, "de|DE"}, {1033, "en|US"}, {2055, "de|CH"}, {1036, "fr|FR"}};
    auto p = provider();
    for (const auto& c : cases) {
        p->putLocale(c.locale);
        EXPECT_EQ(p->getLocale(), c.locale);
        EXPECT_EQ(lastJournalLine(), std::string("setLocale ") + c.names);
    }
    EXPECT_THROW(p->putLocale(0x7777), platform::Error);
    EXPECT_EQ(p->getLocale(), 1036) << "an unknown locale changes nothing";
}

TEST_F(DataProviderTest, JavaFailureIsRaisedAndTheValueKept)
{
    portalix::test::SyslogSink sink;
    auto p = provider();
    p->putMaxNumberOfRecords(2);
    try {
        p->putMaxNumberOfRecords(-1);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), kJavaFailure);
        EXPECT_EQ(e.source(), "Java");
        EXPECT_EQ(e.description(), "negative maximum -1");
    }
    EXPECT_EQ(p->getMaxNumberOfRecords(), -1) << "stored before the Java call";
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("negative maximum -1"), std::string::npos);
    // The provider goes on working.
    p->SetKeyValue("A", 1, Variant("x"));
    p->SetKeyValue("B", 1, Variant("y"));
    p->SetKeyValue("C", 1, Variant("z"));
    p->putMaxNumberOfRecords(2);
    EXPECT_EQ(p->NumberOfRecords(), 2);
}

TEST_F(DataProviderTest, XmlTreeIsFilledByTheBackEnd)
{
    auto p = provider();
    p->SetKeyValue("ITEM", 3, Variant(int32_t(-5)));
    p->SetKeyValue("NAME", 1, Variant("a<b & \"c\""));
    auto tree = std::dynamic_pointer_cast<platform::xml::DomDocument>(p->XMLTree());
    ASSERT_TRUE(tree);
    const char* expected = "<BACKENDDATA><ROW FIELD=\"ITEM\" OP=\"3\">-5</ROW>"
                           "<ROW FIELD=\"NAME\" OP=\"1\">a&lt;b &amp; \"c\"</ROW></BACKENDDATA>";
    EXPECT_EQ(tree->documentElement()->xml(), expected);
    EXPECT_NE(p->XMLString().find(expected), std::string::npos) << p->XMLString();
    EXPECT_NE(java.journal().find(std::string("root ") + expected), std::string::npos) << java.journal();
    EXPECT_EQ(p->ImplementationInformation(), "HV5 Backend Integration Component version 3.0.0");
}

// Texts cross the bridge whole both ways; one the back end writes into the tree is refused
// when XML cannot hold one of its characters, naming where it was meant to go, so the
// tree never turns into text that does not parse again.
TEST_F(DataProviderTest, TextsXmlCannotHoldAreRefusedNamingTheirPlace)
{
    using namespace std::string_literals;
    struct Case {
        std::string field;
        std::string value;
        const char* refusal;
    };
    const Case cases[] = {
        {"NAME", "a\x01" "b", "The text of ROW holds U+0001 at position 2"},
        {"NAME", "a\0b"s, "The text of ROW holds U+0000 at position 2"},
        {"NAME", "a\xED\xA0\x80" "b", "The text of ROW holds U+D800 (a lone surrogate) at position 2"},
        {"NAME", "ab\xED\xB0\x80", "The text of ROW holds U+DC00 (a lone surrogate) at position 3"},
        {"NAME", "\xEF\xBF\xBF", "The text of ROW holds U+FFFF at position 1"},
        {"NA\0ME"s, "x", "The value of attribute FIELD of ROW holds U+0000 at position 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        auto p = provider();
        p->SetKeyValue(c.field, 1, Variant(c.value));
        EXPECT_EQ(lastJournalLine(), "SetKeyValue " + c.field + "|1|" + c.value);
        for (auto build : {+[](HV5DataProvider& p) { p.XMLString(); }, +[](HV5DataProvider& p) { p.XMLTree(); }}) {
            try {
                build(*p);
                ADD_FAILURE() << "no error";
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.number(), kJavaFailure);
                EXPECT_NE(e.description().find(c.refusal), std::string::npos) << e.description();
            }
        }
        // The back end's own message comes back whole.
        try {
            p->SetKeyValue("THROW", 1, Variant(c.value));
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.description(), c.value);
        }
    }
    // What XML holds comes out as it went in.
    const std::string held = "tab\t line\n return\r pair \xF0\x9F\x98\x80 \xEF\xBF\xBD \xC3\xA9";
    auto p = provider();
    p->SetKeyValue("NAME", 1, Variant(held));
    auto again = platform::xml::DomDocument::create();
    ASSERT_TRUE(again->loadXML(p->XMLString()));
    EXPECT_EQ(again->selectSingleNode("BACKENDDATA/ROW")->text(), held);
}

TEST_F(DataProviderTest, HandlesTheBackEndWasNotGivenAreRefused)
{
    auto p = provider();
    p->SetKeyValue("BADHANDLE", 1, Variant("x"));
    try {
        p->XMLTree();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), kJavaFailure);
        EXPECT_NE(e.description().find("Unknown XML node handle"), std::string::npos) << e.description();
    }
}

TEST_F(DataProviderTest, CloseTwiceMakesANewJavaObjectAndDetachesEachTime)
{
    std::thread([this] {
        auto p = provider();
        p->NumberOfRecords();
        EXPECT_TRUE(threadAttached());
        p->CloseProvider();
        EXPECT_FALSE(threadAttached());
        EXPECT_FALSE(p->impl().hasJavaObject());
        p->CloseProvider();
        EXPECT_FALSE(threadAttached());
        JavaCaller reader;
        EXPECT_EQ(reader.journal(), "new 1|Orders|orders-impl|true|COMP17|secret|asmuser\ngetNumberOfRecords\n"
                                    "CloseProvider\n"
                                    "new 1|Orders|orders-impl|true|COMP17|secret|asmuser\nCloseProvider");
    }).join();
}

TEST_F(DataProviderTest, DestructionClosesTheJavaObject)
{
    std::thread([] {
        {
            Javelle entry;
            entry.putBISID(17);
            auto p = entry.CreateDataProvider(1, "Orders", Variant());
            p->get("NumberOfRecords");
            EXPECT_TRUE(threadAttached());
        }
        EXPECT_FALSE(threadAttached());
        JavaCaller reader;
        std::string j = reader.journal();
        EXPECT_EQ(j.substr(j.rfind('\n') + 1), "CloseProvider");
    }).join();
}

TEST_F(DataProviderTest, LateBoundCallsFollowTheSlotOrder)
{
    auto p = provider();
    const char* slots[] = {"SetKeyValue", "SetReturnFields", "ImplementationInformation", "MaxNumberOfRecords",
                           "MaxNumberOfRecords", "Locale", "Locale", "NumberOfRecords", "XMLTree", "XMLString",
                           "setTranslatedFieldNames", "setTranslatedFieldValues", "setMessageManager",
                           "CloseProvider", "setTranslatedFieldNamesEx", "setTranslatedFieldValuesEx",
                           "SetReturnFieldsEx"};
    const auto& members = p->dispatchTable().members();
    ASSERT_EQ(members.size(), std::size(slots));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i].name, slots[i]);
    p->call("SetKeyValue", Variant("ITEM"), Variant(int32_t(3)), Variant(int32_t(-5)));
    p->put("Locale", Variant(int32_t(1031)));
    EXPECT_EQ(p->get("Locale").asLong(), 1031);
    EXPECT_EQ(p->get("NumberOfRecords").asLong(), 1);
    EXPECT_EQ(java.journal(), "new 1|Orders|orders-impl|true|COMP17|secret|asmuser\nSetKeyValue ITEM|3|-5\n"
                              "setLocale de|DE\ngetNumberOfRecords");
}

// Two providers whose first Java operations start together on two threads, in a process
// without a VM: one VM is created, each thread is attached once and detached on closing.
TEST(DataProvidersOnTwoThreadsTest, ShareOneVm)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        useTestBackend();
        bridgeDatabase();
        std::latch start(2);
        int counts[2] = {-1, -1};
        auto run = [&](int i) {
            Javelle entry;
            entry.putBISID(17);
            auto p = std::dynamic_pointer_cast<HV5DataProvider>(entry.CreateDataProvider(1, "Orders", Variant()));
            start.arrive_and_wait();
            try {
                p->SetKeyValue("ITEM", 1, Variant(int32_t(i)));
                counts[i] = p->NumberOfRecords();
                p->CloseProvider();
            } catch (const platform::Error& e) {
                std::fprintf(stderr, "thread %d: %s\n", i, e.description().c_str());
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        JavaVmCounters c = javaVmCounters();
        bool ok = counts[0] == 1 && counts[1] == 1 && c.created == 1 && c.found == 0 && c.attached == 2 &&
                  c.detached == 2;
        if (!ok)
            std::fprintf(stderr, "counts %d %d, created %ld found %ld attached %ld detached %ld\n", counts[0],
                         counts[1], static_cast<long>(c.created), static_cast<long>(c.found),
                         static_cast<long>(c.attached), static_cast<long>(c.detached));
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace javelle::test
