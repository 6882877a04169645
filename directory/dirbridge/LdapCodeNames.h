// LdapCodeNames: LDAP result codes to their names in the standard C LDAP interface, for
// event texts. Client-side codes use the positive numbering (81 LDAP_SERVER_DOWN to
// 97 LDAP_REFERRAL_LIMIT_EXCEEDED) to which LdapClient normalises libldap's codes.
#pragma once

#include <cstdint>
#include <string>

namespace dirbridge {

// The name of a code; a code without a row gives "LDAP_UNKNOWN_CODE(<code>)".
std::string LdapCodeName(int32_t code);

}  // namespace dirbridge
