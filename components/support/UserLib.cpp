/*
 * Creates membership objects through Gen_GetComponent and binds a user with the account and
 * password read from the object context's Session item. Any failure is raised again through
 * Err_Raise under the procedure's name.
 */
#include "components/support/UserLib.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/ObjectContext.h"

namespace support {

using namespace platform;

namespace {
// Reads the session's default member (dispatch id 0) with the name as its argument and converts
// the result to text.
std::string sessionValue(const ObjectPtr& session, const char* name)
{
    Variant args[] = {Variant(name)};
    return CStr(session->invokeDispid(0, InvokeKind::PropertyGet, args));
}
}  // namespace

ObjectPtr UL_CreateUO(std::string_view userId)
{
    try {
        auto* ctx = context::GetObjectContext();
        if (!ctx)
            throw Error(static_cast<int32_t>(0x80040000), "Corvane.dll", "Unable to get object context");
        ObjectPtr user = Gen_GetComponent("QxMembership.User");
        Variant sessionItem = ctx->Item("Session");
        // The Session item must hold a set object; otherwise error 91 is raised.
        if (!sessionItem.isObject() || !sessionItem.asObject())
            raiseStandard(err::ObjectVariableNotSet, "Corvane.dll");
        const ObjectPtr& session = sessionItem.asObject();
        std::string account = sessionValue(session, "REMOTE_ACCOUNT");
        std::string password = sessionValue(session, "REMOTE_PASSWORD");
        // BindAs receives the user id, the account and the password in that order.
        user->call("BindAs", std::string(userId), account, password);
        return user;
    } catch (...) {
        Err_Raise("Lib_UserLib.UL_CreateUO");
        throw;
    }
}

ObjectPtr UL_CreateMO()
{
    try {
        return Gen_GetComponent("QxMembership.Members");
    } catch (...) {
        Err_Raise("Lib_UserLib.UL_CreateMO");
        throw;
    }
}

}  // namespace support
