// The error Pellion raises for a retired operation.
#include "components/pellion/PellionErrors.h"

#include "platform/automation/Error.h"

namespace pellion {

void raiseRetired(std::string_view method, const support::Info& info)
{
    support::Err_Raise(platform::Error(-1, "Pellion", platform::standardErrorText(-1)), method, info);
}

}  // namespace pellion
