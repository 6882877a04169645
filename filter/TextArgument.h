// TextArgument: a text parameter of the automation classes from a late-bound argument.
#pragma once

#include <string>

#include "platform/automation/Object.h"

namespace gatewick {

// The argument as text, converted as CStr does (Empty is the empty text). Raises
// "Parameter not optional" when it is missing.
std::string textArgument(const platform::Args& args, size_t index);

}  // namespace gatewick
