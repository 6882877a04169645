// Raising ADO errors.
#include "platform/ado/Raise.h"

namespace platform::ado {

void raise(int32_t number, std::string_view source, std::string description)
{
    throw platform::Error(number, std::string(source), std::move(description));
}

}  // namespace platform::ado
