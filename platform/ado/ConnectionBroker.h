// The connection broker hook: the one place where Connection::Open asks "is there an
// enlisted physical connection for this connection string?". The transaction context
// installs a broker; inside a transaction it opens the physical connection on the first
// request (openProviderConnection), begins the transaction on it and hands the same
// connection to every later Open of the same string until the transaction ends. A
// Connection that got its physical connection from the broker neither commits, rolls
// back nor reuses it on Close: the broker owns its end.
#pragma once

#include <functional>
#include <memory>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Provider.h"

namespace platform::ado {

// Returns the enlisted connection, or null to let Open proceed as usual.
using ConnectionBroker =
    std::function<std::shared_ptr<ProviderConnection>(const ConnectionString& cs, int32_t connectionTimeout)>;

// Installs the process-wide broker (an empty function removes it); returns the previous one.
ConnectionBroker setConnectionBroker(ConnectionBroker broker);

// What Connection::Open calls: the broker's answer, or null when there is no broker.
std::shared_ptr<ProviderConnection> enlistedConnection(const ConnectionString& cs, int32_t connectionTimeout);

}  // namespace platform::ado
