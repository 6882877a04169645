// The entry object "Javelle.Javelle" on a real SQLite bridge database.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/javelle/CErr.h"
#include "backend/javelle/ConnectionString.h"
#include "backend/javelle/HV5DataProvider.h"
#include "backend/javelle/HV5MetaDataProvider.h"
#include "backend/javelle/Javelle.h"
#include "backend/javelle/tests/BridgeDatabase.h"
#include "testing/SyslogSink.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dictionary.h"

namespace javelle::test {
namespace {

using platform::Variant;

// The dictionary's entries as "key=item" lines in insertion order.
std::string entriesOf(const platform::Dictionary& d)
{
    std::string out;
    for (const auto& e : d.entries())
        out += e.key.asString() + "=" + e.item.asString() + "\n";
    return out;
}

class JavelleTest : public ::testing::Test {
protected:
    void SetUp() override { bridgeDatabase(); }

    std::shared_ptr<Javelle> entry(int32_t bisId)
    {
        auto object = std::dynamic_pointer_cast<Javelle>(platform::CreateObject("Javelle.Javelle"));
        object->putBISID(bisId);
        return object;
    }
};

TEST_F(JavelleTest, CreatedByProgIdOrClassIdAndBoundByName)
{
    for (const char* name : {"Javelle.Javelle", "Javelle.Javelle.1", "{272D8C0B-6F23-4A68-A76D-A0E4FDF88A7B}"}) {
        auto object = platform::CreateObject(name);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->className(), "Javelle");
    }
    auto object = platform::CreateObject("Javelle.Javelle");
    EXPECT_EQ(object->get("BackendType").asString(), "HV5");
    EXPECT_EQ(object->get("BISID").asLong(), 0);
    object->put("BISID", Variant(int32_t(-4)));
    EXPECT_EQ(object->get("BISID").asLong(), -4);
    // Slot order of IBackendIntegration.
    const char* slots[] = {"CreateDataProvider", "CreateMetaDataProvider", "GetInstanceProperties", "BISID",
                           "BISID", "BackendType", "SetConnectionString"};
    const auto& members = object->dispatchTable().members();
    ASSERT_EQ(members.size(), std::size(slots));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i].name, slots[i]);
}

TEST_F(JavelleTest, InstancePropertiesAreTheInstanceRowsOfItsType)
{
    struct Case {
        int32_t bisId;
        const char* entries;
    };
    const Case cases[] = {
        {17, "componentid=COMP17\nASMRequired=1\nASMLogin=asmuser\nASMPassword=secret\nServer=hv5.example\n"},
        {18, "ASMRequired=yes\nServer=other.example\n"},
        {20, "Server=not-hv5\n"},
        {99, ""},
    };
    for (const auto& c : cases) {
        auto properties = entry(c.bisId)->GetInstanceProperties();
        ASSERT_TRUE(properties) << c.bisId;
        // Row order is the database's; compare as a set of lines.
        std::string got = entriesOf(*properties);
        EXPECT_EQ(got.size(), std::string(c.entries).size()) << c.bisId << ": " << got;
        for (const auto& e : properties->entries())
            EXPECT_NE(std::string(c.entries).find(e.key.asString() + "=" + e.item.asString() + "\n"), std::string::npos)
                << c.bisId << ": " << got;
    }
    auto late = platform::CreateObject("Javelle.Javelle");
    late->put("BISID", Variant(int32_t(17)));
    EXPECT_EQ(late->call("GetInstanceProperties").as<platform::Dictionary>()->Count(), 5);
}

TEST_F(JavelleTest, DuplicatePropertyNamesAreReportedNotAnswered)
{
    portalix::test::SyslogSink sink;
    try {
        entry(30)->GetInstanceProperties();
        ADD_FAILURE() << "answered despite two properties named Port";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::err::E_FAIL);
        EXPECT_EQ(e.source(), "Java");
        EXPECT_EQ(e.description(), "This key is already associated with an element of this collection");
    }
    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("This key is already associated"), std::string::npos) << entries[0];
}

