// FilterConfig: the filter's settings, read once when the library is loaded.
//
// Registry values under the key `keyPath` below, from the settings file. A value that is
// missing, empty or longer than its field takes its built-in default. The login page, configuration folder and
// access-denied page are kept as full, lower-cased paths below the filter path.
// Read-only after loading, so the request threads read it without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::win {
class Settings;
}

namespace gatewick {

struct FilterConfig {
    static constexpr const char* keyPath =
        "HKEY_LOCAL_MACHINE\\Software\\Zendrel Global\\Nexaris\\Portalix\\Authorization Filter";

    uint32_t logging = 0;                             // Logging: nonzero writes information lines
    std::string filterPath = "/portalix";             // FilterPath, lower-cased
    std::string cookieName = "TRAXISID";              // CookieName
    std::string loginPage = "/portalix/formslogin.asp";                 // LoginPage, full path
    std::string configDir = "/portalix/config";                         // ConfigDir, full path
    std::string accessDenied = "/portalix/privilegedcontent.asp";       // AccessDenied, full path
    std::string anonymousAccount = "QxUnknown";       // AA: account of requests without a user
    std::string anonymousPassword = "vyq";            // AP: its password

    static FilterConfig read(platform::win::Settings& settings);

    bool loggingOn() const { return logging != 0; }
    // The start-up line written when the filter is loaded.
    std::string startupLine(long processId) const;
};

}  // namespace gatewick
