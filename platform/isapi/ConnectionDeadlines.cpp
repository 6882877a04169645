// ConnectionDeadlines: the watcher of the header and body timeouts.
#include "platform/isapi/ConnectionDeadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace platform::isapi {

void ConnectionDeadlines::start()
{
    m_thread = std::thread([this] { watch(); });
}

void ConnectionDeadlines::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ConnectionDeadlines::waiting(MHD_Connection* connection, int fd)
{
    std::lock_guard lock(m_mutex);
    auto it = fd >= 0 ? m_connections.try_emplace(connection).first : m_connections.find(connection);
    if (it == m_connections.end() || it->second.phase == Phase::body)
        return;
    if (fd >= 0)
        it->second.fd = fd;
    it->second.since = std::chrono::steady_clock::now();
    it->second.phase = Phase::headers;
}

void ConnectionDeadlines::headersDone(MHD_Connection* connection, bool body)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_connections.find(connection); it != m_connections.end()) {
        it->second.phase = body ? Phase::body : Phase::answering;
        it->second.since = std::chrono::steady_clock::now();
    }
}

void ConnectionDeadlines::closed(MHD_Connection* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

void ConnectionDeadlines::watch()
{
    auto step = std::min({std::chrono::milliseconds(m_headerTimeout) / 4, std::chrono::milliseconds(m_bodyTimeout) / 4,
                          std::chrono::milliseconds(500)});
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, step);
        auto now = std::chrono::steady_clock::now();
        for (auto& [connection, entry] : m_connections) {
            auto timeout = entry.phase == Phase::headers ? m_headerTimeout : m_bodyTimeout;
            if (entry.phase != Phase::answering && entry.fd >= 0 && now - entry.since > timeout) {
                // The server library's thread sees the end of the stream and closes the
                // connection itself.
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.phase = Phase::answering;
            }
        }
    }
}

}  // namespace platform::isapi
