// Per-thread reuse of physical connections.
#include "platform/ado/ConnectionPool.h"

#include <unordered_map>
#include <vector>

namespace platform::ado {

namespace {
constexpr size_t maxIdlePerString = 4;

std::unordered_map<std::string, std::vector<std::shared_ptr<ProviderConnection>>>& idle()
{
    thread_local std::unordered_map<std::string, std::vector<std::shared_ptr<ProviderConnection>>> pool;
    return pool;
}
}  // namespace

std::shared_ptr<ProviderConnection> ConnectionPool::take(const std::string& connectionString)
{
    auto& pool = idle();
    auto it = pool.find(connectionString);
    if (it == pool.end())
        return nullptr;
    // One the server dropped while it lay here is closed and the next one tried.
    while (!it->second.empty()) {
        auto c = std::move(it->second.back());
        it->second.pop_back();
        if (c->alive())
            return c;
    }
    return nullptr;
}

void ConnectionPool::give(const std::string& connectionString, std::shared_ptr<ProviderConnection> connection)
{
    if (!connection || connection.use_count() != 1)
        return;
    try {
        if (!connection->resetForReuse())
            return;
    } catch (...) {
        return;  // a connection that cannot be reset is simply closed
    }
    auto& list = idle()[connectionString];
    if (list.size() < maxIdlePerString)
        list.push_back(std::move(connection));
}

void ConnectionPool::clear() { idle().clear(); }

}  // namespace platform::ado
