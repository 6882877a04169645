// LdapConnectionPool: the process-wide pool of open LDAP connections that the entry and
// search objects borrow. A borrowed connection is bound as the caller's user for one
// operation and given back, after which the pool binds it anonymously and keeps it open
// for the next caller with the same host and port. Taking a free connection binds it
// anonymously again, which shows whether the server still holds it; one the server has
// dropped (an idle timeout, a restart) is replaced there by a new connection. Entries
// are never removed; the pool hands out at most maxConnections connections at a time
// across all hosts.
//
// The process pool is created on the first GetConnection with the limits 10 and 50, or
// by CreatePool, which always replaces it. A replaced pool is abandoned, not destroyed:
// its connections stay open, and a handle given back to the new pool that belongs to
// the old one is ignored. Failures are LDAPException codes: the pool's own 82, 83 and 84,
// or the result code of the library call, which names the server and port it concerns.
// One lock guards each pool; no other lock is taken under it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "directory/dirbridge/LdapClient.h"

namespace dirbridge {

enum class ConnectionState : int32_t { InUse = 0, Free = 1, New = 2 };

struct LdapConnection {
    std::unique_ptr<LdapSession> handle;
    ConnectionState state = ConnectionState::New;
    std::string host;  // as first asked for
    int32_t port = 0;
};

class LdapConnectionPool {
public:
    LdapConnectionPool() = default;
    LdapConnectionPool(const LdapConnectionPool&) = delete;
    LdapConnectionPool& operator=(const LdapConnectionPool&) = delete;

    // Limits below 1 fall back to 10 and 50.
    void SetLimits(int32_t minimum, int32_t maximum);
    // A connection to host and port bound anonymously, or null when none can be opened;
    // a free connection that fails its bind is replaced first. Raises 82, 83, or the code
    // of the failing library call (of the new connection, when one replaces a dead one).
    LdapSession* Acquire(const std::optional<std::string>& host, int32_t port);
    // Binds the connection anonymously and frees it; a handle of no entry is ignored.
    void Release(LdapSession* handle);

    int32_t minConnections() const;
    int32_t maxConnections() const;
    size_t size() const;
    size_t inUse() const;

private:
    mutable std::mutex m_lock;
    int32_t m_minConnections = 10;
    int32_t m_maxConnections = 50;
    std::vector<std::unique_ptr<LdapConnection>> m_connections;
};

// Makes a new pool the process pool; raises 84 when it cannot be allocated.
void CreatePool(int32_t minimum, int32_t maximum);
// A connection bound as the user; raises 82 without a user name, 91 when no connection
// can be opened, and the bind's result code when the user bind is refused.
LdapSession* GetConnection(const std::optional<std::string>& host, int32_t port,
                           const std::optional<std::string>& user, const std::optional<std::string>& password);
// Raises 82 without a handle.
void ReleaseConnection(LdapSession* handle);
// The process pool (null before the first one), for inspection.
LdapConnectionPool* CurrentPool();

// Gives a pooled connection back when the operation ends, whatever the outcome.
class PooledConnection {
public:
    PooledConnection() = default;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    LdapSession& open(const std::optional<std::string>& host, int32_t port, const std::optional<std::string>& user,
                      const std::optional<std::string>& password);

private:
    LdapSession* m_handle = nullptr;
};

}  // namespace dirbridge
