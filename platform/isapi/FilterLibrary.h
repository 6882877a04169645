// FilterLibrary: a filter shared library loaded into the server process.
//
// Loading calls the library's GetFilterVersion once; the flags it reports decide which
// notifications the server sends. The library stays loaded for the life of the process,
// as objects it created (its automation classes) may outlive the server that loaded it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/isapi/Filter.h"
#include "platform/isapi/FilterContext.h"

namespace platform::isapi {

class FilterLibrary {
public:
    // Raises a platform::Error when the library cannot be loaded, lacks an entry point,
    // or its GetFilterVersion answers false.
    explicit FilterLibrary(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return m_file; }
    uint32_t flags() const { return m_version.flags; }
    std::string description() const { return m_version.filterDesc; }

    // Whether the filter asked for this notification on this kind of port.
    bool wants(uint32_t notificationType, bool securePort) const;
    uint32_t notify(FilterContext& context, uint32_t notificationType, void* notification) const;

private:
    std::filesystem::path m_file;
    GetFilterVersionProc m_getFilterVersion = nullptr;
    HttpFilterProcProc m_httpFilterProc = nullptr;
    FilterVersion m_version;
};

}  // namespace platform::isapi
