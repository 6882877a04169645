// RuleResult: the outcome of a business-rule check while the rules run. It holds the
// Traxis.ResultObject the caller gets back and whether the record still stands: every
// message added refuses the record, and a refused record is never written. The result
// object is reached by late binding, as the server component publishes it.
#pragma once

#include <string>
#include <utility>

#include "platform/automation/Conversions.h"
#include "platform/automation/Object.h"

namespace corvane {

class RuleResult {
public:
    explicit RuleResult(platform::ObjectPtr result) : m_result(std::move(result)) {}

    // Adds a message key (or a message text) and refuses the record.
    void refuse(const std::string& message)
    {
        m_result->call("AddError", message);
        m_accepted = false;
    }
    // Takes over the messages of a check that returned a result object of its own.
    void refuseWith(const platform::ObjectPtr& other)
    {
        m_result->call("AddResult", other);
        m_accepted = false;
    }
    // Refuses the record without a message of its own.
    void refuseSilently() { m_accepted = false; }

    bool accepted() const { return m_accepted; }
    const platform::ObjectPtr& result() const { return m_result; }

    static bool succeeded(const platform::ObjectPtr& result) { return platform::CBool(result->get("Success")); }

private:
    platform::ObjectPtr m_result;
    bool m_accepted = true;
};

}  // namespace corvane
