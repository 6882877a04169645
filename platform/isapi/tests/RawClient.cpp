// RawClient: a loopback socket bound to its own address.
#include "platform/isapi/tests/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform::isapi::testing {

RawClient::RawClient(const char* from, uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // Binding before connect makes the server see the connection come from `from`, on a port the
    // system picks because the local port stays 0. If either step fails, m_fd becomes -1, which
    // send reports as false and closedByServer as true.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawClient::send(std::string_view text) const
{
    // MSG_NOSIGNAL makes a send on a connection the server closed fail with an error instead of
    // raising SIGPIPE.
    return m_fd >= 0 && ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
}

bool RawClient::closedByServer(std::chrono::milliseconds wait)
{
    if (m_fd < 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        // Each pass waits only for what is left of `wait`, so the default of 0 just checks. No
        // readable data, or a failed poll, counts as still open.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return true;
        received.append(buffer, static_cast<size_t>(n));
    }
}

int stillOpen(const std::vector<std::unique_ptr<RawClient>>& clients)
{
    return static_cast<int>(
        std::count_if(clients.begin(), clients.end(), [](const auto& c) { return !c->closedByServer(); }));
}

}  // namespace platform::isapi::testing
