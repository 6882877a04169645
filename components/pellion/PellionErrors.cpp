// The errors Pellion raises for operations it does not carry.
#include "components/pellion/PellionErrors.h"

#include "platform/automation/Error.h"

namespace pellion {

void raiseNotAvailable(const std::string& className, const std::string& operation)
{
    throw platform::Error(perr::eNotAvailable, "Pellion." + className,
                          "Pellion." + className + "." + operation + " is not available in this version.");
}

void raiseRetired(std::string_view method, const support::Info& info)
{
    support::Err_Raise(platform::Error(-1, "Pellion", platform::standardErrorText(-1)), method, info);
}

}  // namespace pellion
