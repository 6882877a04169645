// SlapdServer: a private slapd for one test program, on a loopback port, with a
// temporary configuration: an mdb database for o=Org loaded with a small base, the
// core, cosine, inetorgperson and nis schemas plus a test schema for the portal's own
// attributes, the ppolicy overlay sending the Netscape password controls, and the
// monitor database. Stopped and removed when destroyed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace directory_test {

class SlapdServer {
public:
    SlapdServer();
    ~SlapdServer();
    SlapdServer(const SlapdServer&) = delete;
    SlapdServer& operator=(const SlapdServer&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string hostText() const;
    // Suspends and resumes the server, to make it stop answering.
    void pause();
    void resume();
    // Runs an LDIF modification as the manager (ldapmodify); false when it fails.
    bool modify(const std::string& ldif) const;

    static constexpr const char* suffix = "o=Org";
    static constexpr const char* managerDn = "cn=Manager,o=Org";
    static constexpr const char* managerPassword = "secret";

private:
    bool start();

    std::filesystem::path m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace directory_test
