// ObjectControl: the store's second creatable class. It has no members and no
// behaviour; it exists so that callers that create it by name keep working.
#pragma once

#include "platform/automation/Object.h"

namespace settara {

class ObjectControl : public platform::Object {
public:
    std::string className() const override { return "ObjectControl"; }
};

}  // namespace settara
