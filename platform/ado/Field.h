// Field: one column of a recordset's current row. A Field object stays valid for the
// life of its recordset's open state; read after the recordset went away it raises
// "object closed". Value reads and writes go to the current row; writing starts an edit
// that Update sends (or, in batch mode, keeps until UpdateBatch).
#pragma once

#include <string>

#include "platform/ado/AdoEnums.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Recordset;
struct ColumnInfo;

class Field : public Object {
public:
    Field(Recordset* owner, int index) : m_owner(owner), m_index(index) {}
    std::string className() const override { return "Field"; }
    const DispatchTable& dispatchTable() const override;

    const std::string& Name() const;
    const Variant& Value() const;
    void setValue(const Variant& value);
    DataTypeEnum Type() const;
    int32_t DefinedSize() const;
    // Bytes of a text or binary value as stored (UTF-16 bytes for Unicode texts).
    int32_t ActualSize() const;
    uint8_t Precision() const;
    uint8_t NumericScale() const;
    int32_t Attributes() const;
    // The value as last read from the database.
    const Variant& OriginalValue() const;
    // The value the database holds now (read again from the table).
    Variant UnderlyingValue() const;

    int index() const { return m_index; }
    void orphan() { m_owner = nullptr; }
    void moveTo(int index) { m_index = index; }

private:
    Recordset& owner() const;
    const ColumnInfo& column() const;

    Recordset* m_owner;
    int m_index;
};

}  // namespace platform::ado
