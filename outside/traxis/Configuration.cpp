/*
 * Loads one INI configuration store at a time from the installation's config folder and answers
 * GetValue from it. HasModule reads site.ini and server.ini afresh on each call.
 * GetConnectionString uses the loaded store only when it is the server store. When a connection
 * value is missing or blank, known module and connection names fall back to the embedded SQLite
 * databases. The dispatch table lets late-bound callers reach each method by name.
 */
#include "outside/traxis/Configuration.h"

#include "platform/automation/AsciiText.h"

#include <strings.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/win/Settings.h"

namespace traxis {

using namespace platform;

namespace {

std::filesystem::path configFolder() { return win::installDirectory() / "config"; }

// The comparison ignores case, so "Yes" and "TRUE" count as true, while "2" or "on" count as
// false.
bool isTrue(std::string_view v)
{
    return strcasecmp(std::string(v).c_str(), "1") == 0 || strcasecmp(std::string(v).c_str(), "yes") == 0 ||
           strcasecmp(std::string(v).c_str(), "true") == 0;
}


// The databases of the two connection names and of the modules that own them.
std::string defaultDatabase(std::string_view name)
{
    // Names are compared without case, so "pellion" and "PellionConnection" both map to "catalog".
    // Any other name gives "", which callers read as having no default.
    if (equalsNoCase(name, "PellionConnection_ConnectionString") || equalsNoCase(name, "Pellion") ||
        equalsNoCase(name, "PellionConnection"))
        return "catalog";
    if (equalsNoCase(name, "CorvbaseConnection_ConnectionString") || equalsNoCase(name, "Corvane") ||
        equalsNoCase(name, "Corvbase") || equalsNoCase(name, "CorvbaseConnection"))
        return "common";
    return {};
}

// The factory creates a new Configuration for every instance that is requested, so loaded stores
// are never shared between instances.
ClassRegistration configurationRegistration{ClassInfo{"Traxis.Configuration", "{D179650B-C3C0-42EC-A604-9D5A7C9964EA}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<Configuration>(); }}};

}  // namespace

std::string embeddedConnectionString(std::string_view databaseName)
{
    // For example, "catalog" gives "Provider=SQLite;Data Source=<install>/var/catalog.db".
    return "Provider=SQLite;Data Source=" + (win::installDirectory() / "var" / (std::string(databaseName) + ".db")).string();
}

void Configuration::LoadStore(std::string_view storeName, bool)
{
    // The name is set only after the load returns, so if reading the file raises an error, the
    // previous store and its name stay together.
    m_store = IniStore::load(configFolder() / (std::string(storeName) + ".ini"));
    m_storeName = storeName;
}

void Configuration::LoadSiteStore(bool)
{
    m_store = IniStore::load(configFolder() / "site.ini");
    m_storeName = "site";
}

void Configuration::LoadServerStore(bool)
{
    m_store = IniStore::load(configFolder() / "server.ini");
    m_storeName = "server";
}

std::string Configuration::GetValue(std::string_view section, std::string_view item) const
{
    // A blank value is treated like a missing one, so an empty entry still reaches the default
    // below.
    if (auto v = m_store.value(section, item); v && !v->empty())
        return *v;
    // The default applies only after LoadStore("QxServer"), in any case, and only in section
    // CONNECTIONS. For example, a blank "Pellion" item there gives
    // embeddedConnectionString("catalog").
    if (equalsNoCase(m_storeName, "QxServer") && equalsNoCase(section, "CONNECTIONS")) {
        if (auto db = defaultDatabase(item); !db.empty())
            return embeddedConnectionString(db);
    }
    return {};
}

bool Configuration::HasModule(std::string_view moduleName) const
{
    // Both files are read on every call, regardless of the loaded store. A false or missing value
    // in site.ini does not stop a true value in server.ini from counting.
    for (const char* file : {"site.ini", "server.ini"}) {
        auto store = IniStore::load(configFolder() / file);
        if (auto v = store.value("MODULES", moduleName); v && isTrue(*v))
            return true;
    }
    return false;
}

std::string Configuration::GetInstallDir() const
{
    std::string dir = win::installDirectory().string();
    // For example, "/opt/app/" becomes "/opt/app". A lone "/" is kept as it is.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string Configuration::GetConnectionString(std::string_view moduleName) const
{
    // The loaded store is reused only when its name is exactly "server", as LoadServerStore sets
    // it. In every other case server.ini is read again.
    auto store = m_storeName == "server" ? m_store : IniStore::load(configFolder() / "server.ini");
    if (auto v = store.value("CONNECTIONSTRINGS", moduleName); v && !v->empty())
        return *v;
    // Unlike GetValue, this fallback does not depend on which store is loaded.
    if (auto db = defaultDatabase(moduleName); !db.empty())
        return embeddedConnectionString(db);
    return {};
}

const DispatchTable& Configuration::dispatchTable() const
{
    using E = DispatchTable::Entry<Configuration>;
    // A flag counts as true only when it is present, boolean and true. A missing or non-boolean
    // argument reads as false and raises no error.
    auto flag = [](Args& a, size_t i) { return !a.isMissing(i) && a[i].type() == vbBoolean && a[i].asBool(); };
    // The table is built once and shared by every Configuration instance. Each entry gives the
    // number of arguments the member declares.
    static const DispatchTable t = DispatchTable::of<Configuration>({
        E{"GetValue", InvokeKind::Method, 2,
          [](Configuration& c, Args& a) { return Variant(c.GetValue(a.required(0).asString(), a.required(1).asString())); }},
        E{"HasModule", InvokeKind::Method, 1,
          [](Configuration& c, Args& a) { return Variant(c.HasModule(a.required(0).asString())); }},
        E{"GetInstallDir", InvokeKind::Method, 0, [](Configuration& c, Args&) { return Variant(c.GetInstallDir()); }},
        E{"LoadSiteStore", InvokeKind::Method, 1,
          [=](Configuration& c, Args& a) {
              c.LoadSiteStore(flag(a, 0));
              return Variant();
          }},
        E{"LoadStore", InvokeKind::Method, 2,
          [=](Configuration& c, Args& a) {
              c.LoadStore(a.required(0).asString(), flag(a, 1));
              return Variant();
          }},
        E{"LoadServerStore", InvokeKind::Method, 1,
          [=](Configuration& c, Args& a) {
              c.LoadServerStore(flag(a, 0));
              return Variant();
          }},
        E{"GetConnectionString", InvokeKind::Method, 1,
          [](Configuration& c, Args& a) { return Variant(c.GetConnectionString(a.required(0).asString())); }},
    });
    return t;
}

}  // namespace traxis
