/*
 * Returns the cached member while its BoundUserID equals the requested id, otherwise creates and
 * caches a new one.
 */
#include "components/corvane/user/BoundMember.h"

#include "components/support/ErrorHandling.h"
#include "components/support/UserLib.h"
#include "platform/automation/Conversions.h"

namespace corvane {

platform::ObjectPtr BoundMember::get(const std::string& userId)
{
    try {
        if (m_user && platform::CStr(m_user->get("BoundUserID")) == userId)
            return m_user;
        // Cleared first, so a failed creation leaves nothing cached.
        m_user.reset();
        m_user = support::UL_CreateUO(userId);
        return m_user;
    } catch (...) {
        support::Err_Raise("Utility.GetAUObject");
        throw;
    }
}

}  // namespace corvane
