// The field collection of a recordset.
#include "platform/ado/Fields.h"

#include <strings.h>

#include "platform/ado/Raise.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace platform::ado {

namespace {
[[noreturn]] void notFound(const std::string& what)
{
    raise(hr::ItemNotFound, "ADODB.Fields",
          "Item cannot be found in the collection corresponding to the requested name or ordinal: " + what + ".");
}
}  // namespace

Fields::~Fields() { orphan(); }

// Open: one slot per column. Closed: the fields being defined for a fabricated recordset. Without
// an owner: 0.
int32_t Fields::Count() const
{
    if (m_owner && m_owner->State() == adStateOpen)
        return static_cast<int32_t>(m_fields.size());
    return m_owner ? static_cast<int32_t>(m_owner->appendedColumns().size()) : 0;
}

// On a closed recordset it searches columns() itself; comparing lengths first makes strncasecmp a
// full, case-free comparison, and the first match wins.
int Fields::find(std::string_view name) const
{
    if (!m_owner)
        return -1;
    if (m_owner->State() == adStateOpen)
        return m_owner->findColumn(name);
    const auto& cols = m_owner->columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.size() == name.size() && strncasecmp(cols[i].name.data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

// The returned reference points into m_fields and stays valid only until rebuild or remap replace
// its contents.
const std::shared_ptr<Field>& Fields::field(size_t index) const
{
    // Made on first use: most opens touch few of their fields, many none.
    auto& f = m_fields[index];
    if (!f)
        f = std::make_shared<Field>(m_owner, static_cast<int>(index));
    return f;
}

const std::shared_ptr<Field>& Fields::Item(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_fields.size())
        notFound("index " + std::to_string(index));
    return field(static_cast<size_t>(index));
}

const std::shared_ptr<Field>& Fields::Item(std::string_view name) const
{
    int i = find(name);
    // Besides an unknown name, this also rejects an index that has no slot in m_fields.
    if (i < 0 || static_cast<size_t>(i) >= m_fields.size())
        notFound("'" + std::string(name) + "'");
    return field(static_cast<size_t>(i));
}

const std::shared_ptr<Field>& Fields::Item(const Variant& indexOrName) const
{
    if (indexOrName.isString())
        return Item(std::string_view(indexOrName.asString()));
    // A non-text argument goes through CLng, which raises for a value that is not a number.
    return Item(CLng(indexOrName));
}

void Fields::Append(const std::string& name, DataTypeEnum type, int32_t definedSize, int32_t attributes,
                    const Variant&)
{
    if (!m_owner || m_owner->State() == adStateOpen)
        raise(hr::IllegalOperation, "ADODB.Fields", "Operation is not allowed in this context: fields can be appended only to a closed recordset.");
    if (find(name) >= 0)
        raise(hr::IllegalOperation, "ADODB.Fields", "A field named '" + name + "' already exists.");
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = definedSize;
    // attributes of 0 mean nullable; Numeric and Decimal columns get a precision of 18.
    c.nullable = (attributes & (adFldIsNullable | adFldMayBeNull)) != 0 || attributes == 0;
    if (type == adNumeric || type == adDecimal)
        c.precision = 18;
    m_owner->appendedColumns().push_back(std::move(c));
}

void Fields::Delete(const Variant& indexOrName)
{
    if (!m_owner || m_owner->State() == adStateOpen)
        raise(hr::IllegalOperation, "ADODB.Fields", "Operation is not allowed in this context: the recordset is open.");
    auto& cols = m_owner->appendedColumns();
    // A name is resolved by find, a number by CLng; either is then bounds-checked against the
    // appended columns.
    int i = indexOrName.isString() ? find(indexOrName.asString()) : CLng(indexOrName);
    if (i < 0 || static_cast<size_t>(i) >= cols.size())
        notFound(CStr(indexOrName));
    cols.erase(cols.begin() + i);
}

// Existing Field objects are orphaned first, so scripts still holding them get object-closed; the
// new slots are empty until field fills them.
void Fields::rebuild(size_t count)
{
    for (auto& f : m_fields)
        if (f)
            f->orphan();
    m_fields.clear();
    m_fields.resize(count);
}

// For from = {2, -1, 0}, the old Field 2 becomes new 0, old 0 becomes new 2, and new 1 stays
// empty. Moved entries leave null behind, so the orphan loop after it reaches only Fields whose
// column is gone.
void Fields::remap(const std::vector<int>& from)
{
    std::vector<std::shared_ptr<Field>> moved(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i] >= 0 && static_cast<size_t>(from[i]) < m_fields.size() && m_fields[static_cast<size_t>(from[i])]) {
            moved[i] = std::move(m_fields[static_cast<size_t>(from[i])]);
            moved[i]->moveTo(static_cast<int>(i));
        }
    for (auto& f : m_fields)
        if (f)
            f->orphan();  // a column that is gone
    m_fields = std::move(moved);
}

void Fields::orphan()
{
    for (auto& f : m_fields)
        if (f)
            f->orphan();
    m_owner = nullptr;
}

const DispatchTable& Fields::dispatchTable() const
{
    using E = DispatchTable::Entry<Fields>;
    static const DispatchTable table = DispatchTable::of<Fields>({
        E{"Count", InvokeKind::PropertyGet, 0, [](Fields& f, Args&) { return Variant(f.Count()); }},
        E{"Refresh", InvokeKind::Method, 0, [](Fields&, Args&) { return Variant(); }},
        E{"Item", InvokeKind::PropertyGet, 1, [](Fields& f, Args& a) { return Variant(f.Item(a.required(0))); }, 0},
        E{"Append", InvokeKind::Method, 5,
          [](Fields& f, Args& a) {
              // Missing size and attributes default to 0; the fifth argument is passed on, and
              // Append ignores it.
              f.Append(CStr(a.required(0)), static_cast<DataTypeEnum>(CLng(a.required(1))),
                       a.isMissing(2) ? 0 : CLng(a[2]), a.isMissing(3) ? 0 : CLng(a[3]), a[4]);
              return Variant();
          }},
        E{"Delete", InvokeKind::Method, 1,
          [](Fields& f, Args& a) {
              f.Delete(a.required(0));
              return Variant();
          }},
    });
    return table;
}

}  // namespace platform::ado
