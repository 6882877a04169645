// The private PostgreSQL cluster of a test program goes with the program, however the
// program ends: here a copy of this program holds its cluster and is killed as an
// interrupted test run kills it, with a signal to its whole process group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/Eventually.h"
#include "testing/PostgresCluster.h"
#include "testing/RealPart.h"

using portalix::test::PostgresCluster;

namespace {

// A process that is there and no zombie.
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The server's processes: the postmaster named in its pid file and its children.
std::vector<pid_t> serverProcesses(const std::string& folder)
{
    std::ifstream pidFile(folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        return {};
    std::vector<pid_t> pids{postmaster};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == postmaster)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// Reads one line from `fd`, waiting at most `seconds`.
std::string lineFrom(int fd, int seconds)
{
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

}  // namespace

// Run only as the copy that the test below starts: holds the cluster until killed.
TEST(PostgresClusterHolder, DISABLED_HoldsItsClusterUntilKilled)
{
    std::string why;
    PostgresCluster* cluster = PostgresCluster::instance(why);
    if (cluster)
        std::printf("cluster %s\n", cluster->folder().c_str());
    else
        std::printf("none %s\n", why.c_str());
    std::fflush(stdout);
    while (cluster)
        ::pause();
}

TEST(PostgresCluster, StopsAndGoesWhenItsProgramIsKilled)
{
    struct Case {
        const char* what;
        int signal;
    } cases[] = {
        {"SIGTERM to the program's process group", SIGTERM},
        {"SIGKILL to the program's process group", SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);  // a process group of its own, as ctest's
        char also[] = "--gtest_also_run_disabled_tests";
        char filter[] = "--gtest_filter=PostgresClusterHolder.DISABLED_HoldsItsClusterUntilKilled";
        char name[] = "testing_tests";
        char* argv[] = {name, also, filter, nullptr};
        pid_t program = 0;
        int spawned = posix_spawn(&program, "/proc/self/exe", &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        ASSERT_EQ(spawned, 0);

        std::string line;
        while (line.rfind("cluster ", 0) != 0 && line.rfind("none ", 0) != 0) {
            line = lineFrom(out[0], 180);
            if (line.empty())
                break;
        }
        ::close(out[0]);
        if (line.rfind("cluster ", 0) != 0) {
            ::kill(-program, SIGKILL);
            ::waitpid(program, nullptr, 0);
            PORTALIX_REAL_PART_UNAVAILABLE("A private PostgreSQL cluster", line.empty() ? "no answer" : line);
        }
        const std::string folder = line.substr(8);
        const std::vector<pid_t> server = serverProcesses(folder);
        ASSERT_FALSE(server.empty()) << folder;

        ASSERT_EQ(::kill(-program, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);

        auto gone = [&] {
            for (pid_t pid : server)
                if (running(pid))
                    return false;
            return !std::filesystem::exists(folder);
        };
        portalix::test::eventually(gone, std::chrono::seconds(60), std::chrono::milliseconds(100));
        for (pid_t pid : server)
            EXPECT_FALSE(running(pid)) << "process " << pid << " of the cluster in " << folder;
        EXPECT_FALSE(std::filesystem::exists(folder));
        if (!gone()) {  // leave nothing behind however this ends
            ::kill(server.front(), SIGQUIT);
            for (int i = 0; i < 100 && running(server.front()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
}
