// A private PostgreSQL 15 cluster for the tests: a database folder in a temporary folder
// (copied from a template that initdb made once), run by an unprivileged user (created
// when the tests run as root), listening on a loopback port and a socket in that folder.
//
// instance() is the cluster of this program alone, stopped and removed when the program
// ends, however it ends: the program holds a lock on a file in the cluster's folder for
// its whole life, and a reaper in a session of its own (so a signal to the program's
// process group, SIGTERM or SIGKILL, does not reach it) waits for that lock, then stops
// the server and removes the folder. The server itself runs in its own session too. shared() is one cluster for all the test programs of a build
// that run at the same time: the first program starts it, the others find it by the port
// it wrote down, and it stops itself once no program has used it for a while.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace portalix::test {

class PostgresCluster {
public:
    // The running cluster, started on first use; null with `why` set when it cannot run.
    static PostgresCluster* instance(std::string& why)
    {
        static PostgresCluster cluster(Mode::Private, {});
        why = cluster.m_why;
        return cluster.m_running ? &cluster : nullptr;
    }

    // The cluster shared by the test programs of one build, `build` naming the build (its
    // folder); started on first use when no program runs it. Every program makes its own
    // databases on it, under names no other program uses.
    static PostgresCluster* shared(const std::string& build, std::string& why)
    {
        static PostgresCluster cluster(Mode::Shared, build);
        why = cluster.m_why;
        return cluster.m_running ? &cluster : nullptr;
    }

    std::string connectionString(const std::string& database = "postgres") const
    {
        return "Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(m_port) + ";Database=" + database +
               ";User ID=postgres;Password=unused";
    }

    // The same server as a libpq connection string.
    std::string libpqConnectionString() const
    {
        return "host=127.0.0.1 port=" + std::to_string(m_port) + " dbname=postgres user=postgres";
    }

    int port() const { return m_port; }

    // The folder of the shared cluster, where its users keep their lock files; empty for a
    // private cluster.
    const std::string& sharedFolder() const { return m_shared; }

    // The folder that holds the server's data folder, socket and log.
    const std::string& folder() const { return m_dir; }

    // The server's log: what it refused, with the statement, is written there before the
    // client hears of it.
    std::string logFile() const { return m_dir + "/server.log"; }

    // Runs SQL through psql as the cluster's superuser; true when it succeeded.
    bool psql(const std::string& sql) const
    {
        return run(m_bin + "/psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(m_port) +
                   " -U postgres -d postgres -c \"" + sql + "\" >/dev/null 2>&1");
    }

    ~PostgresCluster()
    {
        if (!m_shared.empty()) {
            // The shared cluster outlives the program; the lock that counts it as a user goes.
            if (m_usersLock >= 0)
                ::close(m_usersLock);
            return;
        }
        // A child forked from the program and ending before it leaves the cluster to it.
        if (::getpid() != m_owner)
            return;
        if (m_running)
            run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop >/dev/null 2>&1"));
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
        if (m_ownerLock >= 0)
            ::close(m_ownerLock);
    }

    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

private:
    enum class Mode { Private, Shared };

    // How long the shared cluster runs on with no program using it, in seconds: long enough
    // to bridge the gaps between the test programs of one ctest run.
    static constexpr int sharedIdleSeconds = 20;

    PostgresCluster(Mode mode, const std::string& build)
    {
        m_bin = "/usr/lib/postgresql/15/bin";
        if (const char* b = std::getenv("PORTALIX_PG_BIN"))
            m_bin = b;
        if (!std::filesystem::exists(m_bin + "/initdb") || !std::filesystem::exists(m_bin + "/pg_ctl")) {
            m_why = "PostgreSQL 15 binaries not found in " + m_bin;
            return;
        }
        if (geteuid() == 0) {
            m_user = "portalixpg";
            if (!run("id " + m_user + " >/dev/null 2>&1") &&
                !run("useradd --system --no-create-home --shell /usr/sbin/nologin " + m_user + " >/dev/null 2>&1")) {
                m_why = "cannot create the unprivileged user " + m_user;
                return;
            }
        }
        if (mode == Mode::Shared)
            attachShared(build);
        else
            startPrivate();
    }

