/*
 * Runs a throwaway slapd for tests. The constructor writes a schema, a slapd.conf and a base LDIF
 * into a fresh /tmp folder, loads the LDIF offline with slapadd, and then forks slapd on a free
 * loopback port. start is the one place that launches the process and records m_port and m_pid.
 * stop, pause, resume and restart act on that pid, and restart reuses m_port so clients keep their
 * address. modify and clientConnections call the OpenLDAP command-line tools against the same
 * port, and the destructor stops the process and deletes the folder.
 */
#include "directory/dirbridge/tests/SlapdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace directory_test {

namespace {

const char* testSchema = R"(attributetype ( 1.3.6.1.4.1.55555.1.1 NAME 'qxntpassword'
  EQUALITY caseExactMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.55555.1.2 NAME 'aci'
  EQUALITY caseExactMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
objectclass ( 1.3.6.1.4.1.55555.2.1 NAME 'qxAccount' SUP top AUXILIARY MAY ( qxntpassword ) )
)";

// Formats the time in UTC as LDAP GeneralizedTime (four-digit year down to seconds, then Z), which
// is 15 characters, so the 32-byte buffer always holds it with its terminator.
std::string generalizedTime(std::time_t t)
{
    char buffer[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%SZ", &tm);
    return buffer;
}

std::string baseLdif()
{
    // Changed a minute ago: inside the warning window, which starts after the change.
    std::string changed = generalizedTime(std::time(nullptr) - 60);
    // cn=default is the ppolicy default and applies to entries without pwdPolicySubentry: a max
    // age of 864000 s (10 days), a warning window just as long, and no grace binds. So "expiring",
    // changed 60 s ago, is inside its warning period, and "old", changed at a fixed past time, is
    // past its max age. alice points at "plain", which sets no max age.
    return R"(dn: o=Org
objectClass: organization
o: Org

dn: ou=Policies,o=Org
objectClass: organizationalUnit
ou: Policies

dn: cn=default,ou=Policies,o=Org
objectClass: organizationalRole
objectClass: pwdPolicy
cn: default
pwdAttribute: userPassword
pwdMaxAge: 864000
pwdExpireWarning: 864000
pwdGraceAuthNLimit: 0

dn: cn=plain,ou=Policies,o=Org
objectClass: organizationalRole
objectClass: pwdPolicy
cn: plain
pwdAttribute: userPassword

dn: ou=People,o=Org
objectClass: organizationalUnit
objectClass: extensibleObject
ou: People
description: People of the organisation

dn: cn=alice,ou=People,o=Org
objectClass: inetOrgPerson
cn: alice
sn: Smith
mail: alice@example.org
description: first
description: second
description: third
userPassword: alicepw
pwdPolicySubentry: cn=plain,ou=Policies,o=Org

dn: cn=bob,ou=People,o=Org
objectClass: person
cn: bob
sn: Jones

dn: cn=carol,ou=People,o=Org
objectClass: inetOrgPerson
cn: carol
sn: Brown
mail: carol@example.org

dn: ou=Users,o=Org
objectClass: organizationalUnit
ou: Users

dn: cn=expiring,ou=Users,o=Org
objectClass: person
cn: expiring
sn: Expiring
userPassword: expiringpw
pwdChangedTime: )" + changed + R"(

dn: cn=old,ou=Users,o=Org
objectClass: person
cn: old
sn: Old
userPassword: oldpw
pwdChangedTime: 20200101000000Z

dn: ou=Accounts,o=Org
objectClass: organizationalUnit
ou: Accounts

dn: cn=0,ou=Accounts,o=Org
objectClass: organizationalRole
objectClass: qxAccount
cn: 0
qxntpassword: Adm1n-S3cret

dn: ou=Members,o=Org
objectClass: organizationalUnit
ou: Members

dn: cn=Administrator,ou=Members,o=Org
objectClass: person
cn: Administrator
sn: Administrator
userPassword: memb3r-pw
)";
}

std::string config(const std::filesystem::path& dir, int idleTimeoutSeconds)
{
    std::string d = dir.string();
    // The idletimeout directive is written only for a positive value; 0 or a negative value leaves
    // slapd's default of never closing idle connections.
    std::string idle = idleTimeoutSeconds > 0 ? "idletimeout " + std::to_string(idleTimeoutSeconds) + "\n" : "";
    // The system schemas and test.schema must be included before the database section, because the
    // base LDIF uses their attributes and object classes. The monitor database is what
    // clientConnections reads.
    return idle +
           "include /etc/ldap/schema/core.schema\n"
           "include /etc/ldap/schema/cosine.schema\n"
           "include /etc/ldap/schema/inetorgperson.schema\n"
           "include /etc/ldap/schema/nis.schema\n"
           "include " + d + "/test.schema\n"
           "pidfile " + d + "/slapd.pid\n"
           "modulepath /usr/lib/ldap\n"
           "moduleload back_mdb\n"
           "moduleload ppolicy\n"
           "database mdb\n"
           "suffix \"o=Org\"\n"
           "rootdn \"cn=Manager,o=Org\"\n"
           "rootpw secret\n"
           "directory " + d + "/db\n"
           "maxsize 33554432\n"
           "overlay ppolicy\n"
           "ppolicy_default \"cn=default,ou=Policies,o=Org\"\n"
           "ppolicy_send_netscape_controls\n"
           "database monitor\n";
}

