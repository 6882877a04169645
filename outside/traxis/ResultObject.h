// ResultObject: the outcome of one business-rule write: the message keys of what was
// refused (for the record or for one field) and the keys of the rows written. Success
// holds while no message was added.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"

namespace traxis {

class ResultObject : public platform::Object {
public:
    ResultObject();
    std::string className() const override { return "ResultObject"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Takes over the other result's messages and return keys.
    void AddResult(const ResultObject& other);
    void AddError(std::string messageKey);
    void AddFieldError(std::string messageKey, std::string fieldName);
    bool Success() const { return m_errors.empty() && m_fieldErrors.empty(); }
    const std::shared_ptr<platform::Dictionary>& ReturnKeys() const { return m_returnKeys; }
    void AddReturnKey(const platform::Variant& name, const platform::Variant& value);

    const std::vector<std::string>& errors() const { return m_errors; }
    // (message key, field) in the order added.
    const std::vector<std::pair<std::string, std::string>>& fieldErrors() const { return m_fieldErrors; }

private:
    std::vector<std::string> m_errors;
    std::vector<std::pair<std::string, std::string>> m_fieldErrors;
    std::shared_ptr<platform::Dictionary> m_returnKeys;
};

}  // namespace traxis
