// Set once under the bridge lock, read without it: readers look at the flag first, and
// the string never changes after the flag is raised.
#include "backend/javelle/ConnectionString.h"

#include <atomic>
#include <mutex>

#include "backend/javelle/BridgeLock.h"

namespace javelle {

namespace {
std::string g_connectionString;
std::atomic<bool> g_connectionStringSet{false};
const std::string g_empty;
}  // namespace

void SetConnectionString(std::string_view text)
{
    if (g_connectionStringSet.load(std::memory_order_acquire) || text.empty())
        return;
    std::lock_guard lock(BridgeLock());
    if (g_connectionStringSet.load(std::memory_order_relaxed))
        return;
    g_connectionString = text;
    g_connectionStringSet.store(true, std::memory_order_release);
}

const std::string& BridgeConnectionString()
{
    return g_connectionStringSet.load(std::memory_order_acquire) ? g_connectionString : g_empty;
}

}  // namespace javelle
