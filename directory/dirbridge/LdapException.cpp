// The message texts of LDAPException codes. The texts, spelling included, are what
// callers and event readers have always seen.
#include "directory/dirbridge/LdapException.h"

namespace dirbridge {

const char* ExceptionText(int32_t code)
{
    static const char* const texts[85] = {
        "Sucessful request.",
        "Intialization of LDAP library failed.",
        "Protocol error occurred.",
        "Time limit has exceeded.",
        "Size limit has exceeded.",
        "Compare yielded FALSE.",
        "Compare yielded TRUE.",
        "The authentication method is not supported.",
        "Strong authentication is required.",
        "LDAP version 2 referral.",
        "Partial results and referrals received.",
        "Referral occurred.",
        "Administration limit on the server has exceeded.",
        "Critical extension is unavailable.",
        "Confidentiality is required.",
        "Intermediary bind result for multi-stage binds",
        "",
        "Requested attribute does not exist.",
        "The type is not defined.  ",
        "An inappropriate matching occurred. ",
        "A constraint violation occurred.",
        "The attribute exists or the value has been assigned.",
        "The syntax is invalid.",
        "", "", "", "", "", "", "", "", "", "",  // 23 to 32
        "Object does not exist.",
        "The alias is invalid.",
        "The distinguished name has an invalid syntax.",
        "The object is a leaf.",
        "Cannot de-reference the alias.",
        "", "", "", "", "", "", "", "", "", "", "",  // 38 to 48
        "Authentication is inappropriate.",
        "The supplied credential is invalid.",
        "The user has insufficient access rights.",
        "The server is busy.",
        "The server is unavailable.",
        "The server does not handle directory requests.",
        "The chain of referrals has looped back to a referring server.",
        "There was a naming violation.",
        "There was an object class violation.",
        "Operation is not allowed on a non-leaf object.",
        "Operation is not allowed on RDN.",
        "The object already exists.",
        "Cannot modify object class.",
        "Results returned are too large.",
        "Multiple directory service agents are affected.",
        "Unknown error occurred.",
        "Cannot contact the LDAP server.",
        "Local error occurred.",
        "Encoding error occurred.",
        "Decoding error occurred.",
        "The search was timed out.",
        "Unknown authentication error occurred.",
        "The search filter is incorrect.",
        "The user has canceled the operation.",
        "An incorrect parameter was passed to a routine.",
        "The system is out of memory.",
        "Cannot establish a connection to the server.",
        "The feature is not supported.",
        "The ldap function did not find the specified control.",
        "The feature is not supported.",
        "Additional results are to be returned.",
        "Client loop was detected.",
        "The referral limit was exceeded.",
        "Invalid Pointer",
        "No more free connections available. Server capacity full.",
        "Out of memory!",
    };
    static_assert(sizeof(texts) / sizeof(texts[0]) == 85);
    return code >= 0 && code <= 84 ? texts[code] : "";
}

}  // namespace dirbridge
