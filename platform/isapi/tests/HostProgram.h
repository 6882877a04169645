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

    // How many connections from one of `addresses` the running program holds open: the
    // ones it has accepted and not closed yet (portalix::test::heldFrom).
    long heldFrom(const std::vector<std::string>& addresses) const;

    int status = -1;
    std::string err;

private:
    pid_t m_pid = -1;
};

// "a0=0&a1=1&...": a query of `arguments` arguments.
std::string queryOf(int arguments);

}  // namespace platform::isapi::testing
