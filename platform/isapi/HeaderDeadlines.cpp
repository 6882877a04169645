// HeaderDeadlines: the watcher of the header timeout.
#include "platform/isapi/HeaderDeadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace platform::isapi {

void HeaderDeadlines::start()
{
    m_thread = std::thread([this] { watch(); });
}

void HeaderDeadlines::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HeaderDeadlines::waiting(MHD_Connection* connection, int fd)
{
    std::lock_guard lock(m_mutex);
    auto it = fd >= 0 ? m_connections.try_emplace(connection).first : m_connections.find(connection);
    if (it == m_connections.end())
        return;
    if (fd >= 0)
        it->second.fd = fd;
    it->second.since = std::chrono::steady_clock::now();
    it->second.waiting = true;
}

void HeaderDeadlines::headersDone(MHD_Connection* connection)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_connections.find(connection); it != m_connections.end())
        it->second.waiting = false;
}

void HeaderDeadlines::closed(MHD_Connection* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

void HeaderDeadlines::watch()
{
    auto step = std::min(std::chrono::milliseconds(m_timeout) / 4, std::chrono::milliseconds(500));
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, step);
        auto now = std::chrono::steady_clock::now();
        for (auto& [connection, entry] : m_connections) {
            if (entry.waiting && entry.fd >= 0 && now - entry.since > m_timeout) {
                // The server library's thread sees the end of the stream and closes the
                // connection itself.
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.waiting = false;
            }
        }
    }
}

}  // namespace platform::isapi
