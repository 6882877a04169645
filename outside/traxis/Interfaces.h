// The server component's interfaces that the system's classes implement. The referential
// checker and the pages call them late-bound by name, so an implementing class lists
// these members in its dispatch table as well.
#pragma once

#include <memory>
#include <string>

#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace traxis {

class ResultObject;

// Whether keys are still used by the implementer's rows (Exists), and clearing the rows
// that depend on a row about to be deleted (BeforeDelete).
class IReferentialIntegrity {
public:
    virtual ~IReferentialIntegrity() = default;
    virtual bool Exists(const std::string& iOrigin, const platform::SafeArray& iKeys, const platform::SafeArray& iValues) = 0;
    virtual bool BeforeDelete(const std::string& iOrigin, const platform::SafeArray& iKeys,
                              const platform::SafeArray& iValues) = 0;
};

// Writes of a business data object under the business rules.
class BusinessRules {
public:
    virtual ~BusinessRules() = default;
    virtual std::shared_ptr<ResultObject> Insert(const platform::Variant& iBDO) = 0;
    virtual std::shared_ptr<ResultObject> Update(const platform::Variant& iBDO) = 0;
    virtual std::shared_ptr<ResultObject> Delete(const platform::Variant& iBDO) = 0;
    virtual platform::Variant GetInstance(const platform::Variant& iBDO) = 0;
};

// The server component's own activation interface, called by the classes themselves.
class IObjectControl {
public:
    virtual ~IObjectControl() = default;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
};

}  // namespace traxis
