/*
 * Starts a host program as a child with its standard output and standard error on pipes, and takes
 * the first line it prints as the sign that it serves. If no line comes, it collects that output,
 * the exit status and the standard error. A HostProgram runs one child at a time: start first
 * stops any earlier one, and the destructor stops the last. heldFrom asks about the running child
 * only, and queryOf builds numbered query strings.
 */
#include "platform/isapi/tests/HostProgram.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/HeldConnections.h"

namespace platform::isapi::testing {

std::string HostProgram::start(std::vector<std::string> args,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               std::chrono::milliseconds wait)
{
    // A second start ends the earlier child first, so m_pid names at most one program.
    stop();
    err.clear();
    status = -1;
    int out[2], errors[2];
    if (pipe(out) != 0)
        return {};
    if (pipe(errors) != 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    m_pid = fork();
    // In the child, the write ends become fds 1 and 2, and each variable is set over the inherited
    // environment. execv does no PATH search, so args[0] must be a path; if the exec fails, the
    // child exits with 127.
    if (m_pid == 0) {
        dup2(out[1], 1);
        dup2(errors[1], 2);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(errors[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c = 0;
    // The timeout applies to each byte, so `wait` bounds every gap, not the whole line. The loop
    // stops at a newline, at end of file, on a timeout or on a read error. A child printing "port
    // 8080\n" yields "port 8080", without the newline.
    while (poll(&p, 1, static_cast<int>(wait.count())) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    // A line means the program serves, and it is left running.
    if (!line.empty()) {
        close(errors[0]);
        return line;
    }
    // With no line, standard error is read to end of file before the child is reaped.
    char buffer[4096];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<size_t>(n));
    close(errors[0]);
    int raw = 0;
    waitpid(m_pid, &raw, 0);
    m_pid = -1;
    // A normal exit gives its code, so a failed exec gives 127; death by a signal gives -1.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {};
}

void HostProgram::stop()
{
    // Only a started child is signalled, and waitpid reaps it before m_pid is cleared.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

long HostProgram::heldFrom(const std::vector<std::string>& addresses) const
{
    return m_pid > 0 ? portalix::test::heldFrom(m_pid, 0, addresses) : 0;
}

std::string queryOf(int arguments)
{
    std::string query;
    // queryOf(3) gives "a0=0&a1=1&a2=2"; zero or a negative count gives "".
    for (int i = 0; i < arguments; ++i)
        query += (i ? "&a" : "a") + std::to_string(i) + "=" + std::to_string(i);
    return query;
}

}  // namespace platform::isapi::testing
