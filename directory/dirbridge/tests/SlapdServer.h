// SlapdServer: a private slapd for one test program, on a loopback port, with a
// temporary configuration: an mdb database for o=Org loaded with a small base, the
// core, cosine, inetorgperson and nis schemas plus a test schema for the portal's own
// attributes, the ppolicy overlay sending the Netscape password controls, and the
// monitor database. Stopped and removed when destroyed. A server may close connections
// left idle (slapd's idletimeout) and may be stopped and started again on its port, as
// an operator's server is.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace directory_test {

class SlapdServer {
public:
    // idleTimeoutSeconds: slapd closes a connection idle this long (0: never).
    explicit SlapdServer(int idleTimeoutSeconds = 0);
    ~SlapdServer();
    SlapdServer(const SlapdServer&) = delete;
    SlapdServer& operator=(const SlapdServer&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string hostText() const;
    // Suspends and resumes the server, to make it stop answering.
    void pause();
    void resume();
    // Stops the server; restart starts it again on the same port with the same data.
    void stop();
    void restart();
    // Runs an LDIF modification as the manager (ldapmodify); false when it fails.
    bool modify(const std::string& ldif) const;
    // The client connections the server holds open, as its monitor lists them, less the
    // one that asks; -1 when the monitor cannot be read.
    int clientConnections() const;

    static constexpr const char* suffix = "o=Org";
    static constexpr const char* managerDn = "cn=Manager,o=Org";
    static constexpr const char* managerPassword = "secret";

private:
    bool start(int port);

    std::filesystem::path m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace directory_test
