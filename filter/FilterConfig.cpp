// FilterConfig: reading the filter's registry values with their defaults.
#include "filter/FilterConfig.h"

#include "platform/isapi/HttpText.h"
#include "platform/win/Settings.h"

namespace gatewick {

namespace {

// A text value as a field of `width` bytes holds it: at most width - 1 bytes, not empty.
std::string textValue(platform::win::Settings& settings, const char* name, size_t width, const char* fallback)
{
    // A value is used only when present, not empty, shorter than its field and not starting with a
    // NUL byte. With width 64, a 63-byte value is kept and a 64-byte one takes the fallback.
    auto value = settings.readString(FilterConfig::keyPath, name);
    if (!value || value->empty() || value->size() > width - 1 || value->front() == '\0')
        return fallback;
    return *value;
}

std::string fullPath(const std::string& filterPath, const std::string& value)
{
    // The parts are joined with a slash, and the whole path is lower-cased. For example,
    // "/portalix" and "FormsLogin.asp" give "/portalix/formslogin.asp"; anything past 255 bytes is
    // cut off.
    std::string path = platform::isapi::asciiLower(filterPath + "/" + value);
    if (path.size() > 255)
        path.resize(255);
    return path;
}

}  // namespace

FilterConfig FilterConfig::read(platform::win::Settings& settings)
{
    FilterConfig config;
    config.cookieName = textValue(settings, "CookieName", 64, "TRAXISID");
    config.anonymousAccount = textValue(settings, "AA", 64, "QxUnknown");
    config.anonymousPassword = textValue(settings, "AP", 64, "vyq");
    // A missing Logging value reads as 0, which leaves information lines off.
    config.logging = settings.readDword(keyPath, "Logging").value_or(0);
    // The filter path must be read before the three paths below, because they are built on it. It
    // is lower-cased, so the fallback "/Portalix" is stored as "/portalix".
    config.filterPath = platform::isapi::asciiLower(textValue(settings, "FilterPath", 256, "/Portalix"));
    config.loginPage = fullPath(config.filterPath, textValue(settings, "LoginPage", 256, "formslogin.asp"));
    config.configDir = fullPath(config.filterPath, textValue(settings, "ConfigDir", 256, "config"));
    config.accessDenied = fullPath(config.filterPath, textValue(settings, "AccessDenied", 256, "privilegedcontent.asp"));
    return config;
}

std::string FilterConfig::startupLine(long processId) const
{
    return "Starting filter with configuration:[process id=" + std::to_string(processId) + ",cookie=" + cookieName +
           ",path=" + filterPath + ",login=" + loginPage + ",config=" + configDir +
           ", logging=" + (logging == 1 ? "true" : "false") + "]";
}

}  // namespace gatewick
