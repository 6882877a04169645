// A private PostgreSQL 15 cluster for the tests: a database folder in a temporary folder
// (copied from a template that initdb made once), run by an unprivileged user (created
// when the tests run as root), listening on a loopback port and a socket in that folder;
// stopped and removed when the test program ends, however it ends.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
        static PostgresCluster cluster;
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

    // Runs SQL through psql as the cluster's superuser; true when it succeeded.
    bool psql(const std::string& sql) const
    {
        return run(m_bin + "/psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(m_port) +
                   " -U postgres -d postgres -c \"" + sql + "\" >/dev/null 2>&1");
    }

    ~PostgresCluster()
    {
        if (m_running)
            run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop >/dev/null 2>&1"));
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

private:
    PostgresCluster()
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
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-pg-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            m_why = "cannot make a temporary folder";
            return;
        }
        m_dir = tmpl;
        std::filesystem::permissions(m_dir, std::filesystem::perms::all);
        if (!m_user.empty())
            run("chown " + m_user + " " + m_dir);
        if (!copyTemplate()) {
            if (!run(asUser(m_bin + "/initdb -D " + m_dir + "/data -U postgres -A trust --no-sync -E UTF8 "
                                    "--locale=C.UTF-8 >" + m_dir + "/initdb.log 2>&1"))) {
                m_why = "initdb failed (see " + m_dir + "/initdb.log)";
                return;
            }
        }
        for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
            m_port = 20000 + static_cast<int>((getpid() * 7 + attempt * 131) % 20000);
            m_running = run(asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -l " + m_dir + "/server.log -w -t 60 -o \"-F -p " +
                                   std::to_string(m_port) + " -h 127.0.0.1 -k " + m_dir +
                                   " -c fsync=off -c full_page_writes=off\" start >/dev/null 2>&1"));
        }
        if (!m_running) {
            m_why = "the server did not start (see " + m_dir + "/server.log)";
            return;
        }
        // Should the program end without its destructors (a crash, a kill), a watcher stops
        // the server and removes the folder once the program is gone.
        run("(while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " +
            asUser(m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop") + "; rm -rf " + m_dir +
            ") >/dev/null 2>&1 </dev/null &");
    }

    // Every test program starts a cluster of its own: the first one (for these binaries
    // and this user) runs initdb into a template folder kept in the temporary folder, the
    // others copy it, which takes a tenth of the time.
    bool copyTemplate()
    {
        std::string key = std::to_string(std::hash<std::string>()(m_bin + "|" + m_user)) + "-" +
                          std::to_string(geteuid());
        std::string dir = (std::filesystem::temp_directory_path() / ("portalix-pg-template-" + key)).string();
        std::error_code ec;
        // The folder in the shared temporary folder is used only when this user or the
        // cluster's user made it and nobody else could write into it: whoever could plant a
        // template could run commands in every server started from it.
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
            std::filesystem::remove_all(dir, ec);
            if (::mkdir(dir.c_str(), 0755) != 0 || !ours())
                return false;
        }
        if (!std::filesystem::exists(dir + "/ready", ec)) {
            int lock = ::open((dir + "/lock").c_str(), O_CREAT | O_RDWR, 0600);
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
        std::string quoted;
        for (char c : command) {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        return "su -s /bin/sh " + m_user + " -c '" + quoted + "'";
    }

    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

    std::string m_bin;
    std::string m_user;
    std::string m_dir;
    std::string m_why;
    int m_port = 0;
    bool m_running = false;
};

}  // namespace portalix::test

// The database layer's tests and benchmarks name the cluster in their own namespace.
namespace adotest {
using portalix::test::PostgresCluster;
}
