#include "directory/dirbridge/LdapCodeNames.h"

#include <map>

namespace dirbridge {

std::string LdapCodeName(int32_t code)
{
    static const std::map<int32_t, const char*> names = {
        {1, "LDAP_OPERATIONS_ERROR"},
        {2, "LDAP_PROTOCOL_ERROR"},
        {3, "LDAP_TIMELIMIT_EXCEEDED"},
        {4, "LDAP_SIZELIMIT_EXCEEDED"},
        {5, "LDAP_COMPARE_FALSE"},
        {6, "LDAP_COMPARE_TRUE"},
        {7, "LDAP_STRONG_AUTH_NOT_SUPPORTED"},
        {8, "LDAP_STRONG_AUTH_REQUIRED"},
        {10, "LDAP_REFERRAL"},
        {11, "LDAP_ADMINLIMIT_EXCEEDED"},
        {12, "LDAP_UNAVAILABLE_CRITICAL_EXTENSION"},
        {13, "LDAP_CONFIDENTIALITY_REQUIRED"},
        {14, "LDAP_SASL_BIND_IN_PROGRESS"},
        {16, "LDAP_NO_SUCH_ATTRIBUTE"},
        {17, "LDAP_UNDEFINED_TYPE"},
        {18, "LDAP_INAPPROPRIATE_MATCHING"},
        {19, "LDAP_CONSTRAINT_VIOLATION"},
        {20, "LDAP_TYPE_OR_VALUE_EXISTS"},
        {21, "LDAP_INVALID_SYNTAX"},
        {32, "LDAP_NO_SUCH_OBJECT"},
        {33, "LDAP_ALIAS_PROBLEM"},
        {34, "LDAP_INVALID_DN_SYNTAX"},
        {35, "LDAP_IS_LEAF"},
        {36, "LDAP_ALIAS_DEREF_PROBLEM"},
        {48, "LDAP_INAPPROPRIATE_AUTH"},
        {49, "LDAP_INVALID_CREDENTIALS"},
        {50, "LDAP_INSUFFICIENT_ACCESS"},
        {51, "LDAP_BUSY"},
        {52, "LDAP_UNAVAILABLE"},
        {53, "LDAP_UNWILLING_TO_PERFORM"},
        {54, "LDAP_LOOP_DETECT"},
        {64, "LDAP_NAMING_VIOLATION"},
        {65, "LDAP_OBJECT_CLASS_VIOLATION"},
        {66, "LDAP_NOT_ALLOWED_ON_NONLEAF"},
        {67, "LDAP_NOT_ALLOWED_ON_RDN"},
        {68, "LDAP_ALREADY_EXISTS"},
        {69, "LDAP_NO_OBJECT_CLASS_MODS"},
        {70, "LDAP_RESULTS_TOO_LARGE"},
        {71, "LDAP_AFFECTS_MULTIPLE_DSAS"},
        {80, "LDAP_OTHER"},
        {81, "LDAP_SERVER_DOWN"},
        {82, "LDAP_LOCAL_ERROR"},
        {83, "LDAP_ENCODING_ERROR"},
        {84, "LDAP_DECODING_ERROR"},
        {85, "LDAP_TIMEOUT"},
        {86, "LDAP_AUTH_UNKNOWN"},
        {87, "LDAP_FILTER_ERROR"},
        {88, "LDAP_USER_CANCELLED"},
        {89, "LDAP_PARAM_ERROR"},
        {90, "LDAP_NO_MEMORY"},
        {91, "LDAP_CONNECT_ERROR"},
        {92, "LDAP_NOT_SUPPORTED"},
        {93, "LDAP_CONTROL_NOT_FOUND"},
        {94, "LDAP_NO_RESULTS_RETURNED"},
        {95, "LDAP_MORE_RESULTS_TO_RETURN"},
        {96, "LDAP_CLIENT_LOOP"},
        {97, "LDAP_REFERRAL_LIMIT_EXCEEDED"},
    };
    auto it = names.find(code);
    return it != names.end() ? it->second : "LDAP_UNKNOWN_CODE(" + std::to_string(code) + ")";
}

}  // namespace dirbridge
