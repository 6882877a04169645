#include "testing/SyslogSink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace portalix::test {

SyslogSink::SyslogSink()
{
    char dir[] = "/tmp/portalix-syslog-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    m_path = std::string(dir) + "/log";
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot bind the test syslog socket");
    if (const char* previous = std::getenv("PORTALIX_SYSLOG_SOCKET")) {
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("PORTALIX_SYSLOG_SOCKET", m_path.c_str(), 1);
}

SyslogSink::~SyslogSink()
{
    if (m_hadPrevious)
        setenv("PORTALIX_SYSLOG_SOCKET", m_previous.c_str(), 1);
    else
        unsetenv("PORTALIX_SYSLOG_SOCKET");
    if (m_fd >= 0)
        ::close(m_fd);
    ::unlink(m_path.c_str());
    ::rmdir(m_path.substr(0, m_path.rfind('/')).c_str());
}

std::vector<std::string> SyslogSink::entries()
{
    std::vector<std::string> out;
    pollfd p{m_fd, POLLIN, 0};
    while (::poll(&p, 1, out.empty() ? 200 : 20) > 0) {
        char buffer[65536];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace portalix::test
