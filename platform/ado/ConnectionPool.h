// ConnectionPool: per-thread reuse of physical connections outside transactions. The
// components open short-lived connections several times per call; a closed Connection
// leaves its physical connection here (after ending any open transaction) and the next
// Open of the same connection string on the same thread takes it back instead of
// opening the database file again. A server may end an idle session (a restart, an
// administrator): a connection found dead when taken is closed, never handed out.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Provider.h"

namespace platform::ado {

class ConnectionPool {
public:
    // A pooled connection for the text that is still alive, or null.
    static std::shared_ptr<ProviderConnection> take(const std::string& connectionString);
    // Keeps the connection for reuse when nothing else holds it and it can be reset.
    static void give(const std::string& connectionString, std::shared_ptr<ProviderConnection> connection);
    // Closes every pooled connection of this thread (tests that delete database files).
    static void clear();
};

}  // namespace platform::ado
