// QueryInterface: asks an object for one of the directory interfaces by its identifier.
// The entry and validator interfaces also answer to the identifier of their previous
// version, for callers built against it.
#pragma once

#include <string_view>

#include "platform/automation/Object.h"

namespace profacet {

// The object itself when it implements the interface, else no object. The identifier
// may be given with or without braces, in any letter case.
platform::ObjectPtr QueryInterface(const platform::ObjectPtr& object, std::string_view iid);

}  // namespace profacet
