// The message texts of LDAPException codes. Each text stands beside the code whose
// meaning it gives (RFC 4511, the client-side codes of the C LDAP interface), so that a
// text can no longer slip to a neighbouring code; the texts keep the spelling callers and
// event readers know ("Sucessful").
#include "directory/dirbridge/LdapException.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "directory/dirbridge/DirectoryText.h"

namespace dirbridge {

const char* ResultCodeText(int32_t code)
{
    static constexpr std::pair<int32_t, const char*> texts[] = {
        {0, "Sucessful request."},
        {1, "Operations error occurred."},
        {2, "Protocol error occurred."},
        {3, "Time limit has exceeded."},
        {4, "Size limit has exceeded."},
        {5, "Compare yielded FALSE."},
        {6, "Compare yielded TRUE."},
        {7, "The authentication method is not supported."},
        {8, "Strong authentication is required."},
        {9, "Partial results and referrals received."},
        {10, "Referral occurred."},
        {11, "Administration limit on the server has exceeded."},
        {12, "Critical extension is unavailable."},
        {13, "Confidentiality is required."},
        {14, "Intermediary bind result for multi-stage binds"},
        {16, "Requested attribute does not exist."},
        {17, "The type is not defined.  "},
        {18, "An inappropriate matching occurred. "},
        {19, "A constraint violation occurred."},
        {20, "The attribute exists or the value has been assigned."},
        {21, "The syntax is invalid."},
        {32, "Object does not exist."},
        {33, "The alias is invalid."},
        {34, "The distinguished name has an invalid syntax."},
        {35, "The object is a leaf."},
        {36, "Cannot de-reference the alias."},
        {48, "Authentication is inappropriate."},
        {49, "The supplied credential is invalid."},
        {50, "The user has insufficient access rights."},
        {51, "The server is busy."},
        {52, "The server is unavailable."},
        {53, "The server does not handle directory requests."},
        {54, "The chain of referrals has looped back to a referring server."},
        {64, "There was a naming violation."},
        {65, "There was an object class violation."},
        {66, "Operation is not allowed on a non-leaf object."},
        {67, "Operation is not allowed on RDN."},
        {68, "The object already exists."},
        {69, "Cannot modify object class."},
        {70, "Results returned are too large."},
        {71, "Multiple directory service agents are affected."},
        {80, "Unknown error occurred."},
        {81, "Cannot contact the LDAP server."},
        {82, "Local error occurred."},
        {83, "Encoding error occurred."},
        {84, "Decoding error occurred."},
        {85, "The search was timed out."},
        {86, "Unknown authentication error occurred."},
        {87, "The search filter is incorrect."},
        {88, "The user has canceled the operation."},
        {89, "An incorrect parameter was passed to a routine."},
        {90, "The system is out of memory."},
        {91, "Cannot establish a connection to the server."},
        {92, "The feature is not supported."},
        {93, "The ldap function did not find the specified control."},
        {94, "No results were returned."},
        {95, "Additional results are to be returned."},
        {96, "Client loop was detected."},
        {97, "The referral limit was exceeded."},
    };
    auto it = std::find_if(std::begin(texts), std::end(texts), [code](const auto& row) { return row.first == code; });
    return it != std::end(texts) && it->first == code ? it->second : "";
}

const char* ExceptionText(const LDAPException& e)
{
    if (!e.server) {
        switch (e.code) {
        case pool_code::InvalidPointer:
            return "Invalid Pointer";
        case pool_code::PoolFull:
            return "No more free connections available. Server capacity full.";
        case pool_code::OutOfMemory:
            return "Out of memory!";
        }
    }
    return ResultCodeText(e.code);
}

std::string ExceptionMessage(const LDAPException& e)
{
    std::string message = std::to_string(e.code) + "::" + ExceptionText(e);
    if (e.server)
        message += " " + ServerNote(e.server->host, e.server->port);
    return message;
}

}  // namespace dirbridge
