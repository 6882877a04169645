#include "components/settara/Configuration.h"

#include <gtest/gtest.h>

#include "components/settara/tests/SettaraFixture.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/SafeArray.h"

using namespace settara;
using namespace settara::test;
using platform::Variant;

namespace {

constexpr int32_t kNoStore = static_cast<int32_t>(0x80040013);
constexpr int32_t kItemNotFound = static_cast<int32_t>(0x8004000F);
constexpr int32_t kUnknownType = static_cast<int32_t>(0x80040014);
constexpr int32_t kSectionExists = static_cast<int32_t>(0x80040015);
constexpr int32_t kSectionNotFound = static_cast<int32_t>(0x8004000D);
constexpr int32_t kItemExists = static_cast<int32_t>(0x80040016);

const char* kStore = R"(<?xml version="1.0" encoding="UTF-8"?>
<Config>
  <Section id="GENERAL">
    <Item><Name>Port</Name><Type>INT</Type><Value>8080</Value></Item>
    <Item><Name>Title</Name><Type>STRING</Type><Value>Portal</Value></Item>
    <Item><Name>Big</Name><Type>INT</Type><Value>40000</Value></Item>
    <Item><Name>Word</Name><Type>int</Type><Value>abc</Value></Item>
    <Item><Name>Padded</Name><Type>Int</Type><Value> 12</Value></Item>
    <Item><Name>Odd</Name><Type>DATE</Type><Value>2001</Value></Item>
    <Item><Name>NoType</Name><Value>1</Value></Item>
    <Item><Name>NoValue</Name><Type>STRING</Type></Item>
    <Item><Name>Dup</Name><Type>STRING</Type><Value>1</Value></Item>
    <Item><Name>Dup</Name><Type>STRING</Type><Value>2</Value></Item>
  </Section>
  <Section id="CONNECTIONS">
    <Item><Name>PellionConnection_ConnectionDSN</Name><Type>STRING</Type><Value>catalog</Value></Item>
    <Item><Name>PellionConnection_RuntimeUserName</Name><Type>STRING</Type><Value>sa</Value></Item>
    <Item><Name>PellionConnection_RuntimePassword</Name><Type>STRING</Type><Value>pw</Value></Item>
    <Item><Name>CorvaneConnection_ConnectionDSN</Name><Type>STRING</Type><Value>common</Value></Item>
    <Item><Name>CorvaneConnection_RuntimeUserName</Name><Type>STRING</Type><Value>web</Value></Item>
  </Section>
  <Section id="EMPTY"/>
  <Other><Section id="NESTED"/></Other>
</Config>
)";

class ConfigurationTest : public SettaraFixture {
protected:
    void SetUp() override
    {
        SettaraFixture::SetUp();
        file = write("store.xml", kStore);
        store.LoadConfigFile(file);
    }
    // The same file read by a new object.
    std::shared_ptr<Configuration> reread() const
    {
        auto fresh = std::make_shared<Configuration>();
        fresh->LoadConfigFile(file);
        return fresh;
    }

    std::string file;
    Configuration store;
};

}  // namespace

TEST_F(SettaraFixture, EveryMemberNeedsALoadedStore)
{
    Configuration c;
    Variant out("kept");
    const std::string text = "No configuration store is currently loaded";
    std::vector<std::function<void()>> calls = {
        [&] { c.GetValue("S", "I"); },         [&] { c.SetValue("S", "I", Variant("v")); },
        [&] { c.AddSection("S"); },            [&] { c.RemoveSection("S"); },
        [&] { c.AddItem("S", "I", Variant(1)); }, [&] { c.RemoveItem("S", "I"); },
        [&] { c.GetItems("S"); },              [&] { c.GetConnectionString("M"); },
    };
    for (auto& call : calls)
        EXPECT_EQ(errorOf(call), std::make_pair(kNoStore, text));
    EXPECT_EQ(c.GetValue2("S", "I", out), -2147221485);
    EXPECT_EQ(out.asString(), "kept");
    EXPECT_EQ(c.SetValue2("S", "I", Variant("v")), kNoStore);
    EXPECT_EQ(c.AddSection2("S"), kNoStore);
    EXPECT_EQ(c.RemoveSection2("S"), kNoStore);
    EXPECT_EQ(c.AddItem2("S", "I", Variant("v")), kNoStore);
    EXPECT_EQ(c.RemoveItem2("S", "I"), kNoStore);
}