// std::system returns the shell's wait status, so any nonzero value, including a command that was
// not found, counts as failure.
int run(const std::string& command) { return std::system(command.c_str()); }

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The socket
// is then closed, so the port is only likely to be free, not reserved.
int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// Succeeds only once something is listening on the loopback port; start uses it as the readiness
// probe.
bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

}  // namespace

SlapdServer::SlapdServer(int idleTimeoutSeconds)
{
    // mkdtemp replaces the XXXXXX in this buffer in place, so the buffer must be writable and
    // m_dir is read from it afterwards.
    char pattern[] = "/tmp/portalix-slapd-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot create the slapd folder");
    m_dir = pattern;
    std::filesystem::create_directory(m_dir / "db");
    std::ofstream(m_dir / "test.schema") << testSchema;
    std::ofstream(m_dir / "slapd.conf") << config(m_dir, idleTimeoutSeconds);
    std::ofstream(m_dir / "base.ldif") << baseLdif();
    std::string conf = (m_dir / "slapd.conf").string();
    // slapadd with -q loads the database directly before any slapd runs; its output goes to
    // slapadd.log so a failure can be inspected.
    if (run("slapadd -q -f " + conf + " -l " + (m_dir / "base.ldif").string() + " >" + (m_dir / "slapadd.log").string() +
            " 2>&1") != 0)
        throw std::runtime_error("slapadd failed; see " + (m_dir / "slapadd.log").string());
    // Another test program may take the port between the probe and the start: retry.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(freePort()))
            return;
    throw std::runtime_error("slapd did not start; see " + (m_dir / "slapd.log").string());
}

bool SlapdServer::start(int port)
{
    m_port = port;
    std::string url = "ldap://127.0.0.1:" + std::to_string(m_port) + "/";
    std::string conf = (m_dir / "slapd.conf").string();
    std::string log = (m_dir / "slapd.log").string();
    m_pid = fork();
    if (m_pid == 0) {
        // The log is opened with O_APPEND so that output from a restart adds to the earlier output
        // rather than replacing it.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // -d 0 keeps slapd in the foreground, so it stays this process's child.
        execlp("slapd", "slapd", "-d", "0", "-h", url.c_str(), "-f", conf.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit skips the parent's atexit handlers and stream flushes
        // copied into the child, and 127 marks the failed exec.
        _exit(127);
    }
    // Polls every 50 ms for up to 200 tries, about 10 seconds. The loop ends on the first
    // successful connect, or when the child has exited, for example because the port was taken.
    for (int i = 0; i < 200; ++i) {
        if (accepts(m_port))
            return true;
        int status = 0;
        // WNOHANG reaps an exited child without blocking. m_pid is cleared so that stop will not
        // signal a pid that is gone.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // slapd neither answered nor exited in time: it is killed and reaped so no stray server keeps
    // the port.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
}

SlapdServer::~SlapdServer()
{
    stop();
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string SlapdServer::hostText() const { return "127.0.0.1:" + std::to_string(m_port); }

// A stopped slapd keeps its socket and connections open but answers nothing, which is how tests
// make the server silent.
void SlapdServer::pause() { kill(m_pid, SIGSTOP); }

void SlapdServer::resume() { kill(m_pid, SIGCONT); }

void SlapdServer::stop()
{
    if (m_pid <= 0)
        return;
    // A process stopped by pause does not act on SIGTERM until it is continued, so SIGCONT comes
    // first or waitpid would block.
    kill(m_pid, SIGCONT);
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void SlapdServer::restart()
{
    stop();
    // The port was just given up; a moment may pass before it can be taken again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Up to 20 tries 250 ms apart, each with start's own wait, while the old socket on m_port
        // is released.
        if (start(m_port))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    throw std::runtime_error("slapd did not start again; see " + (m_dir / "slapd.log").string());
}

bool SlapdServer::modify(const std::string& ldif) const
{
    auto file = m_dir / "change.ldif";
    // Each call overwrites change.ldif, and ldapmodify binds as the manager. Only exit status 0
    // counts as success.
    std::ofstream(file) << ldif;
    return run("ldapmodify -x -H ldap://127.0.0.1:" + std::to_string(m_port) + " -D " + managerDn + " -w " +
               managerPassword + " -f " + file.string() + " >/dev/null 2>&1") == 0;
}

int SlapdServer::clientConnections() const
{
    // -s one lists the connection entries under the monitor's Connections entry; the attribute
    // list 1.1 asks for none, so with -LLL each entry prints as one dn: line.
    std::string command = "ldapsearch -x -LLL -H ldap://127.0.0.1:" + std::to_string(m_port) +
                          " -b cn=Connections,cn=Monitor -s one '(objectClass=monitorConnection)' 1.1 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    int entries = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        entries += std::strncmp(line, "dn:", 3) == 0;
    // The count includes ldapsearch's own connection, so 3 dn: lines give 2. A failed command, or
    // no entries at all, gives -1.
    return pclose(out) == 0 && entries > 0 ? entries - 1 : -1;
}

}  // namespace directory_test
