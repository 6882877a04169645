// Gatewick: the library's entry points. The web server calls GetFilterVersion and
// HttpFilterProc; the class registry creates Gatewick.Connector and Gatewick.User, but
// only in a process whose server has activated the filter, so that the user table the
// login pages fill is the one the filter reads.
#include "filter/Gatewick.h"

#include <exception>

#include "filter/Connector.h"
#include "filter/FilterConfig.h"
#include "filter/FilterLog.h"
#include "filter/User.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/win/Settings.h"

namespace gatewick {

namespace {

FilterConfig readSettings()
{
    try {
        return FilterConfig::read(platform::win::Settings::instance());
    } catch (const std::exception& e) {
        // The library is being loaded: nothing may escape, so the filter starts with
        // its defaults and says why.
        LogError("Cannot read the filter settings, using the defaults: %s", e.what());
        return FilterConfig{};
    }
}

// Built when the library is loaded: settings read, start-up line written.
AuthorizationFilter filterOfProcess(readSettings());

template <class T>
platform::ObjectPtr createGuarded()
{
    if (!filterOfProcess.allowClassObject())
        throw platform::Error(CLASS_E_CLASSNOTAVAILABLE, "Gatewick", "ClassFactory cannot supply requested class");
    return platform::makeObject<T>();
}

platform::ClassInfo classInfo(const char* progId, const char* clsid, platform::ObjectPtr (*factory)())
{
    return platform::ClassInfo{progId, clsid, platform::TransactionAttribute::None, platform::ThreadingModel::Free,
                               factory};
}

constexpr const char* connectorClsid = "{8ACB7911-1922-11D5-A71F-00104BE17B9D}";
constexpr const char* userClsid = "{EF90B4B4-5A43-11D5-A797-00104BE17B9D}";

const platform::ClassRegistration registrations[] = {
    platform::ClassRegistration(classInfo("Gatewick.Connector.1", connectorClsid, &createGuarded<Connector>)),
    platform::ClassRegistration(classInfo("Gatewick.Connector", connectorClsid, &createGuarded<Connector>)),
    platform::ClassRegistration(classInfo("Gatewick.User.1", userClsid, &createGuarded<User>)),
    platform::ClassRegistration(classInfo("Gatewick.User", userClsid, &createGuarded<User>)),
};

}  // namespace

AuthorizationFilter& theFilter() { return filterOfProcess; }

}  // namespace gatewick

extern "C" __attribute__((visibility("default"))) bool GetFilterVersion(platform::isapi::FilterVersion* version)
{
    return gatewick::theFilter().GetFilterVersion(version);
}

extern "C" __attribute__((visibility("default"))) uint32_t HttpFilterProc(platform::isapi::FilterContext* context,
                                                                          uint32_t notificationType,
                                                                          void* notification)
{
    try {
        return gatewick::theFilter().HttpFilterProc(context, notificationType, notification);
    } catch (const std::exception&) {
        // Nothing may unwind into the server; the request fails instead.
        context->setLastError(platform::isapi::ERROR_NOT_ENOUGH_MEMORY);
        return platform::isapi::SF_STATUS_REQ_ERROR;
    }
}
