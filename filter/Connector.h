// Connector: the login pages' entry to the filter's user table (Gatewick.Connector).
//
// Registers, reads and removes logged-in users of the one filter in this process.
// Free-threaded and stateless: any thread may call any Connector at any time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filter/User.h"
#include "platform/automation/Object.h"

namespace gatewick {

class Connector : public platform::Object {
public:
    std::string className() const override { return "Connector"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Logs the user out; nothing when the user is unknown.
    void RemoveUser(std::string_view iUserGUID);
    // The user's record as a User object, or null for an unknown user. Counts as a use.
    std::shared_ptr<User> GetUser(std::string_view iUserGUID);
    // A new, empty User object with this GUID; its Update replaces any registration.
    std::shared_ptr<User> CreateUser(std::string_view iUserGUID);
    // Seconds since 1970-01-01 UTC of the user's last use; 0 when the user is not cached.
    int32_t GetTimeStampForUserID(std::string_view iUserGUID);
};

}  // namespace gatewick
