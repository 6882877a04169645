// EventLog: one RFC 3164 datagram per entry on a Unix socket kept open for the process.
// The socket is shared by all threads under a lock and opened again after a failure.
// The caller's source and message are written through LogText, so an entry stays one
// line in the daemon's files and on standard error.
#include "platform/win/EventLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/win/LogText.h"

namespace platform::win {

namespace {

// Entries longer than this are cut (at a character or escape) so every syslog daemon takes them.
constexpr size_t kMaxMessage = 16384;

class SyslogSocket {
public:
    ~SyslogSocket() { close(); }

    // Sends one datagram; false when no syslog socket takes it.
    bool send(const std::string& datagram)
    {
        std::lock_guard lock(m_mutex);
        std::string path = socketPath();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 || path != m_path) {
                close();
                if (!open(path))
                    return false;
            }
            if (::send(m_fd, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0)
                return true;
            close();  // the daemon restarted or the socket went away: reconnect once
        }
        return false;
    }

private:
    static std::string socketPath()
    {
        const char* env = std::getenv("PORTALIX_SYSLOG_SOCKET");
        return env && *env ? env : "/dev/log";
    }

    bool open(const std::string& path)
    {
        sockaddr_un addr{};
        if (path.size() >= sizeof addr.sun_path)
            return false;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close();
            return false;
        }
        m_path = path;
        return true;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    std::string m_path;
};

SyslogSocket& syslogSocket()
{
    static SyslogSocket socket;
    return socket;
}

int severity(EventType type)
{
    switch (type) {
    case EventType::Error: return LOG_ERR;
    case EventType::Warning: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

std::string tagOf(std::string_view source)
{
    std::string tag;
    for (char c : source)
        tag += (c == ' ' || c == '\t' || c == ':' || c == '[' || c == ']') ? '-' : c;
    return tag.empty() ? "Portalix" : LogText(tag);
}

std::string eventText(uint16_t category, uint32_t eventId, std::string_view message)
{
    char id[16];
    std::snprintf(id, sizeof id, eventId > 0xFFFF ? "0x%08X" : "%u", static_cast<unsigned>(eventId));
    return "[category " + std::to_string(category) + ", event " + id + "]" + std::string(message);
}

}  // namespace

void ReportEvent(std::string_view source, EventType type, std::string_view message)
{
    try {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
        std::string tag = tagOf(source);
        std::string body = LogText(message, kMaxMessage);
        std::string datagram = "<" + std::to_string(LOG_USER | severity(type)) + ">" + stamp + " " + tag + "[" +
                               std::to_string(::getpid()) + "]: " + body;
        if (!syslogSocket().send(datagram))
            std::fprintf(stderr, "%s[%d]: %s\n", tag.c_str(), static_cast<int>(::getpid()), body.c_str());
    } catch (...) {
        // The event log never fails its caller.
    }
}

void ReportEvent(std::string_view source, EventType type, uint16_t category, uint32_t eventId,
                 std::string_view message)
{
    try {
        ReportEvent(source, type, eventText(category, eventId, message));
    } catch (...) {
        // The event log never fails its caller.
    }
}

}  // namespace platform::win
