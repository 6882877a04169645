// The registry of providers.
#include "platform/ado/Provider.h"

#include <mutex>
#include <strings.h>

#include "platform/ado/Raise.h"

namespace platform::ado {

namespace {
// One process-wide list of provider names and factories, guarded by its mutex; registry builds it
// on first use.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::string, ProviderFactory>> providers;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// providerNames takes the lock itself, so this must never be called while the mutex is held.
std::string supportedList()
{
    std::string list;
    for (const auto& name : providerNames())
        list += (list.empty() ? "" : ", ") + name;
    return list;
}
}  // namespace

// A name already present, in any letter case, has its factory replaced in place; otherwise the
// name goes to the end.
void registerProvider(const std::string& name, ProviderFactory factory)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [n, f] : r.providers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            f = std::move(factory);
            return;
        }
    r.providers.emplace_back(name, std::move(factory));
}

std::vector<std::string> providerNames()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& p : r.providers)
        names.push_back(p.first);
    return names;
}

std::shared_ptr<ProviderConnection> openProviderConnection(const ConnectionString& cs, int32_t connectionTimeout)
{
    std::string name = cs.provider();
    ProviderFactory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [n, f] : r.providers)
            if (strcasecmp(n.c_str(), name.c_str()) == 0)
                factory = f;
    }
    if (!factory) {
        // An empty provider name gets its own message; both messages list the registered
        // providers.
        std::string what = name.empty() ? "The connection string names no provider"
                                        : "Provider '" + name + "' is not supported";
        raise(hr::ProviderNotFound, "ADODB.Connection",
              what + "; supported providers: " + supportedList() + " (e.g. 'Provider=SQLite;Data Source=PATH').");
    }
    return factory(cs, connectionTimeout);
}

}  // namespace platform::ado
