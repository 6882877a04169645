// Configuration: the server component's configuration stores, kept as INI files in
// $PORTALIX_HOME/config: "<name>.ini" for LoadStore (QxServer.ini holds the section
// CONNECTIONS), site.ini for the site store (COMMONPARAMETERS, MEMBERSHIP, MODULES) and
// server.ini for the server store (CONNECTIONSTRINGS by module name, MODULES).
//
// A new installation has no files: the catalog and common connection strings then name
// the embedded SQLite databases under $PORTALIX_HOME/var.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/traxis/IniStore.h"
#include "platform/automation/Object.h"

namespace traxis {

class Configuration : public platform::Object {
public:
    std::string className() const override { return "Configuration"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The last loaded store answers GetValue; the flag (reload) is accepted and unused,
    // since every load reads the file.
    void LoadStore(std::string_view storeName, bool flag = false);
    void LoadSiteStore(bool flag = false);
    void LoadServerStore(bool flag = false);
    // The item's value, "" when unset or when no store is loaded.
    std::string GetValue(std::string_view section, std::string_view item) const;
    // Whether the site or server store lists the module under MODULES with a true value.
    bool HasModule(std::string_view moduleName) const;
    // The installation folder without a closing separator.
    std::string GetInstallDir() const;
    std::string GetConnectionString(std::string_view moduleName) const;

private:
    IniStore m_store;
    std::string m_storeName;
};

// The embedded default connection string of a database file under $PORTALIX_HOME/var.
std::string embeddedConnectionString(std::string_view databaseName);

}  // namespace traxis
