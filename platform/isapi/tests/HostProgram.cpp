#include "platform/isapi/tests/HostProgram.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace platform::isapi::testing {

std::string HostProgram::start(std::vector<std::string> args,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               std::chrono::milliseconds wait)
{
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
    while (poll(&p, 1, static_cast<int>(wait.count())) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    if (!line.empty()) {
        close(errors[0]);
        return line;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<size_t>(n));
    close(errors[0]);
    int raw = 0;
    waitpid(m_pid, &raw, 0);
    m_pid = -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {};
}

void HostProgram::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

std::vector<std::string> HostProgram::heldConnections() const
{
    return m_pid > 0 ? testing::heldConnections(m_pid) : std::vector<std::string>();
}

std::vector<std::string> heldConnections(pid_t pid, uint16_t port)
{
    std::vector<std::string> clients;
    // The inodes of the process's sockets, from its descriptors' links ("socket:[123]").
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:[") && target.ends_with("]"))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    // Each line: slot, local and remote address (hexadecimal, the IPv4 address in host
    // order, then the port), state, queues, timers, retransmits, uid, timeout, inode.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timers, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timers >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" || !sockets.contains(inode))  // 0A: listening
            continue;
        if (port && std::stoul(local.substr(local.find(':') + 1), nullptr, 16) != port)
            continue;
        uint32_t address = static_cast<uint32_t>(std::stoul(remote.substr(0, remote.find(':')), nullptr, 16));
        clients.push_back(std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
                          std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24));
    }
    return clients;
}

std::string queryOf(int arguments)
{
    std::string query;
    for (int i = 0; i < arguments; ++i)
        query += (i ? "&a" : "a") + std::to_string(i) + "=" + std::to_string(i);
    return query;
}

}  // namespace platform::isapi::testing
