// Until platform/win is built in this tree: the event log goes straight to syslog and
// settings read as their defaults. Dropped as soon as the platform_win target exists.
#include <syslog.h>

#include <string>

#include "platform/win/EventLog.h"
#include "platform/win/Settings.h"

namespace platform::win {

void ReportEvent(std::string_view source, EventType, std::string_view message)
{
    std::string ident(source);
    std::string text(message);
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s", text.c_str());
    closelog();
}

Settings::Settings(std::filesystem::path file) : m_file(std::move(file)) {}

Settings& Settings::instance()
{
    static Settings settings{std::filesystem::path()};
    return settings;
}

uint32_t Settings::readDword(std::string_view, std::string_view, uint32_t fallback) { return fallback; }

}  // namespace platform::win
