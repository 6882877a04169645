// Fields: the columns of a recordset, by 0-based index or by name (without letter
// case; the first of a repeated name). On a closed recordset, Append defines the fields
// of a fabricated recordset that Open then creates in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Recordset;

class Fields : public Object {
public:
    explicit Fields(Recordset* owner) : m_owner(owner) {}
    ~Fields() override;
    std::string className() const override { return "Fields"; }
    const DispatchTable& dispatchTable() const override;

    int32_t Count() const;
    // Index (number) or name (text); an unknown one raises ADO's item-not-found error.
    const std::shared_ptr<Field>& Item(const Variant& indexOrName) const;
    const std::shared_ptr<Field>& Item(int32_t index) const;
    const std::shared_ptr<Field>& Item(std::string_view name) const;
    // -1 when there is no such field.
    int find(std::string_view name) const;

    void Append(const std::string& name, DataTypeEnum type, int32_t definedSize = 0, int32_t attributes = 0,
                const Variant& fieldValue = Variant::missing());
    void Delete(const Variant& indexOrName);

    // The recordset opened or closed: one Field per column, or none.
    void rebuild(size_t count);
    // The columns were described again: `from[i]` is the old index of new column i, or -1.
    void remap(const std::vector<int>& from);
    void orphan();

private:
    const std::shared_ptr<Field>& field(size_t index) const;

    Recordset* m_owner;
    mutable std::vector<std::shared_ptr<Field>> m_fields;  // null until first asked for
};

}  // namespace platform::ado
