// Lib_UserLib: the membership objects of the outside membership component, the user bound
// with the session's directory account.
#pragma once

#include <string_view>

#include "platform/automation/Object.h"

namespace support {

// A QxMembership.User bound to the user with the Session's REMOTE_ACCOUNT and
// REMOTE_PASSWORD; needs an object context.
platform::ObjectPtr UL_CreateUO(std::string_view userId);
platform::ObjectPtr UL_CreateMO();

}  // namespace support
