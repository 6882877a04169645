// BoundMember: the one membership user (QxMembership.User) that a User or TUser object
// keeps bound, so that a run of getters for one user binds once. Asking about another
// user id (compared case-sensitively) binds anew with the Session's directory account.
#pragma once

#include <string>

#include "platform/automation/Object.h"

namespace corvane {

class BoundMember {
public:
    // The member bound to `userId`, bound now when the cached one is bound to another id.
    // Failures are raised under "Utility.GetAUObject".
    platform::ObjectPtr get(const std::string& userId);
    void reset() { m_user.reset(); }

private:
    platform::ObjectPtr m_user;
};

}  // namespace corvane