    void startPrivate()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-pg-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            m_why = "cannot make a temporary folder";
            return;
        }
        m_dir = tmpl;
        std::filesystem::permissions(m_dir, std::filesystem::perms::all);
        if (!m_user.empty())
            run("chown " + m_user + " " + m_dir);
        // The lock says the program lives; the reaper cleans up once it is free, whether
        // the program ends by its destructors or is killed.
        m_ownerLock = ::open((m_dir + "/owner").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_ownerLock < 0 || ::flock(m_ownerLock, LOCK_EX) != 0) {
            m_why = "cannot lock " + m_dir + "/owner";
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            return;
        }
        std::string script = "d=" + quoted(m_dir) + "; exec 9<\"$d/owner\" || exit 0; flock 9; " +
                             asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop") + "; rm -rf \"$d\"";
        if (!run("setsid sh -c " + quoted(script) + " >/dev/null 2>&1 </dev/null &")) {
            m_why = "cannot start the reaper of " + m_dir;
            return;
        }
        startServer();
    }

    // Makes the data folder in m_dir (from the initdb template) and starts the server on a
    // free port; false with m_why set when it does not run.
    bool startServer()
    {
        if (!copyTemplate()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir + "/data", ec);
            if (!run(asUser(m_bin + "/initdb -D " + m_dir + "/data -U postgres -A trust --no-sync -E UTF8 "
                                    "--locale=C.UTF-8 >" + m_dir + "/initdb.log 2>&1"))) {
                m_why = "initdb failed (see " + m_dir + "/initdb.log)";
                return false;
            }
        }
        for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
            m_port = 20000 + static_cast<int>((getpid() * 7 + attempt * 131) % 20000);
            m_running = run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -l " + logFile() + " -w -t 60 -o \"-F -p " +
                                   std::to_string(m_port) + " -h 127.0.0.1 -k " + m_dir +
                                   " -c fsync=off -c full_page_writes=off\" start >/dev/null 2>&1"));
        }
        if (!m_running)
            m_why = "the server did not start (see " + logFile() + ")";
        return m_running;
    }

    // The shared cluster lives in a folder named after the build: "lock" serialises starting
    // and stopping it, "port" says where it listens while it runs, every program using it
    // holds a shared lock on "users" until it ends, and a watcher stops the server (holding
    // "lock") once nobody has held "users" for a while. A program that ends in any way
    // drops its lock with it, so the server never stops under a program and never stays
    // on for good.
    void attachShared(const std::string& build)
    {
        std::string key = hex(fnv(build + "|" + m_bin + "|" + m_user)) + "-" + std::to_string(geteuid());
        std::string dir = (std::filesystem::temp_directory_path() / ("portalix-pg-shared-" + key)).string();
        if (!privateFolder(dir)) {
            m_why = "cannot use the folder " + dir;
            return;
        }
        int lock = ::open((dir + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            m_why = "cannot lock " + dir + "/lock";
            if (lock >= 0)
                ::close(lock);
            return;
        }
        m_dir = dir + "/server";
        std::error_code ec;
        int port = 0;
        std::ifstream(dir + "/port") >> port;
        if (port > 0 && run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data status >/dev/null 2>&1"))) {
            m_port = port;
            m_running = true;
        } else {
            // Nothing runs, or what ran was killed: start again from nothing.
            std::filesystem::remove(dir + "/port", ec);
            if (std::filesystem::exists(m_dir + "/data/postmaster.pid", ec))
                run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop >/dev/null 2>&1"));
            std::filesystem::remove_all(m_dir, ec);
            if (::mkdir(m_dir.c_str(), 0700) != 0 || (!m_user.empty() && !run("chown " + m_user + " " + m_dir)))
                m_why = "cannot make the folder " + m_dir;
            else if (startServer())
                std::ofstream(dir + "/port") << m_port << "\n";
        }
        if (m_running) {
            m_usersLock = ::open((dir + "/users").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            if (m_usersLock < 0 || ::flock(m_usersLock, LOCK_SH) != 0) {
                m_running = false;
                m_why = "cannot lock " + dir + "/users";
            } else {
                m_shared = dir;
                startWatcher(dir);
            }
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
    }

    // Starts the watcher of the shared cluster unless one runs (it holds "watcher").
    void startWatcher(const std::string& dir) const
    {
        int watcher = ::open((dir + "/watcher").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (watcher < 0)
            return;
        bool running = ::flock(watcher, LOCK_EX | LOCK_NB) != 0;
        ::close(watcher);
        if (running)
            return;
        std::string stop = asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop");
        std::string script =
            "d=" + quoted(dir) + "; exec 7>>\"$d/watcher\" 8>>\"$d/users\" 9>>\"$d/lock\"; flock -n 7 || exit 0; "
            "idle=0; while sleep 1; do flock 9; [ -e \"$d/port\" ] || exit 0; "
            "if flock -n 8; then flock -u 8; idle=$((idle+1)); else idle=0; fi; "
            "if [ $idle -ge " + std::to_string(sharedIdleSeconds) + " ]; then " + stop +
            "; rm -f \"$d/port\"; rm -rf \"$d/server\"; exit 0; fi; flock -u 9; done";
        run("setsid sh -c " + quoted(script) + " >/dev/null 2>&1 </dev/null &");
    }

    // A folder in the shared temporary folder is used only when this user or the cluster's
    // user made it and nobody else could write into it: whoever could plant a template or a
    // server there could run commands in every server started from it.
    bool privateFolder(const std::string& dir) const
    {
        struct stat st {};
        const passwd* owner = m_user.empty() ? nullptr : ::getpwnam(m_user.c_str());
        auto ours = [&] {
            return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                   (st.st_uid == ::geteuid() || (owner && st.st_uid == owner->pw_uid));
        };
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (!ours())
            return false;
        if ((st.st_mode & 022) != 0) {  // left by an older run that shared it: start again
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            if (::mkdir(dir.c_str(), 0755) != 0 || !ours())
                return false;
        }
        return true;
    }

    // The first cluster (for these binaries and this user) runs initdb into a template
    // folder kept in the temporary folder, the others copy it, which takes a tenth of the time.
    bool copyTemplate()
    {
        std::string key = std::to_string(std::hash<std::string>()(m_bin + "|" + m_user)) + "-" +
                          std::to_string(geteuid());
        std::string dir = (std::filesystem::temp_directory_path() / ("portalix-pg-template-" + key)).string();
        std::error_code ec;
        if (!privateFolder(dir))
            return false;
        if (!std::filesystem::exists(dir + "/ready", ec)) {
            int lock = ::open((dir + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            if (lock < 0)
                return false;
            ::flock(lock, LOCK_EX);
            if (!std::filesystem::exists(dir + "/ready", ec)) {
                std::filesystem::remove_all(dir + "/data", ec);
                if (!m_user.empty())
                    run("chown " + m_user + " " + dir);
                if (run(asUser(m_bin + "/initdb -D " + dir + "/data -U postgres -A trust --no-sync -E UTF8 "
                                       "--locale=C.UTF-8 >/dev/null 2>&1")))
                    std::ofstream(dir + "/ready") << "initdb done\n";
            }
            ::flock(lock, LOCK_UN);
            ::close(lock);
        }
        return std::filesystem::exists(dir + "/ready", ec) && run(asUser("cp -a " + dir + "/data " + m_dir + "/data"));
    }

    std::string asUser(const std::string& command) const
    {
        if (m_user.empty())
            return command;
        return "su -s /bin/sh " + m_user + " -c " + quoted(command);
    }

    static std::string quoted(const std::string& text)
    {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        return out + "'";
    }

    static std::uint64_t fnv(const std::string& text)
    {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        return h;
    }

    static std::string hex(std::uint64_t value)
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }

    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

    std::string m_bin;
    std::string m_user;
    std::string m_dir;
    std::string m_shared;
    std::string m_why;
    int m_usersLock = -1;
    int m_ownerLock = -1;
    pid_t m_owner = ::getpid();
    int m_port = 0;
    bool m_running = false;
};

}  // namespace portalix::test

// The database layer's tests and benchmarks name the cluster in their own namespace.
namespace adotest {
using portalix::test::PostgresCluster;
}