TEST_F(JavelleTest, ASecondConnectionStringIsIgnored)
{
    std::string first = BridgeConnectionString();
    auto object = entry(17);
    object->SetConnectionString("Provider=SQLite;Data Source=/nonexistent/other.db");
    object->call("SetConnectionString", Variant(""));
    EXPECT_EQ(BridgeConnectionString(), first);
    EXPECT_EQ(object->GetInstanceProperties()->Count(), 5);
}

TEST_F(JavelleTest, DataProvidersAreInitialisedFromTheTables)
{
    struct Case {
        int32_t bisId;
        int32_t applicationId;
        const char* provider;
        Variant information;
        const char* expectedInformation;
    };
    const Case cases[] = {
        {17, 1, "Orders", Variant(), "orders-impl"},
        {17, 2, "Orders", Variant(), "orders-impl-2"},
        {17, 1, "Orders", Variant("given"), "given"},  // a text skips the table read
        {17, 1, "O'Brien", Variant(), "quote-impl"},
        {17, 1, "x' OR '1'='1", Variant(), ""},  // stays a literal
        {17, 9, "Orders", Variant(), ""},
        {20, 1, "Orders", Variant(), ""},  // an instance of another type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        auto provider = std::dynamic_pointer_cast<HV5DataProvider>(
            entry(c.bisId)->CreateDataProvider(c.applicationId, c.provider, c.information));
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->impl().implementationInformation(), c.expectedInformation);
        EXPECT_EQ(provider->impl().providerName(), c.provider);
        EXPECT_EQ(provider->impl().bisId(), c.bisId);
        EXPECT_EQ(provider->impl().applicationId(), c.applicationId);
        EXPECT_FALSE(provider->impl().hasJavaObject()) << "made on the first Java operation";
    }

    auto asm17 = std::dynamic_pointer_cast<HV5DataProvider>(entry(17)->CreateDataProvider(1, "Orders", Variant()));
    EXPECT_TRUE(asm17->impl().asmRequired());
    EXPECT_EQ(asm17->impl().asmLogin(), "asmuser");
    EXPECT_EQ(asm17->impl().asmPassword(), "secret");
    EXPECT_EQ(asm17->impl().componentId(), "COMP17");
    auto asm18 = std::dynamic_pointer_cast<HV5DataProvider>(entry(18)->CreateDataProvider(1, "Orders", Variant()));
    EXPECT_FALSE(asm18->impl().asmRequired()) << "only 1 means required";
    EXPECT_EQ(asm18->impl().asmLogin(), "");
    EXPECT_EQ(asm18->impl().componentId(), "");
}

TEST_F(JavelleTest, MetaDataProviderAnswersItsBackendType)
{
    auto meta = entry(17)->CreateMetaDataProvider();
    ASSERT_TRUE(std::dynamic_pointer_cast<HV5MetaDataProvider>(meta));
    EXPECT_EQ(meta->get("BackendType").asString(), "HV5");
}

// Without a usable database the reads fail, and the caller hears of it.
TEST(JavelleWithoutDatabaseTest, DatabaseFailuresAreRaised)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [](const char* connectionString) {
        SetConnectionString(connectionString);
        auto object = std::make_shared<Javelle>();
        object->putBISID(17);
        int raised = 0;
        try {
            object->GetInstanceProperties();
        } catch (const platform::Error&) {
            ++raised;
        }
        try {
            object->CreateDataProvider(1, "Orders", Variant());
        } catch (const platform::Error&) {
            ++raised;
        }
        std::exit(raised == 2 ? 0 : 1);
    };
    EXPECT_EXIT(scenario(""), ::testing::ExitedWithCode(0), "") << "no connection string yet";
    EXPECT_EXIT(scenario("Provider=SQLite;Data Source=/nonexistent/dir/backend.db"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace javelle::test
