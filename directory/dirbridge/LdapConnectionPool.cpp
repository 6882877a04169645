// The LDAP connection pool and the process pool's functions.
#include "directory/dirbridge/LdapConnectionPool.h"

#include <strings.h>

#include <atomic>
#include <new>

#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapException.h"

namespace dirbridge {

namespace {

// The pool's own codes.
[[noreturn]] void raiseCode(int32_t code) { throw LDAPException{code, std::nullopt}; }

// The result code of a call on a connection to host and port.
[[noreturn]] void raiseResult(int32_t code, const std::string& host, int32_t port)
{
    throw LDAPException{code, LdapServer{host, port}};
}

bool sameHost(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::mutex& processPoolMutex()
{
    static std::mutex m;
    return m;
}

// Every pool the process made, so abandoned pools live on as their connections do.
std::vector<std::unique_ptr<LdapConnectionPool>>& allPools()
{
    static std::vector<std::unique_ptr<LdapConnectionPool>> pools;
    return pools;
}

std::atomic<LdapConnectionPool*> g_processPool{nullptr};

void createPoolLocked(int32_t minimum, int32_t maximum)
{
    LdapConnectionPool* pool = nullptr;
    try {
        allPools().push_back(std::make_unique<LdapConnectionPool>());
        pool = allPools().back().get();
    } catch (const std::bad_alloc&) {
        raiseCode(pool_code::OutOfMemory);
    }
    g_processPool.store(pool);
    pool->SetLimits(minimum, maximum);
}

// A connection to host and port bound anonymously, or null when none can be opened;
// a refused protocol version or bind raises its code.
std::unique_ptr<LdapSession> openConnection(const std::string& host, int32_t port)
{
    auto handle = CurrentLdapClient()->Open(host, port);
    if (!handle)
        return nullptr;
    if (int rc = handle->SetProtocolVersion3(); rc != 0)
        raiseResult(rc, host, port);
    if (int rc = handle->SimpleBind("", ""); rc != 0)
        raiseResult(rc, host, port);
    return handle;
}

}  // namespace

void LdapConnectionPool::SetLimits(int32_t minimum, int32_t maximum)
{
    std::lock_guard lock(m_lock);
    m_minConnections = minimum < 1 ? 10 : minimum;
    m_maxConnections = maximum < 1 ? 50 : maximum;
}

LdapSession* LdapConnectionPool::Acquire(const std::optional<std::string>& host, int32_t port)
{
    if (!host)
        raiseCode(pool_code::InvalidPointer);
    std::unique_lock lock(m_lock);
    int32_t serverPort = ServerPort(port);
    for (auto& entry : m_connections) {
        if (entry->state == ConnectionState::InUse || entry->port != serverPort || !sameHost(entry->host, *host))
            continue;
        int timeLimit = 0;
        if (int rc = entry->handle->GetTimeLimit(timeLimit); rc != 0)
            raiseResult(rc, entry->host, entry->port);
        if (timeLimit <= 0 && entry->handle->SimpleBind("", "") != 0) {
            // The server may have dropped the connection while it waited here (an idle
            // timeout, a restart): a new one takes its place. When none can be made the
            // server is really unreachable; the entry keeps its old connection, which the
            // next caller finds dead again, and is never handed out as it is.
            auto fresh = openConnection(entry->host, entry->port);
            if (!fresh)
                return nullptr;
            entry->handle = std::move(fresh);
        }
        entry->state = ConnectionState::InUse;
        return entry->handle.get();
    }
    if (static_cast<int64_t>(m_connections.size()) >= m_maxConnections)
        raiseCode(pool_code::PoolFull);
    auto entry = std::make_unique<LdapConnection>();
    entry->state = ConnectionState::New;
    entry->host = *host;
    entry->port = serverPort;
    entry->handle = openConnection(*host, serverPort);
    if (!entry->handle)
        return nullptr;
    entry->state = ConnectionState::InUse;
    m_connections.push_back(std::move(entry));
    return m_connections.back()->handle.get();
}

void LdapConnectionPool::Release(LdapSession* handle)
{
    std::lock_guard lock(m_lock);
    for (auto& entry : m_connections) {
        if (entry->handle.get() != handle)
            continue;
        if (int rc = entry->handle->SimpleBind("", ""); rc != 0) {
            // A connection that cannot even bind anonymously is broken (the server went
            // away, or an operation timed out with its answer still pending). Left in
            // use it would shrink the pool for good; a fresh connection takes its place.
            if (auto fresh = CurrentLdapClient()->Open(entry->host, entry->port);
                fresh && fresh->SetProtocolVersion3() == 0) {
                entry->handle = std::move(fresh);
                entry->state = ConnectionState::Free;
            }
            raiseResult(rc, entry->host, entry->port);
        }
        entry->state = ConnectionState::Free;
        return;
    }
}

int32_t LdapConnectionPool::minConnections() const
{
    std::lock_guard lock(m_lock);
    return m_minConnections;
}

int32_t LdapConnectionPool::maxConnections() const
{
    std::lock_guard lock(m_lock);
    return m_maxConnections;
}

size_t LdapConnectionPool::size() const
{
    std::lock_guard lock(m_lock);
    return m_connections.size();
}

size_t LdapConnectionPool::inUse() const
{
    std::lock_guard lock(m_lock);
    size_t n = 0;
    for (const auto& entry : m_connections)
        n += entry->state == ConnectionState::InUse;
    return n;
}

void CreatePool(int32_t minimum, int32_t maximum)
{
    std::lock_guard lock(processPoolMutex());
    createPoolLocked(minimum, maximum);
}

LdapConnectionPool* CurrentPool() { return g_processPool.load(); }

LdapSession* GetConnection(const std::optional<std::string>& host, int32_t port,
                           const std::optional<std::string>& user, const std::optional<std::string>& password)
{
    if (!user)
        raiseCode(pool_code::InvalidPointer);
    LdapConnectionPool* pool = nullptr;
    {
        std::lock_guard lock(processPoolMutex());
        if (!g_processPool.load())
            createPoolLocked(10, 50);
        pool = g_processPool.load();
    }
    LdapSession* handle = pool->Acquire(host, port);
    if (!handle)
        raiseResult(91, *host, ServerPort(port));  // LDAP_CONNECT_ERROR
    if (int rc = handle->SimpleBind(*user, password.value_or(std::string())); rc != 0) {
        try {
            pool->Release(handle);
        } catch (const LDAPException&) {
            // The refused bind is what the caller needs to hear about.
        }
        raiseResult(rc, *host, ServerPort(port));
    }
    return handle;
}

void ReleaseConnection(LdapSession* handle)
{
    if (!handle)
        raiseCode(pool_code::InvalidPointer);
    if (LdapConnectionPool* pool = g_processPool.load())
        pool->Release(handle);
}

PooledConnection::~PooledConnection()
{
    if (!m_handle)
        return;
    try {
        ReleaseConnection(m_handle);
    } catch (const LDAPException&) {
        // The operation's outcome stands; the pool has already replaced a broken connection.
    }
}

LdapSession& PooledConnection::open(const std::optional<std::string>& host, int32_t port,
                                    const std::optional<std::string>& user, const std::optional<std::string>& password)
{
    m_handle = GetConnection(host, port, user, password);
    return *m_handle;
}

}  // namespace dirbridge
