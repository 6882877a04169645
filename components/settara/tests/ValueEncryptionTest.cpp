#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "components/settara/Configuration.h"
#include "components/settara/Crypt.h"
#include "components/settara/KeyFile.h"
#include "components/settara/Lib_Crypt.h"
#include "components/settara/tests/SettaraFixture.h"
#include "testing/SyslogSink.h"

using namespace settara;
using namespace settara::test;
using platform::Variant;

namespace {

const char* kEncryptedStore = R"(<Config>
  <Section id="S">
    <Item><Name>Secret</Name><Type>STRING</Type><Value encrypted="yes"></Value></Item>
    <Item><Name>Number</Name><Type>INT</Type><Value encrypted="yes"></Value></Item>
    <Item><Name>Stored</Name><Type>STRING</Type><Value encrypted="yes">05CE4A642725E3A8FAC6D85575A3BBE82FC184D9FDA05115B6</Value></Item>
    <Item><Name>Letters</Name><Type>STRING</Type><Value encrypted="yes">abcdef</Value></Item>
    <Item><Name>NoKey</Name><Type>STRING</Type><Value encrypted="yes">12345</Value></Item>
    <Item><Name>NoKeyInt</Name><Type>INT</Type><Value encrypted="yes">12345</Value></Item>
    <Item><Name>One</Name><Type>STRING</Type><Value encrypted="yes">7</Value></Item>
    <Item><Name>Upper</Name><Type>STRING</Type><Value encrypted="YES">plain</Value></Item>
    <Item><Name>OtherKey</Name><Type>STRING</Type><Value encrypted="yes">04CE4A642725E3A8FAC6D85575A3BBE82FC184D9FDA05115B6</Value></Item>
    <Item><Name>Cut</Name><Type>STRING</Type><Value encrypted="yes">05CE4A642725E3A8FAC6D855</Value></Item>
  </Section>
</Config>
)";

class ValueEncryptionTest : public SettaraFixture {
protected:
    void SetUp() override
    {
        SettaraFixture::SetUp();
        file = write("store.xml", kEncryptedStore);
        store.LoadConfigFile(file);
    }
    // The stored text of an item's Value element, as the file holds it.
    std::string storedText(const std::string& item) const
    {
        auto doc = platform::xml::DomDocument::create();
        EXPECT_TRUE(doc->load(file));
        return doc->selectSingleNode("Config/Section/Item[Name='" + item + "']/Value")->text();
    }

    std::string file;
    Configuration store;
};

}  // namespace

TEST_F(ValueEncryptionTest, ValuesAreStoredEncipheredAndReadBack)
{
    store.SetValue("S", "Secret", Variant("pw"));
    std::string stored = storedText("Secret");
    ASSERT_EQ(stored.size(), 34u);  // index and a 16-byte frame
    EXPECT_EQ(stored[0], '0');
    EXPECT_TRUE(stored[1] >= '0' && stored[1] <= '9');
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(read(file).find(">pw<"), std::string::npos);
    // The stored text deciphers with the key its prefix names.
    auto keys = readKeyFile(keyFile());
    EXPECT_EQ(Crypt().DecryptString(stored.substr(2), keys[stored[1] - '0']), "pw");

    Configuration fresh;
    fresh.LoadConfigFile(file);
    EXPECT_EQ(fresh.GetValue("S", "Secret").asString(), "pw");
    store.SetValue("S", "Number", Variant(int16_t(-42)));
    fresh.LoadConfigFile(file);
    EXPECT_EQ(fresh.GetValue("S", "Number").asInteger(), -42);

    // A value written elsewhere with the default keys.
    EXPECT_EQ(store.GetValue("S", "Stored").asString(), "portalix");
    // An empty value is stored empty.
    store.SetValue("S", "Secret", Variant(""));
    EXPECT_EQ(storedText("Secret"), "");
    EXPECT_EQ(store.GetValue("S", "Secret").asString(), "");
}

TEST_F(ValueEncryptionTest, HandWrittenTextsUnderTheAttribute)
{
    struct Row {
        const char* item;
        const char* value;
    } rows[] = {{"Letters", "cdef"}, {"NoKey", ""}, {"One", "7"}, {"Upper", "plain"}};
    for (const auto& row : rows)
        EXPECT_EQ(store.GetValue("S", row.item).asString(), row.value) << row.item;
    EXPECT_EQ(errorOf([&] { store.GetValue("S", "NoKeyInt"); }).first, platform::err::TypeMismatch);
}

