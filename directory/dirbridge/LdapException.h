// LDAPException: a failure of the connection pool or of an LDAP call, thrown by value.
// Its code is an LDAP result code (always above 0) or one of the pool's own codes 82
// (a required pointer is missing), 83 (the pool is full) and 84 (the pool cannot be
// allocated), which share their numbers with LDAP codes.
#pragma once

#include <cstdint>

namespace dirbridge {

struct LDAPException {
    int32_t code = 0;
};

namespace pool_code {
constexpr int32_t InvalidPointer = 82;
constexpr int32_t PoolFull = 83;
constexpr int32_t OutOfMemory = 84;
}  // namespace pool_code

// The message text of an exception code (a fixed table indexed 0 to 84 that does not
// follow the LDAP numbering); any other code gives the empty text.
const char* ExceptionText(int32_t code);

}  // namespace dirbridge
