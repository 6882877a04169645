// LDAPException: a failure of the connection pool or of an LDAP call, thrown by value.
// Its code is either one of the pool's own codes, 82 (a required pointer is missing), 83
// (the pool is full) and 84 (the pool cannot be allocated), or the LDAP result code of a
// call on a connection to a server, which the exception then names. The two share the
// numbers 82 to 84 (LDAP_LOCAL_ERROR, LDAP_ENCODING_ERROR, LDAP_DECODING_ERROR); the
// server tells which meaning applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dirbridge {

// The server a connection was opened to.
struct LdapServer {
    std::string host;
    int32_t port = 0;
};

struct LDAPException {
    int32_t code = 0;
    // The server whose connection gave an LDAP result code; none for the pool's own codes.
    std::optional<LdapServer> server;
};

namespace pool_code {
constexpr int32_t InvalidPointer = 82;
constexpr int32_t PoolFull = 83;
constexpr int32_t OutOfMemory = 84;
}  // namespace pool_code

// The text of an LDAP result code (0 to 97, client-side codes in the positive numbering
// of the standard C interface); the empty text for a code without one.
const char* ResultCodeText(int32_t code);
// The text of an exception: the pool's own text for its codes, the result code's text
// for a code a server's connection gave.
const char* ExceptionText(const LDAPException& e);
// The message an operation reports for an exception: "<code>::<text>", followed by the
// server and port when the code came from a server.
std::string ExceptionMessage(const LDAPException& e);

}  // namespace dirbridge