TEST_F(ConfigurationTest, LoadFailuresKeepThePreviousStore)
{
    std::string broken = write("broken.xml", "<Config>\n  <Section id=\"A\">\n    <Value>secret</Value></Sektion>\n</Config>\n");
    auto [number, text] = errorOf([&] { store.LoadConfigFile(broken); });
    EXPECT_EQ(static_cast<uint32_t>(number) & 0xFFFF0000u, 0xC00C0000u);
    EXPECT_EQ(text.rfind("Error in loading: " + broken + "\r\n reason:", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n position: (3,"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n source:     <Value>...</Value></Sektion>"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(store.LoadConfigFile2(broken), number);
    EXPECT_NE(store.LoadConfigFile2(home.string() + "/missing.xml"), 0);
    // Still the store loaded before.
    EXPECT_EQ(store.path(), file);
    EXPECT_EQ(store.GetValue("GENERAL", "Title").asString(), "Portal");
    EXPECT_EQ(store.LoadConfigFile2(file), 0);
}

// However a value breaks the file, the error shows where, never the value.
TEST_F(ConfigurationTest, LoadFailuresNeverShowAValue)
{
    struct Row {
        const char* what;
        std::string file;
        const char* shownLine;  // the source line as the error shows it
    } rows[] = {
        {"a value on a line of its own",
         "<Config>\n  <Section id=\"A\">\n    <Item>\n      <Name>P</Name>\n      <Type>STRING</Type>\n"
         "      <Value>Hunter2-plain-secret & more</Value>\n    </Item>\n  </Section>\n</Config>\n",
         "      <Value>...</Value>"},
        {"a value running over lines",
         "<Config>\n  <Section id=\"A\">\n    <Item><Name>P</Name><Type>STRING</Type><Value>\n"
         "Hunter2-plain-secret & more\n</Value></Item>\n  </Section>\n</Config>\n",
         "..."},
        {"a value whose end runs into markup",
         "<Config><Section id=\"A\"><Item><Name>P</Name><Type>STRING</Type><Value attr=\"1\">Hunter2\n"
         "plain-secret & more</Value></Item></Section></Config>\n",
         "...</Value></Item></Section></Config>"},
        {"an entity the value names",
         "<Config>\n  <Section id=\"A\">\n    <Item><Name>P</Name><Type>STRING</Type><Value>Hunter2&more;</Value></Item>\n"
         "  </Section>\n</Config>\n",
         "    <Item><Name>P</Name><Type>STRING</Type><Value>...</Value></Item>"},
        {"markup inside a value",
         "<Config>\n  <Section id=\"A\">\n    <Item><Name>P</Name><Type>STRING</Type><Value>Hunter2</more</Value></Item>\n"
         "  </Section>\n</Config>\n",
         "    <Item><Name>P</Name><Type>STRING</Type><Value>...</Value></Item>"},
        {"bytes that are not UTF-8",
         "<Config>\n  <Section id=\"A\">\n    <Item><Name>P</Name><Type>STRING</Type><Value>Hunter2\xE9more</Value></Item>\n"
         "  </Section>\n</Config>\n",
         "    <Item><Name>P</Name><Type>STRING</Type><Value>...</Value></Item>"},
    };
    for (const auto& row : rows) {
        std::string broken = write("broken.xml", row.file);
        auto [number, text] = errorOf([&] { store.LoadConfigFile(broken); });
        EXPECT_EQ(static_cast<uint32_t>(number) & 0xFFFF0000u, 0xC00C0000u) << row.what;
        EXPECT_NE(text.find("\r\n source: " + std::string(row.shownLine)), std::string::npos) << row.what << ": " << text;
        for (const char* part : {"Hunter2", "secret", "more", "\xE9", "0xE9"})
            EXPECT_EQ(text.find(part), std::string::npos) << row.what << ": " << text;
    }
    // Markup around the values keeps its reason.
    std::string broken = write("broken.xml", "<Config>\n  <Section id=\"A\">\n    <Value>secret</Value></Sektion>\n</Config>\n");
    EXPECT_NE(errorOf([&] { store.LoadConfigFile(broken); }).second.find("Sektion"), std::string::npos);
}

TEST_F(ConfigurationTest, GetValueReadsTypedValuesAndReportsFailures)
{
    Variant port = store.GetValue("GENERAL", "Port");
    EXPECT_EQ(port.type(), platform::vbInteger);
    EXPECT_EQ(port.asInteger(), 8080);
    EXPECT_EQ(store.GetValue("GENERAL", "Padded").asInteger(), 12);
    EXPECT_EQ(store.GetValue("GENERAL", "Title").asString(), "Portal");
    EXPECT_EQ(store.GetValue("GENERAL", "NoValue").asString(), "");
    EXPECT_EQ(store.GetValue("GENERAL", "Dup").asString(), "1");  // first match

    struct Row {
        const char* section;
        const char* item;
        int32_t number;
        std::string text;
    } rows[] = {
        {"GENERAL", "Missing", kItemNotFound, "Item Missing not found in Configuration Store " + file},
        {"general", "Port", kItemNotFound, "Item Port not found in Configuration Store " + file},
        {"NESTED", "X", kItemNotFound, "Item X not found in Configuration Store " + file},
        {"GENERAL", "Odd", kUnknownType, "Type DATE of item Odd invalid in Configuration Store " + file},
        {"GENERAL", "Big", platform::err::Overflow, "Overflow"},
        {"GENERAL", "Word", platform::err::TypeMismatch, "Type mismatch"},
        {"GENERAL", "NoType", platform::err::ObjectVariableNotSet, "Object variable or With block variable not set"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(errorOf([&] { store.GetValue(row.section, row.item); }), std::make_pair(row.number, row.text))
            << row.item;
        Variant out("kept");
        EXPECT_EQ(store.GetValue2(row.section, row.item, out), row.number);
        EXPECT_EQ(out.asString(), "kept");
    }
}

TEST_F(ConfigurationTest, SetValueWritesTheFileAtOnce)
{
    store.SetValue("GENERAL", "Port", Variant(int16_t(81)));
    store.SetValue("GENERAL", "Padded", Variant(uint8_t(7)));
    store.SetValue("GENERAL", "Title", Variant("New \xC3\xA9 title"));
    auto fresh = reread();
    EXPECT_EQ(fresh->GetValue("GENERAL", "Port").asInteger(), 81);
    EXPECT_EQ(fresh->GetValue("GENERAL", "Padded").asInteger(), 7);
    EXPECT_EQ(fresh->GetValue("GENERAL", "Title").asString(), "New \xC3\xA9 title");

    struct Row {
        const char* item;
        Variant value;
        int32_t number;
        std::string text;
    } rows[] = {
        {"Missing", Variant("x"), kItemNotFound, "Item Missing not found"},
        {"Port", Variant(int32_t(81)), kUnknownType, "Datatype of value is not equal to the type of item Port (INT)"},
        {"Port", Variant("81"), kUnknownType, "Datatype of value is not equal to the type of item Port (INT)"},
        {"Title", Variant(int16_t(1)), kUnknownType,
         "Datatype of value is not equal to the type of item Title (STRING)"},
        {"Odd", Variant("x"), kUnknownType, "Type DATE of item Odd invalid"},
        {"NoValue", Variant("x"), platform::err::E_FAIL, "Item NoValue has no Value element"},
    };
    std::string before = read(file);
    for (const auto& row : rows) {
        EXPECT_EQ(errorOf([&] { store.SetValue("GENERAL", row.item, row.value); }), std::make_pair(row.number, row.text))
            << row.item;
        EXPECT_EQ(store.SetValue2("GENERAL", row.item, row.value), row.number);
    }
    EXPECT_EQ(read(file), before);
}

TEST_F(ConfigurationTest, SectionsAreAddedAndRemovedAnywhere)
{
    store.AddSection("NEW");
    EXPECT_EQ(errorOf([&] { store.AddSection("NEW"); }), std::make_pair(kSectionExists, std::string("Section NEW already exists")));
    EXPECT_EQ(store.AddSection2("NESTED"), kSectionExists);  // lies outside Config/Section, still counts
    store.AddItem("NEW", "Count", Variant(int32_t(5)));
    auto fresh = reread();
    EXPECT_EQ(fresh->GetValue("NEW", "Count").asInteger(), 5);

    EXPECT_EQ(errorOf([&] { store.RemoveSection("NONE"); }),
              std::make_pair(kSectionNotFound, std::string("Section NONE does not exist")));
    store.RemoveSection("NESTED");
    store.RemoveSection("NEW");
    EXPECT_EQ(store.RemoveSection2("NEW"), kSectionNotFound);
    std::string saved = read(file);
    EXPECT_EQ(saved.find("NESTED"), std::string::npos);
    EXPECT_EQ(saved.find("NEW"), std::string::npos);
    EXPECT_NE(saved.find("<Other/>"), std::string::npos);
}

TEST_F(SettaraFixture, AddSectionAppendsToAnyRoot)
{
    std::string file = write("other.xml", "<Settings><Section id=\"A\"><Item><Name>x</Name><Type>INT</Type><Value>1</Value></Item></Section></Settings>");
    Configuration c;
    c.LoadConfigFile(file);
    EXPECT_EQ(c.GetValue2("A", "x", *std::make_unique<Variant>()), kItemNotFound);
    c.AddSection("B");
    EXPECT_NE(read(file).find("<Section id=\"B\"/>"), std::string::npos);
}

TEST_F(ConfigurationTest, ItemsAreAddedAndRemoved)
{
    store.AddItem("EMPTY", "Short", Variant(int16_t(-3)));
    store.AddItem("EMPTY", "Long", Variant(int32_t(70000)));
    store.AddItem("EMPTY", "Text", Variant("a'b\"c"));
    store.AddItem("EMPTY", "Flag", Variant(true));
    store.AddItem("EMPTY", "Nothing", Variant());
    auto fresh = reread();
    EXPECT_EQ(fresh->GetValue("EMPTY", "Short").asInteger(), -3);
    EXPECT_EQ(fresh->GetValue("EMPTY", "Text").asString(), "a'b\"c");
    EXPECT_EQ(fresh->GetValue("EMPTY", "Flag").asString(), "True");
    EXPECT_EQ(fresh->GetValue("EMPTY", "Nothing").asString(), "");
    std::string saved = read(file);
    EXPECT_NE(saved.find("<Item>\n      <Name>Long</Name>\n      <Type>INT</Type>\n      <Value>70000</Value>\n    </Item>"),
              std::string::npos)
        << saved;

    EXPECT_EQ(errorOf([&] { store.AddItem("EMPTY", "Short", Variant("x")); }),
              std::make_pair(kItemExists, std::string("Item Short already exists in section EMPTY")));
    // An INT beyond 16 bits cannot be read, so it counts as absent: a second one is added.
    EXPECT_EQ(store.AddItem2("EMPTY", "Long", Variant(int32_t(70001))), 0);
    EXPECT_EQ(errorOf([&] { store.RemoveItem("EMPTY", "Long"); }),
              std::make_pair(kItemNotFound, std::string("Item Long does not exist in section EMPTY")));
    // A missing section is reported, and the file is not touched.
    std::string before = read(file);
    EXPECT_EQ(errorOf([&] { store.AddItem("NOSUCH", "X", Variant("v")); }),
              std::make_pair(kSectionNotFound, std::string("Section NOSUCH does not exist")));
    EXPECT_EQ(store.AddItem2("NOSUCH", "X", Variant("v")), kSectionNotFound);
    EXPECT_EQ(store.AddItem2("EMPTY", "Null", Variant::null()), platform::err::InvalidUseOfNull);
    EXPECT_EQ(read(file), before);

    store.RemoveItem("GENERAL", "Dup");  // both items of that name
    EXPECT_EQ(store.RemoveItem2("GENERAL", "Dup"), kItemNotFound);
    EXPECT_EQ(reread()->GetValue2("GENERAL", "Dup", *std::make_unique<Variant>()), kItemNotFound);
}

TEST_F(ConfigurationTest, GetItemsListsNamesWithTheVirtualItem)
{
    std::vector<std::string> expected = {
        "PellionConnection_ConnectionDSN",   "PellionConnection_ConnectionString", "PellionConnection_RuntimeUserName",
        "PellionConnection_RuntimePassword", "CorvaneConnection_ConnectionDSN",    "CorvaneConnection_ConnectionString",
        "CorvaneConnection_RuntimeUserName"};
    Variant names = store.GetItems("CONNECTIONS");
    EXPECT_EQ(names.asArray().lbound(), 0);
    std::vector<std::string> got;
    for (const auto& v : names.asArray().items())
        got.push_back(v.asString());
    EXPECT_EQ(got, expected);
    // Section names match exactly.
    EXPECT_EQ(errorOf([&] { store.GetItems("connections"); }),
              std::make_pair(kItemNotFound, std::string("No items found in section connections")));
    EXPECT_EQ(store.GetItems("GENERAL").asArray().ubound(), 9);
    EXPECT_EQ(errorOf([&] { store.GetItems("EMPTY"); }),
              std::make_pair(kItemNotFound, std::string("No items found in section EMPTY")));
}

TEST_F(ConfigurationTest, VirtualConnectionStringBothWays)
{
    EXPECT_EQ(store.GetValue("connections", "PellionConnection_ConnectionString").asString(),
              "DSN=catalog;uid=sa;pwd=pw");
    EXPECT_EQ(store.GetValue("CONNECTIONS", "Pellionconnection_connectionSTRING").asString(),
              "DSN=catalog;uid=sa;pwd=pw");
    EXPECT_EQ(store.GetConnectionString("Pellion"), "DSN=catalog;uid=sa;pwd=pw");
    // The password of Corvane is missing: each member names what it looked for.
    EXPECT_EQ(errorOf([&] { store.GetValue("CONNECTIONS", "CorvaneConnection_ConnectionString"); }),
              std::make_pair(kItemNotFound,
                             "Item CorvaneConnection_ConnectionString not found in Configuration Store " + file));
    EXPECT_EQ(errorOf([&] { store.GetConnectionString("Corvane"); }),
              std::make_pair(kItemNotFound,
                             "Item CorvaneConnection_RuntimePassword not found in Configuration Store " + file));

    store.SetValue("CONNECTIONS", "PellionConnection_ConnectionString", Variant("DSN=cat2;uid=admin;pwd=s3cret"));
    auto fresh = reread();
    EXPECT_EQ(fresh->GetValue("CONNECTIONS", "PellionConnection_ConnectionDSN").asString(), "cat2");
    EXPECT_EQ(fresh->GetValue("CONNECTIONS", "PellionConnection_RuntimeUserName").asString(), "admin");
    EXPECT_EQ(fresh->GetValue("CONNECTIONS", "PellionConnection_RuntimePassword").asString(), "s3cret");
    // The keywords are not checked: each part loses its first four characters.
    store.SetValue("CONNECTIONS", "PellionConnection_ConnectionString", Variant("abcdX;efghY;ijklZ;rest=1"));
    EXPECT_EQ(store.GetConnectionString("Pellion"), "DSN=X;uid=Y;pwd=Z");
}

// A connection string is written to its three items together: when any of them refuses
// its part, none is written, in the file or in the object.
TEST_F(SettaraFixture, AConnectionStringOneItemRefusesWritesNothing)
{
    std::string file = write("connections.xml", R"(<Config>
  <Section id="CONNECTIONS">
    <Item><Name>NoUserConnection_ConnectionDSN</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>NoUserConnection_RuntimePassword</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>NoPasswordConnection_ConnectionDSN</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>NoPasswordConnection_RuntimeUserName</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>NumberConnection_ConnectionDSN</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>NumberConnection_RuntimeUserName</Name><Type>INT</Type><Value>1</Value></Item>
    <Item><Name>NumberConnection_RuntimePassword</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>EmptyConnection_ConnectionDSN</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>EmptyConnection_RuntimeUserName</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>EmptyConnection_RuntimePassword</Name><Type>STRING</Type></Item>
    <Item><Name>SealedConnection_ConnectionDSN</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>SealedConnection_RuntimeUserName</Name><Type>STRING</Type><Value>old</Value></Item>
    <Item><Name>SealedConnection_RuntimePassword</Name><Type>STRING</Type><Value encrypted="yes"></Value></Item>
  </Section>
</Config>
)");
    struct Row {
        const char* module;
        const char* connection;
        int32_t number;
    } rows[] = {
        {"NoUser", "DSN=new;uid=new;pwd=new", kItemNotFound},
        {"NoPassword", "DSN=new;uid=new;pwd=new", kItemNotFound},
        {"Number", "DSN=new;uid=new;pwd=new", kUnknownType},
        {"Empty", "DSN=new;uid=new;pwd=new", platform::err::E_FAIL},
        {"Sealed", "DSN=new;uid=new;pwd=\xE4\xB8\xAD", static_cast<int32_t>(0x80040000)},  // cannot be enciphered
    };
    Configuration store;
    store.LoadConfigFile(file);
    const std::string before = read(file);
    for (const auto& row : rows) {
        std::string item = std::string(row.module) + "Connection_ConnectionString";
        EXPECT_EQ(store.SetValue2("CONNECTIONS", item, Variant(row.connection)), row.number) << row.module;
        EXPECT_EQ(read(file), before) << row.module;
        EXPECT_EQ(store.GetValue("CONNECTIONS", std::string(row.module) + "Connection_ConnectionDSN").asString(), "old")
            << row.module;
    }
    // One that every item takes is written whole.
    store.SetValue("CONNECTIONS", "SealedConnection_ConnectionString", Variant("DSN=new;uid=new;pwd=new"));
    Configuration fresh;
    fresh.LoadConfigFile(file);
    EXPECT_EQ(fresh.GetConnectionString("Sealed"), "DSN=new;uid=new;pwd=new");
}

TEST_F(ConfigurationTest, ConnectionValuesWithSemicolonsRoundTrip)
{
    for (std::string password : {"a;b", "{x}", ";", "}", "p;}w{;"}) {
        store.SetValue("CONNECTIONS", "PellionConnection_RuntimePassword", Variant(password));
        std::string text = store.GetConnectionString("Pellion");
        store.SetValue("CONNECTIONS", "PellionConnection_ConnectionString", Variant("DSN=x;uid=y;pwd=z"));
        store.SetValue("CONNECTIONS", "PellionConnection_ConnectionString", Variant(text));
        EXPECT_EQ(store.GetValue("CONNECTIONS", "PellionConnection_RuntimePassword").asString(), password) << text;
        EXPECT_EQ(store.GetValue("CONNECTIONS", "PellionConnection_ConnectionDSN").asString(), "catalog");
    }
    EXPECT_EQ(store.GetConnectionString("Pellion"), "DSN=catalog;uid=sa;pwd={p;}}w{;}");
}

TEST_F(ConfigurationTest, MalformedConnectionStringChangesNothing)
{
    std::string before = read(file);
    struct Row {
        const char* text;
        int32_t number;
    } rows[] = {
        {"DSN=a;uid=b", platform::err::SubscriptOutOfRange},
        {"DSN=a", platform::err::SubscriptOutOfRange},
        {"DSN=a;ui;pwd=c", platform::err::InvalidProcedureCall},
        {"", platform::err::InvalidProcedureCall},
    };
    for (const auto& row : rows)
        EXPECT_EQ(store.SetValue2("CONNECTIONS", "PellionConnection_ConnectionString", Variant(row.text)), row.number)
            << row.text;
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(store.GetConnectionString("Pellion"), "DSN=catalog;uid=sa;pwd=pw");
}

TEST_F(ConfigurationTest, NamesWithApostrophesAreOrdinaryNames)
{
    for (std::string name : {"it's", "x'] | //Item[Name='Port", "\"both'\""}) {
        store.AddSection(name);
        store.AddItem(name, name, Variant(name));
        EXPECT_EQ(store.GetValue(name, name).asString(), name);
        store.SetValue(name, name, Variant("changed"));
        EXPECT_EQ(reread()->GetValue(name, name).asString(), "changed");
        EXPECT_EQ(store.GetItems(name).asArray().size(), 1u);
        store.RemoveItem(name, name);
        store.RemoveSection(name);
    }
    // The injected query text selects nothing else.
    EXPECT_EQ(store.GetValue2("GENERAL", "x'] | //Item[Name='Port", *std::make_unique<Variant>()), kItemNotFound);
}

TEST_F(ConfigurationTest, LateBoundByProgId)
{
    auto obj = platform::CreateObject("Settara.Configuration");
    EXPECT_EQ(obj->className(), "Configuration");
    obj->call("LoadConfigFile", file);
    EXPECT_EQ(obj->call("GetValue", "GENERAL", "Port").asInteger(), 8080);
    Variant args[] = {Variant("GENERAL"), Variant("Title"), Variant()};
    EXPECT_EQ(obj->invoke("GetValue2", args).asLong(), 0);
    EXPECT_EQ(args[2].asString(), "Portal");
    Variant byId[] = {Variant("GENERAL"), Variant("Title")};
    EXPECT_EQ(obj->invokeDispid(0x60030006, platform::InvokeKind::Method, byId).asString(), "Portal");
    EXPECT_EQ(obj->call("SetValue2", "GENERAL", "Port", int32_t(1)).asLong(), kUnknownType);
    EXPECT_EQ(platform::CreateObject("Settara.ObjectControl")->className(), "ObjectControl");
    auto info = platform::ClassRegistry::instance().find("{A6B9E4EA-E483-4E90-AD1D-F43411BAF6A3}");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->transaction, platform::TransactionAttribute::Supported);
}

TEST_F(SettaraFixture, SampleConfigurationLoads)
{
    std::string copy = write("sample.xml", read(SETTARA_SAMPLE));
    Configuration c;
    c.LoadConfigFile(copy);
    std::string connection = c.GetConnectionString("Pellion");
    EXPECT_EQ(connection.rfind("DSN=", 0), 0u);
    EXPECT_NE(connection.find(";pwd=portalix"), std::string::npos);
}
