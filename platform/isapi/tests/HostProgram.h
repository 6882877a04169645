// HostProgram: a host program run as its users run it, on a free port, for the tests of the
// hosts as programs; and the long query texts those tests send.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::isapi::testing {

class HostProgram {
public:
    HostProgram() = default;
    ~HostProgram() { stop(); }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // Runs `args` (the program first) with `environment` added; answers the first line it
    // prints once it serves, or "" when it ended first (its exit status and standard error
    // then in `status` and `err`).
    std::string start(std::vector<std::string> args,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Ends a running program with SIGTERM and waits for it.
    void stop();

    // The client address of each IPv4 connection the running program holds open: the
    // ones it has accepted and not closed yet, as its open sockets show them (a connection
    // still waiting in the listening socket's queue is not held).
    std::vector<std::string> heldConnections() const;

    int status = -1;
    std::string err;

private:
    pid_t m_pid = -1;
};

// The client address of each IPv4 connection that process `pid` holds open on its local
// `port` (any port when 0): the ones it has accepted and not closed yet, as its open
// sockets show them; a connection still waiting in the listening socket's queue is not held.
std::vector<std::string> heldConnections(pid_t pid, uint16_t port = 0);

// "a0=0&a1=1&...": a query of `arguments` arguments.
std::string queryOf(int arguments);

}  // namespace platform::isapi::testing
