// ConnectionDeadlines: closes connections whose client takes longer than the header
// timeout to send a request's headers, and connections still open the body timeout after
// the headers of a request that brought a body. The server library's own timeout restarts
// with every byte, so a client sending one byte now and then would hold its connection
// for ever.
//
// A watcher thread runs from start() to stop(); it shuts the socket down and leaves the
// closing to the server library's thread, which sees the end of the stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

struct MHD_Connection;

namespace platform::isapi {

class ConnectionDeadlines {
public:
    ConnectionDeadlines(std::chrono::seconds headerTimeout, std::chrono::seconds bodyTimeout)
        : m_headerTimeout(headerTimeout), m_bodyTimeout(bodyTimeout)
    {
    }
    ~ConnectionDeadlines() { stop(); }
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    void start();
    void stop();

    // A connection opened (with its socket), or answered a request and now waits for
    // the next one (fd -1).
    void waiting(MHD_Connection* connection, int fd);
    // A request's headers have all arrived. A connection whose request brought a body is
    // never used for another request: its body deadline runs until it is closed.
    void headersDone(MHD_Connection* connection, bool body);
    // Called before the server library closes the socket, so the watcher never touches
    // a descriptor that was closed and perhaps given to another connection.
    void closed(MHD_Connection* connection);

private:
    enum class Phase { headers, answering, body };
    struct Entry {
        int fd = -1;
        std::chrono::steady_clock::time_point since;
        Phase phase = Phase::headers;
    };

    void watch();

    std::chrono::seconds m_headerTimeout;
    std::chrono::seconds m_bodyTimeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_map<MHD_Connection*, Entry> m_connections;
    std::thread m_thread;
};

}  // namespace platform::isapi
