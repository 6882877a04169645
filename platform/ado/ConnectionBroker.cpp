// The process-wide connection broker hook.
#include "platform/ado/ConnectionBroker.h"

#include <mutex>

namespace platform::ado {

namespace {
std::mutex g_mutex;
std::shared_ptr<const ConnectionBroker> g_broker;
}  // namespace

ConnectionBroker setConnectionBroker(ConnectionBroker broker)
{
    std::lock_guard lock(g_mutex);
    auto previous = g_broker;
    g_broker = broker ? std::make_shared<const ConnectionBroker>(std::move(broker)) : nullptr;
    return previous ? *previous : ConnectionBroker();
}

std::shared_ptr<ProviderConnection> enlistedConnection(const ConnectionString& cs, int32_t connectionTimeout)
{
    std::shared_ptr<const ConnectionBroker> broker;
    {
        std::lock_guard lock(g_mutex);
        broker = g_broker;
    }
    return broker ? (*broker)(cs, connectionTimeout) : nullptr;
}

}  // namespace platform::ado
