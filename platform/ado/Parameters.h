// Parameters: a Command's parameters in placeholder order, by 0-based index or by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Parameter.h"
#include "platform/automation/Object.h"

namespace platform::ado {

// Holds shared pointers, so a Parameter appended here stays alive while the script also holds it;
// Item and Delete both resolve through position, which raises for an unknown index or name.
class Parameters : public Object {
public:
    std::string className() const override { return "Parameters"; }
    const DispatchTable& dispatchTable() const override;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    const std::shared_ptr<Parameter>& Item(const Variant& indexOrName) const;
    void Append(std::shared_ptr<Parameter> parameter);
    void Delete(const Variant& indexOrName);

    // Read-only access to the parameters in collection order.
    const std::vector<std::shared_ptr<Parameter>>& items() const { return m_items; }

private:
    size_t position(const Variant& indexOrName) const;
    std::vector<std::shared_ptr<Parameter>> m_items;
};

}  // namespace platform::ado