// A value that does not decipher reads as empty, and the event log says which one.
TEST_F(ValueEncryptionTest, AnUndecipherableValueIsReportedWithoutItsText)
{
    struct Row {
        const char* item;
        const char* stored;
    } rows[] = {
        {"OtherKey", "04CE4A642725E3A8FAC6D85575A3BBE82FC184D9FDA05115B6"},  // the text of "Stored" under index 4
        {"Cut", "05CE4A642725E3A8FAC6D855"},
        {"NoKey", "12345"},
    };
    for (const auto& row : rows) {
        portalix::test::SyslogSink log;
        EXPECT_EQ(store.GetValue("S", row.item).asString(), "") << row.item;
        auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u) << row.item;
        const std::string& entry = entries[0];
        EXPECT_NE(entry.find("Nexaris-Portalix"), std::string::npos) << entry;
        EXPECT_NE(entry.find("item " + std::string(row.item) + " in section S"), std::string::npos) << entry;
        EXPECT_NE(entry.find(file), std::string::npos) << entry;
        EXPECT_EQ(entry.find(row.stored), std::string::npos) << entry;
        EXPECT_EQ(entry.find(std::string(row.stored).substr(2, 8)), std::string::npos) << entry;
        EXPECT_EQ(entry.find("portalix"), std::string::npos) << entry;
    }
    // Values that read are not reported.
    portalix::test::SyslogSink log;
    EXPECT_EQ(store.GetValue("S", "Stored").asString(), "portalix");
    EXPECT_EQ(store.GetValue("S", "Upper").asString(), "plain");
    EXPECT_TRUE(log.entries().empty());
}

TEST(LibCrypt, DecryptValueForms)
{
    EXPECT_EQ(DecryptValue(""), "");
    EXPECT_EQ(DecryptValue("a"), "a");
    EXPECT_EQ(DecryptValue("\xC3\xA9"), "\xC3\xA9");  // one character of two bytes
    EXPECT_EQ(DecryptValue("x\xC3\xA9yz"), "yz");
    EXPECT_EQ(errorOf([] { GetEncryptionKey(10); }),
              std::make_pair(static_cast<int32_t>(0x80040000), std::string("Incorrect Encryption Key Index")));
    EXPECT_EQ(errorOf([] { GetEncryptionKey(-1); }).first, static_cast<int32_t>(0x80040000));
    EXPECT_GE(GetKeyIndex(), 0);
    EXPECT_LE(GetKeyIndex(), 9);
}

TEST_F(ValueEncryptionTest, KeyFileFaultsAreReportedNotHidden)
{
    auto expectKeyFault = [&](const char* what) {
        std::string before = read(file);
        auto [number, text] = errorOf([&] { store.GetValue("S", "Stored"); });
        EXPECT_EQ(number, static_cast<int32_t>(0x80040000)) << what;
        EXPECT_NE(text.find("key file"), std::string::npos) << what;
        EXPECT_EQ(text.find("B07C3E9F"), std::string::npos) << what;
        EXPECT_EQ(store.SetValue2("S", "Secret", Variant("pw")), static_cast<int32_t>(0x80040000)) << what;
        EXPECT_EQ(store.AddItem2("S", "Stored", Variant("dup")), static_cast<int32_t>(0x80040000)) << what;
        EXPECT_EQ(read(file), before) << what;
        // Plain values do not need the keys.
        EXPECT_EQ(store.GetValue("S", "Upper").asString(), "plain");
    };
    ::chmod(keyFile().c_str(), 0644);
    expectKeyFault("open to others");
    std::ofstream(keyFile()) << "0=B07C3E9F5D2A4c1bE6903F7A2C8D14B5\n";
    ::chmod(keyFile().c_str(), 0600);
    expectKeyFault("nine keys missing");
    std::filesystem::remove(keyFile());
    expectKeyFault("missing");
}

TEST_F(ValueEncryptionTest, KeyFileComesFromTheSetting)
{
    // Another table of keys, named by the setting: the stored sample no longer reads,
    // new values use the new keys.
    auto other = home / "other.keys";
    {
        std::ofstream out(other);
        out << "# test keys\n\n";
        for (int i = 0; i < 10; ++i)
            out << i << "=OtherKey" << i << "\n";
    }
    ::chmod(other.c_str(), 0600);
    std::ofstream(settings) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Settara]\nKeyFile=" << other.string()
                            << "\n";
    EXPECT_EQ(keyFilePath(), other);
    EXPECT_EQ(store.GetValue("S", "Stored").asString(), "");
    store.SetValue("S", "Secret", Variant("pw"));
    std::string stored = storedText("Secret");
    EXPECT_EQ(Crypt().DecryptString(stored.substr(2), "OtherKey" + std::string(1, stored[1])), "pw");
}

TEST_F(ValueEncryptionTest, CharactersOutsideTheCodePageAreRefused)
{
    store.SetValue("S", "Secret", Variant("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"));  // within Windows-1252
    EXPECT_EQ(store.GetValue("S", "Secret").asString(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    std::string before = read(file);
    EXPECT_EQ(store.SetValue2("S", "Secret", Variant("\xE4\xB8\xAD")), static_cast<int32_t>(0x80040000));  // a CJK character
    EXPECT_EQ(read(file), before);
}
