// A column of a recordset's current row.
#include "platform/ado/Field.h"

#include "platform/ado/Raise.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Text.h"

namespace platform::ado {

// orphan clears m_owner when the collection is rebuilt, remapped or destroyed; every accessor goes
// through here, so a stale Field raises object-closed instead of following a null owner.
Recordset& Field::owner() const
{
    if (!m_owner)
        raise(hr::ObjectClosed, "ADODB.Field", "Operation is not allowed when the object is closed.");
    return *m_owner;
}

// m_index is not range-checked here; Fields keeps it in step with the columns through moveTo and
// orphan.
const ColumnInfo& Field::column() const { return owner().columns()[static_cast<size_t>(m_index)]; }

const std::string& Field::Name() const { return column().name; }
const Variant& Field::Value() const { return owner().value(m_index); }
void Field::setValue(const Variant& value) { owner().setValue(m_index, value); }
DataTypeEnum Field::Type() const { return column().type; }
int32_t Field::DefinedSize() const { return column().definedSize; }
uint8_t Field::Precision() const { return column().precision; }
uint8_t Field::NumericScale() const { return column().numericScale; }
const Variant& Field::OriginalValue() const { return owner().originalValue(m_index); }
Variant Field::UnderlyingValue() const { return owner().underlyingValue(m_index); }

// Wide text types, and columns typed by their value, count two bytes per character from Len, so 3
// characters in adVarWChar give 6; other texts give their byte length, arrays their element count,
// and everything else the defined size.
int32_t Field::ActualSize() const
{
    const Variant& v = Value();
    if (v.isNull() || v.isEmpty())
        return 0;
    if (v.isString()) {
        DataTypeEnum t = Type();
        bool wide = t == adWChar || t == adVarWChar || t == adLongVarWChar || t == adBSTR || column().typedByValue;
        return wide ? Len(v.asString()) * 2 : static_cast<int32_t>(v.asString().size());
    }
    if (v.isArray())
        return static_cast<int32_t>(v.asArray().size());
    return DefinedSize();
}

// Updatable only with a base column and no auto-increment; adFldFixed is also set for any column
// of defined size 8 or less, whatever its type.
int32_t Field::Attributes() const
{
    const ColumnInfo& c = column();
    int32_t a = adFldUnknownUpdatable;
    if (!c.baseColumn.empty() && !c.autoIncrement)
        a |= adFldUpdatable;
    if (c.nullable)
        a |= adFldIsNullable | adFldMayBeNull;
    if (c.key)
        a |= adFldKeyColumn;
    if (c.type == adChar || c.type == adWChar || c.type == adBinary || c.definedSize <= 8)
        a |= adFldFixed;
    if (c.type == adLongVarWChar || c.type == adLongVarChar || c.type == adLongVarBinary)
        a |= adFldLong;
    return a;
}

const DispatchTable& Field::dispatchTable() const
{
    using E = DispatchTable::Entry<Field>;
    // A property put receives its new value as the last argument.
    auto last = [](Args& a) -> const Variant& { return a.required(a.count() - 1); };
    static const DispatchTable table = DispatchTable::of<Field>({
        E{"ActualSize", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(f.ActualSize()); }},
        E{"Attributes", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(f.Attributes()); }},
        E{"DefinedSize", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(f.DefinedSize()); }},
        E{"Name", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(f.Name()); }},
        E{"Type", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(int32_t(f.Type())); }},
        E{"Value", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return f.Value(); }, 0},
        E{"Value", InvokeKind::PropertyPut, 1,
          [last](Field& f, Args& a) {
              f.setValue(last(a));
              return Variant();
          },
          0},
        E{"Precision", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return Variant(uint8_t(f.Precision())); }},
        E{"NumericScale", InvokeKind::PropertyGet, 0,
          [](Field& f, Args&) { return Variant(uint8_t(f.NumericScale())); }},
        E{"OriginalValue", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return f.OriginalValue(); }},
        E{"UnderlyingValue", InvokeKind::PropertyGet, 0, [](Field& f, Args&) { return f.UnderlyingValue(); }},
    });
    return table;
}

}  // namespace platform::ado
