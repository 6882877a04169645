// TextArgument: text parameters of late-bound calls.
#include "filter/TextArgument.h"

#include "platform/automation/Conversions.h"

namespace gatewick {

std::string textArgument(const platform::Args& args, size_t index)
{
    // Coerced as a text parameter of a dual interface is: numbers become their text,
    // Empty the empty text, Null and objects without a default value fail.
    return platform::CStr(args.required(index));
}

}  // namespace gatewick
