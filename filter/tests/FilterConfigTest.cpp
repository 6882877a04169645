// FilterConfig: settings from the settings file with their defaults.
#include "filter/FilterConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/Settings.h"

using gatewick::FilterConfig;

namespace {

// Writes the given lines under the filter's settings section in a new temporary file, reads a
// FilterConfig from it and deletes the file, so each test sees only its own values.
FilterConfig configFrom(const std::string& values)
{
    char pattern[] = "/tmp/gatewick-settings-XXXXXX";
    // mkstemp replaces the six X's in place, so pattern then holds the real file name; the
    // descriptor is closed at once because the file is written through ofstream instead.
    int fd = mkstemp(pattern);
    close(fd);
    {
        // The inner scope closes and flushes the stream before Settings opens the same path.
        std::ofstream out(pattern);
        out << "[HKEY_LOCAL_MACHINE\\Software\\Zendrel Global\\Nexaris\\Portalix\\Authorization Filter]\n" << values;
    }
    platform::win::Settings settings{std::filesystem::path(pattern)};
    auto config = FilterConfig::read(settings);
    // The file is removed only after read has returned the config.
    std::filesystem::remove(pattern);
    return config;
}

}  // namespace

TEST(FilterConfig, DefaultsWithoutAnySetting)
{
    // A settings path that does not exist leaves every field at its default.
    platform::win::Settings none{std::filesystem::path("/nonexistent/settings.ini")};
    auto c = FilterConfig::read(none);
    EXPECT_EQ(c.cookieName, "TRAXISID");
    EXPECT_EQ(c.anonymousAccount, "QxUnknown");
    EXPECT_EQ(c.anonymousPassword, "vyq");
    EXPECT_EQ(c.filterPath, "/portalix");
    EXPECT_EQ(c.loginPage, "/portalix/formslogin.asp");
    EXPECT_EQ(c.configDir, "/portalix/config");
    EXPECT_EQ(c.accessDenied, "/portalix/privilegedcontent.asp");
    EXPECT_FALSE(c.loggingOn());
    // The process id is passed in, so the expected line can be fixed text.
    EXPECT_EQ(c.startupLine(42),
              "Starting filter with configuration:[process id=42,cookie=TRAXISID,path=/portalix,"
              "login=/portalix/formslogin.asp,config=/portalix/config, logging=false]");
}

TEST(FilterConfig, ValuesFromTheSettingsFile)
{
    // Relative values are joined under the filter path and paths are lower-cased: /Shop/Portal
    // with LoginPage Login.ASP gives /shop/portal/login.asp.
    auto c = configFrom("FilterPath=/Shop/Portal\nLoginPage=Login.ASP\nConfigDir=Settings\n"
                        "AccessDenied=NoWay.asp\nCookieName=SID\nAA=guest\nAP=guest-pw\nLogging=dword:1\n");
    EXPECT_EQ(c.filterPath, "/shop/portal");
    EXPECT_EQ(c.loginPage, "/shop/portal/login.asp");
    EXPECT_EQ(c.configDir, "/shop/portal/settings");
    EXPECT_EQ(c.accessDenied, "/shop/portal/noway.asp");
    EXPECT_EQ(c.cookieName, "SID");  // not lower-cased
    EXPECT_EQ(c.anonymousAccount, "guest");
    EXPECT_EQ(c.anonymousPassword, "guest-pw");
    EXPECT_TRUE(c.loggingOn());
    EXPECT_NE(c.startupLine(1).find(", logging=true]"), std::string::npos);
}

TEST(FilterConfig, OversizedOrEmptyValuesTakeTheDefault)
{
    auto c = configFrom("CookieName=" + std::string(64, 'C') + "\nAA=\nAP=" + std::string(63, 'p') +
                        "\nLogging=dword:2\n");
    EXPECT_EQ(c.cookieName, "TRAXISID");              // 64 characters do not fit the field
    EXPECT_EQ(c.anonymousAccount, "QxUnknown");       // empty
    EXPECT_EQ(c.anonymousPassword, std::string(63, 'p'));  // 63 characters do
    EXPECT_TRUE(c.loggingOn());                       // any nonzero value turns logging on ...
    EXPECT_NE(c.startupLine(1).find(", logging=false]"), std::string::npos);  // ... but shows "true" for 1 only

    // A 251-character filter path leaves no room for the login page under it, so the joined path
    // reaches the 255-character cut.
    auto longPath = configFrom("FilterPath=/" + std::string(250, 'p') + "\n");
    EXPECT_EQ(longPath.loginPage.size(), 255u);  // full paths are cut to 255 characters
}
