// The connections a server process holds, as its open sockets show them, for the tests
// that judge a server's limits and timeouts by what the server holds rather than by what
// a client sees: a connection its client sees closed may still wait a moment for the
// server to let go of its socket, and one still waiting in the listening socket's queue is
// not held at all.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace portalix::test {

// The client address of each IPv4 connection that process `pid` holds open on its local
// `port` (any port when 0): the ones it has accepted and not closed yet.
inline std::vector<std::string> heldConnections(pid_t pid, uint16_t port = 0)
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

// How many of those connections come from one of `addresses`.
inline long heldFrom(pid_t pid, uint16_t port, const std::vector<std::string>& addresses)
{
    auto held = heldConnections(pid, port);
    return std::count_if(held.begin(), held.end(), [&](const std::string& client) {
        return std::find(addresses.begin(), addresses.end(), client) != addresses.end();
    });
}

}  // namespace portalix::test
