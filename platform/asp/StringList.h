// StringList: the values one name has in a request collection (a form field or query
// argument sent several times). Its default value joins them with ", ", as scripts read
// Request.Form("x"); an absent name gives an empty list whose value is Empty.
#pragma once

#include <string>
#include <vector>

#include "platform/automation/Object.h"

namespace platform::asp {

class StringList : public Object {
public:
    explicit StringList(std::vector<std::string> values = {}) : m_values(std::move(values)) {}
    std::string className() const override { return "IStringList"; }
    const DispatchTable& dispatchTable() const override;

    int32_t Count() const { return static_cast<int32_t>(m_values.size()); }
    // 1-based; out of range raises 5.
    const std::string& Item(int32_t index) const;
    // The joined text, or Empty when the list is empty.
    Variant value() const;
    std::string text() const;
    const std::vector<std::string>& values() const { return m_values; }

private:
    std::vector<std::string> m_values;
};

}  // namespace platform::asp
