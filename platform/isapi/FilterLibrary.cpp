// FilterLibrary: dlopen of a filter and its two entry points.
#include "platform/isapi/FilterLibrary.h"

#include <dlfcn.h>

#include "platform/automation/Error.h"

namespace platform::isapi {

namespace {
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what)
{
    throw Error(err::E_FAIL, "FilterLibrary", "filter " + file.string() + ": " + what);
}
}  // namespace

FilterLibrary::FilterLibrary(const std::filesystem::path& file) : m_file(file)
{
    // Never closed: the filter may have handed out objects whose code lives in it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        fail(file, dlerror());
    m_getFilterVersion = reinterpret_cast<GetFilterVersionProc>(dlsym(handle, "GetFilterVersion"));
    m_httpFilterProc = reinterpret_cast<HttpFilterProcProc>(dlsym(handle, "HttpFilterProc"));
    if (!m_getFilterVersion || !m_httpFilterProc)
        fail(file, "GetFilterVersion or HttpFilterProc is not exported");
    m_version.serverFilterVersion = HTTP_FILTER_REVISION;
    if (!m_getFilterVersion(&m_version))
        fail(file, "GetFilterVersion refused to start");
    m_version.filterDesc[SF_MAX_FILTER_DESC_LEN - 1] = '\0';
}

bool FilterLibrary::wants(uint32_t notificationType, bool securePort) const
{
    uint32_t port = securePort ? SF_NOTIFY_SECURE_PORT : SF_NOTIFY_NONSECURE_PORT;
    return (m_version.flags & notificationType) && (m_version.flags & port);
}

uint32_t FilterLibrary::notify(FilterContext& context, uint32_t notificationType, void* notification) const
{
    return m_httpFilterProc(&context, notificationType, notification);
}

}  // namespace platform::isapi
