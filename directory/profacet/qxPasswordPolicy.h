// qxPasswordPolicy: the fixed outcomes of a credential check (ValidateEx). A positive
// outcome, the seconds until the password expires, is not a member.
#pragma once

#include <cstdint>

namespace profacet {

// {14B18DE0-EA0B-473D-B5D0-F86FBB7F52AE}
enum qxPasswordPolicy : int32_t {
    NO_PASSWORD_CONTROLS = 0,
    E_PASSWORDEXPIRED = -4,
    E_INVALIDARGS = -2,
    E_NOSUCHUSER = -3,
    E_ACCOUNTLOCKOUT = -5,
};

}  // namespace profacet
