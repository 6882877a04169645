#include "platform/win/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "TempFolder.h"

using platform::win::Settings;

namespace {

const char* const kFilterKey = "HKEY_LOCAL_MACHINE\\Software\\Zendrel Global\\Nexaris\\Portalix\\Authorization Filter";

TEST(Settings, MissingFileOrValueGivesTheDefault)
{
    TempFolder folder;
    Settings settings(folder.path() / "absent.ini");
    EXPECT_EQ(settings.readString(kFilterKey, "CookieName"), std::nullopt);
    EXPECT_EQ(settings.readString(kFilterKey, "CookieName", "TRAXISID"), "TRAXISID");
    EXPECT_EQ(settings.readDword(kFilterKey, "Logging", 0), 0u);

    folder.write("settings.ini", "[" + std::string(kFilterKey) + "]\nAA=QxUnknown\n");
    Settings partial(folder.path() / "settings.ini");
    EXPECT_EQ(partial.readString(kFilterKey, "CookieName", "TRAXISID"), "TRAXISID");
    EXPECT_EQ(partial.readString("HKLM\\Software\\Other", "AA", "x"), "x");
}

TEST(Settings, ReadsTextsAndNumbersInTheirForms)
{
    TempFolder folder;
    auto file = folder.write("settings.ini",
                             "\xEF\xBB\xBF; written by the installer\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Zendrel Global\\Nexaris\\Portalix\\Authorization Filter]\n"
                             "CookieName = PXID \n"
                             "\"LoginPage\"=\"Forms Login.asp\"\n"
                             "Logging=dword:1\n"
                             "CacheSize=dword:00000080\n"
                             "Limit=dword:0x10\n"
                             "Plain=42\n"
                             "Empty=\n"
                             "# a comment\n"
                             "[hklm\\software\\other\\]\n"
                             "Url=http://host/a=b\n");
    Settings settings(file);
    EXPECT_EQ(settings.readString(kFilterKey, "CookieName"), "PXID");
    EXPECT_EQ(settings.readString(kFilterKey, "loginpage"), "Forms Login.asp");
    EXPECT_EQ(settings.readString("hklm\\SOFTWARE\\zendrel global\\nexaris\\portalix\\authorization filter", "COOKIENAME"),
              "PXID");
    EXPECT_EQ(settings.readDword(kFilterKey, "Logging"), 1u);
    EXPECT_EQ(settings.readDword(kFilterKey, "CacheSize"), 128u);
    EXPECT_EQ(settings.readDword(kFilterKey, "Limit"), 16u);
    EXPECT_EQ(settings.readDword(kFilterKey, "Plain"), 42u);
    EXPECT_EQ(settings.readString(kFilterKey, "Logging"), "1");
    EXPECT_EQ(settings.readString(kFilterKey, "Empty"), "");
    EXPECT_EQ(settings.readDword(kFilterKey, "CookieName"), std::nullopt);  // a text is no number
    EXPECT_EQ(settings.readString("HKEY_LOCAL_MACHINE\\Software\\Other", "Url"), "http://host/a=b");
}

TEST(Settings, SkipsLinesThatAreNoValues)
{
    TempFolder folder;
    ::setenv("PORTALIX_SYSLOG_SOCKET", (folder.path() / "no-syslog").c_str(), 1);
    auto file = folder.write("settings.ini",
                             "Orphan=1\n"
                             "[HKLM\\Software\\X]\n"
                             "no equals sign\n"
                             "Bad=dword:12x\n"
                             "Big=dword:4294967296\n"
                             "Good=dword:4294967295\n");
    Settings settings(file);
    EXPECT_EQ(settings.readString("HKLM\\Software\\X", "Orphan"), std::nullopt);
    EXPECT_EQ(settings.readDword("HKLM\\Software\\X", "Bad"), std::nullopt);
    EXPECT_EQ(settings.readDword("HKLM\\Software\\X", "Big"), std::nullopt);
    EXPECT_EQ(settings.readDword("HKLM\\Software\\X", "Good"), 4294967295u);
}

TEST(Settings, ReadsAgainWhenTheFileChanges)
{
    TempFolder folder;
    auto path = folder.path() / "settings.ini";
    Settings settings(path);
    EXPECT_EQ(settings.readString("HKLM\\K", "V", "default"), "default");
    folder.write("settings.ini", "[HKLM\\K]\nV=one\n");
    EXPECT_EQ(settings.readString("HKLM\\K", "V", "default"), "one");
    folder.write("settings.ini", "[HKLM\\K]\nV=two\n");  // same size, new file
    EXPECT_EQ(settings.readString("HKLM\\K", "V", "default"), "two");
    std::filesystem::remove(path);
    EXPECT_EQ(settings.readString("HKLM\\K", "V", "default"), "default");
}

TEST(Settings, ManyThreadsReadWhileTheFileIsReplaced)
{
    TempFolder folder;
    auto path = folder.write("settings.ini", "[HKLM\\K]\nV=dword:1\n");
    Settings settings(path);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                // Every read sees one whole version of the file, never a missing value.
                uint32_t v = settings.readDword("HKLM\\K", "V", 0);
                if (v < 1 || v > 200)
                    ++bad;
                ++reads;
            }
        });
    for (int version = 2; version <= 200; ++version)
        folder.write("settings.ini", "[HKLM\\K]\nV=dword:" + std::to_string(version) + "\n");
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(settings.readDword("HKLM\\K", "V", 0), 200u);
}

TEST(Settings, TheProcessFileComesFromTheEnvironment)
{
    TempFolder folder;
    auto file = folder.write("mine.ini", "[HKLM\\K]\nV=from env\n");
    ::setenv("PORTALIX_SETTINGS", file.c_str(), 1);
    EXPECT_EQ(Settings::instance().file(), file);
    EXPECT_EQ(Settings::instance().readString("HKLM\\K", "V", ""), "from env");

    ::setenv("PORTALIX_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(platform::win::installDirectory(), folder.path());
}

}  // namespace
