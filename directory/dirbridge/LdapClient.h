// LdapClient: the thin LDAP interface the directory components speak through. The
// libldap client (OpenLdapClient) is the real one; tests may put a scripted one in its
// place to show what a test server cannot (a schema change, a locked account).
//
// Result codes are LDAP result codes; libldap's negative client-side codes are turned
// into the positive numbering of the standard C interface (-1 LDAP_SERVER_DOWN is 81,
// -5 LDAP_TIMEOUT 85, -7 LDAP_FILTER_ERROR 87, ... -17 is 97).
//
// A name, filter or attribute type holding NUL is refused with 89 (LDAP_PARAM_ERROR)
// before anything is sent; attribute values are octets and keep every byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dirbridge {

enum class LdapScope { Base = 0, OneLevel = 1, Subtree = 2 };

struct LdapAttribute {
    std::string name;  // as the server returns it
    std::vector<std::string> values;
};

struct LdapEntry {
    std::string dn;
    std::vector<LdapAttribute> attributes;  // in the server's order
};

struct LdapMod {
    enum Op { Add, Delete, Replace };
    Op op = Replace;
    std::string type;
    std::vector<std::string> values;
};

struct LdapControl {
    std::string oid;
    std::string value;
};

// The answer to a bind that wants the server's response controls.
struct LdapBindAnswer {
    enum class Failure { None, Start, Result, Parse };
    Failure failure = Failure::None;  // the step that failed, if any
    int code = 0;                     // the bind's result code
    std::vector<LdapControl> controls;
};

// One open connection; destroying it unbinds.
class LdapSession {
public:
    virtual ~LdapSession() = default;

    virtual int SetProtocolVersion3() = 0;
    // The server-side search time limit the connection asks for (0: none).
    virtual int GetTimeLimit(int& seconds) = 0;
    virtual int SimpleBind(const std::string& dn, const std::string& password) = 0;
    // An asynchronous simple bind, the wait for its answer and the parse of its controls.
    virtual LdapBindAnswer BindWithControls(const std::string& dn, const std::string& password) = 0;
    // attributes: null asks for all of them.
    virtual int Search(const std::string& base, LdapScope scope, const std::string& filter,
                       const std::vector<std::string>* attributes, std::vector<LdapEntry>& entries) = 0;
    virtual int Modify(const std::string& dn, const std::vector<LdapMod>& mods) = 0;
    virtual int Add(const std::string& dn, const std::vector<LdapMod>& mods) = 0;
    virtual int Delete(const std::string& dn) = 0;
    // The library's description of the connection's last error.
    virtual std::string LastErrorText() = 0;
};

class LdapClient {
public:
    virtual ~LdapClient() = default;
    // Opens a connection to host and port (a port of 0 or less is 389; a host text of
    // the form host:port keeps its own port); null when none can be opened.
    virtual std::unique_ptr<LdapSession> Open(const std::string& host, int port) = 0;
};

// The client in use: libldap unless SetLdapClient put another.
std::shared_ptr<LdapClient> CurrentLdapClient();
// Null restores libldap. Sessions opened before keep their client.
void SetLdapClient(std::shared_ptr<LdapClient> client);

}  // namespace dirbridge
