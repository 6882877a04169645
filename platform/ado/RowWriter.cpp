// Writing recordset rows back to their table.
#include "platform/ado/RowWriter.h"

#include <charconv>
#include <strings.h>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Raise.h"
#include "platform/ado/ValueConversion.h"

namespace platform::ado {

namespace {
const char* savepointName = "portalix_rowwriter";

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

void RowWriter::write(const std::vector<Row*>& rows)
{
    if (m_rows.baseTable.empty())
        raise(hr::IllegalOperation, "ADODB.Recordset",
              "Insufficient base table information for updating or refreshing: the recordset does not read "
              "from exactly one table.");
    m_base.clear();
    for (size_t i = 0; i < m_rows.columns().size(); ++i) {
        const auto& c = m_rows.columns()[i];
        if (!c.baseColumn.empty() && sameName(c.baseTable, m_rows.baseTable))
            m_base.push_back(static_cast<int>(i));
    }
    for (const Row* row : rows)
        if (row->state == RowState::Added || row->state == RowState::Modified)
            checkAssignable(*row);

    std::vector<Result> results(rows.size());
    auto writeAll = [&] {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = *rows[i];
            switch (row.state) {
            case RowState::Added: results[i] = insert(row); break;
            case RowState::Modified: results[i] = update(row); break;
            case RowState::Deleted: remove(row); break;
            default: break;
            }
        }
    };
    // One statement is all or nothing by itself; an added row read back after its insert
    // takes two, and a failed read must not leave the row added.
    if (rows.size() == 1 && !(rows[0]->state == RowState::Added && readsBack(*rows[0]))) {
        writeAll();
    } else {
        m_connection.savepoint(savepointName);
        try {
            writeAll();
            m_connection.releaseSavepoint(savepointName);
        } catch (...) {
            try {
                m_connection.rollbackToSavepoint(savepointName);
                m_connection.releaseSavepoint(savepointName);
            } catch (...) {
            }
            throw;
        }
    }

    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = *rows[i];
        if (row.state == RowState::Deleted) {
            row.state = RowState::Removed;
            continue;
        }
        if (row.state != RowState::Added && row.state != RowState::Modified)
            continue;
        auto& r = results[i];
        if (r.storedIsValues) {
            std::vector<StoredValue>().swap(row.stored);
        } else {
            row.stored.assign(m_rows.columns().size(), StoredValue());
            for (size_t k = 0; k < m_base.size(); ++k)
                row.stored[static_cast<size_t>(m_base[k])] = std::move(r.stored[k]);
        }
        for (size_t k = 0; k < m_base.size(); ++k)
            if (r.same.empty() || !r.same[k])
                row.values[static_cast<size_t>(m_base[k])] = std::move(r.values[k]);
        row.storedIsValues = r.storedIsValues;
        row.identity = r.identity;
        std::vector<Variant>().swap(row.original);
        std::vector<bool>().swap(row.changed);
        row.state = RowState::Unchanged;
    }
}

void RowWriter::checkAssignable(const Row& row) const
{
    for (size_t i = 0; i < row.changed.size(); ++i) {
        if (!row.changed[i])
            continue;
        const auto& c = m_rows.columns()[i];
        if (c.baseColumn.empty() || !sameName(c.baseTable, m_rows.baseTable))
            raise(hr::MultipleStepErrors, "ADODB.Recordset",
                  "Field '" + c.name + "' cannot be updated: it is not a column of table " + m_rows.baseTable + ".");
        if (!fitsLength(row.values[i], c.type, c.definedSize))  // the message only for a refused value
            checkLength(row.values[i], c.type, c.definedSize, "field '" + c.name + "'");
    }
}

std::string RowWriter::returningList() const
{
    std::string list;
    for (int i : m_base)
        list += m_connection.quoteName(m_rows.columns()[static_cast<size_t>(i)].baseColumn) + ", ";
    return list + m_connection.rowIdentityName();
}

std::string RowWriter::filterText() const
{
    std::string where = m_connection.rowIdentityName() + " = ?";
    for (int i : m_base)
        where += " AND " + m_connection.sameValueCondition(
                               m_connection.quoteName(m_rows.columns()[static_cast<size_t>(i)].baseColumn));
    return where;
}

void RowWriter::bindFilter(ProviderStatement& st, int& index, const Row& row) const
{
    if (!row.identity || (!row.storedIsValues && row.stored.size() != m_rows.columns().size()))
        raise(hr::IllegalOperation, "ADODB.Recordset",
              "Insufficient key column information for updating or refreshing table " + m_rows.baseTable + ".");
    st.bind(index++, StoredValue::ofInteger(*row.identity));
    for (int i : m_base) {
        const ColumnInfo& c = m_rows.columns()[static_cast<size_t>(i)];
        if (row.storedIsValues)
            st.bind(index++, storedValue(row.originalValue(static_cast<size_t>(i)), c.type, c.numericScale));
        else
            st.bind(index++, row.stored[static_cast<size_t>(i)]);
    }
}

RowWriter::Result RowWriter::readBack(ProviderStatement& st) const
{
    Result r;
    if (!st.next())
        return r;
    r.values.reserve(m_base.size());
    r.stored.reserve(m_base.size());
    for (size_t k = 0; k < m_base.size(); ++k) {
        StoredView v = st.column(static_cast<int>(k));
        r.values.push_back(typedValue(m_rows.columns()[static_cast<size_t>(m_base[k])], v));
        r.stored.push_back(StoredValue::of(v));
    }
    StoredView id = st.column(static_cast<int>(m_base.size()));
    if (id.kind == StoredKind::Integer)
        r.identity = id.integer;
    while (st.next()) {
    }
    return r;
}

const std::string& RowWriter::cachedSql(const std::string& key, const std::function<std::string()>& make)
{
    // Made once for the columns, whichever recordset opened on them writes; names are
    // quoted as this provider quotes them.
    return m_rows.columnSet().statement(m_connection.name() + ':' + key, make);
}

namespace {
std::string shape(char kind, const std::vector<int>& assigned)
{
    std::string key(1, kind);
    key.reserve(1 + 4 * assigned.size());
    char digits[16];
    for (int i : assigned) {
        auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        key.append(digits, end);
        key += ',';
    }
    return key;
}
}  // namespace

std::optional<RowWriter::Result> RowWriter::known(const Row& row, const std::vector<int>& assigned,
                                                  std::vector<StoredValue>& bound, int64_t identity,
                                                  bool inserted) const
{
    Result r;
    r.identity = identity;
    // Rows written here (and rows whose stored form already is their values encoded) keep
    // no separate stored copy: it is derived from the values when needed.
    r.storedIsValues = inserted || row.storedIsValues;
    r.values.reserve(m_base.size());
    r.same.reserve(m_base.size());
    if (!r.storedIsValues)
        r.stored.reserve(m_base.size());
    size_t next = 0;
    for (int i : m_base) {
        const ColumnInfo& c = m_rows.columns()[static_cast<size_t>(i)];
        while (next < assigned.size() && assigned[next] < i)
            ++next;
        if (next < assigned.size() && assigned[next] == i) {
            r.values.emplace_back();
            r.same.push_back(1);
            if (!r.storedIsValues)
                r.stored.push_back(std::move(bound[next]));
        } else if (c.autoIncrement && c.key && c.type == adInteger) {
            StoredValue id = StoredValue::ofInteger(identity);
            r.values.push_back(typedValue(c, id.view()));
            r.same.push_back(0);
            if (!r.storedIsValues)
                r.stored.push_back(std::move(id));
        } else if (!inserted) {
            r.values.emplace_back();
            r.same.push_back(1);
            if (!r.storedIsValues)
                r.stored.push_back(row.stored[static_cast<size_t>(i)]);
        } else if (c.omitted != ColumnInfo::Omitted::Unknown) {
            // Left out of the INSERT: Null, or the column's constant default.
            StoredValue v = c.omitted == ColumnInfo::Omitted::Null ? StoredValue::null() : c.omittedValue;
            r.values.push_back(typedValue(c, v.view()));
            r.same.push_back(0);
            if (!r.storedIsValues)
                r.stored.push_back(std::move(v));
        } else {
            return std::nullopt;  // a default or a value only the database knows: read it
        }
    }
    return r;
}

RowWriter::Result RowWriter::insert(const Row& row)
{
    std::vector<int> assigned;
    for (size_t i = 0; i < row.changed.size(); ++i)
        if (row.changed[i])
            assigned.push_back(static_cast<int>(i));
    const std::string& sql = cachedSql(shape('I', assigned), [&] {
        std::string names, marks;
        for (int i : assigned) {
            names += (names.empty() ? "" : ", ") + m_connection.quoteName(m_rows.columns()[static_cast<size_t>(i)].baseColumn);
            marks += marks.empty() ? "?" : ", ?";
        }
        return "INSERT INTO " + m_connection.quoteName(m_rows.baseTable) +
               (assigned.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
    });
    auto st = m_connection.prepareOwn(sql);
    std::vector<StoredValue> bound;
    bound.reserve(assigned.size());
    int index = 1;
    for (int i : assigned) {
        const auto& c = m_rows.columns()[static_cast<size_t>(i)];
        bound.push_back(storedValue(row.values[static_cast<size_t>(i)], c.type, c.numericScale));
        st->bind(index++, bound.back());
    }
    while (st->next()) {
    }
    int64_t identity = m_connection.lastInsertIdentity();
    if (auto r = known(row, assigned, bound, identity, true))
        return std::move(*r);
    return reread(identity);
}

bool RowWriter::readsBack(const Row& row) const
{
    for (int i : m_base) {
        const ColumnInfo& c = m_rows.columns()[static_cast<size_t>(i)];
        bool assigned = static_cast<size_t>(i) < row.changed.size() && row.changed[static_cast<size_t>(i)];
        if (!assigned && !(c.autoIncrement && c.key && c.type == adInteger) && c.omitted == ColumnInfo::Omitted::Unknown)
            return true;
    }
    return false;
}

// The row as the database holds it after a write: generated keys, defaults, conversions.
RowWriter::Result RowWriter::reread(int64_t identity) const
{
    auto st = m_connection.prepareOwn("SELECT " + returningList() + " FROM " + m_connection.quoteName(m_rows.baseTable) +
                                      " WHERE " + m_connection.rowIdentityName() + " = ?");
    st->bind(1, StoredValue::ofInteger(identity));
    Result r = readBack(*st);
    if (r.values.empty())
        raise(hr::E_FAIL, "ADODB.Recordset", "The written row of table " + m_rows.baseTable + " could not be read back.");
    return r;
}

RowWriter::Result RowWriter::update(const Row& row)
{
    std::vector<int> assigned;
    for (size_t i = 0; i < row.changed.size(); ++i)
        if (row.changed[i])
            assigned.push_back(static_cast<int>(i));
    if (assigned.empty()) {  // nothing assigned: the row stays as read
        Result same;
        same.storedIsValues = row.storedIsValues;
        for (int i : m_base) {
            same.values.push_back(row.values[static_cast<size_t>(i)]);
            if (!same.storedIsValues)
                same.stored.push_back(row.stored.empty() ? StoredValue() : row.stored[static_cast<size_t>(i)]);
        }
        same.identity = row.identity;
        return same;
    }
    const std::string& sql = cachedSql(shape('U', assigned), [&] {
        std::string sets;
        for (int i : assigned)
            sets += (sets.empty() ? "" : ", ") + m_connection.quoteName(m_rows.columns()[static_cast<size_t>(i)].baseColumn) +
                    " = ?";
        return "UPDATE " + m_connection.quoteName(m_rows.baseTable) + " SET " + sets + " WHERE " + filterText();
    });
    auto st = m_connection.prepareOwn(sql);
    std::vector<StoredValue> bound;
    bound.reserve(assigned.size());
    int index = 1;
    for (int i : assigned) {
        const auto& c = m_rows.columns()[static_cast<size_t>(i)];
        bound.push_back(storedValue(row.values[static_cast<size_t>(i)], c.type, c.numericScale));
        st->bind(index++, bound.back());
    }
    bindFilter(*st, index, row);
    while (st->next()) {
    }
    if (st->changes() == 0)
        raise(hr::RowConflict, "ADODB.Recordset",
              "Row cannot be located for updating. Some values may have been changed since it was last read.");
    if (auto r = known(row, assigned, bound, *row.identity, false))
        return std::move(*r);
    return reread(*row.identity);
}

void RowWriter::remove(const Row& row)
{
    const std::string& sql = cachedSql("D", [&] {
        return "DELETE FROM " + m_connection.quoteName(m_rows.baseTable) + " WHERE " + filterText();
    });
    auto st = m_connection.prepareOwn(sql);
    int index = 1;
    bindFilter(*st, index, row);
    while (st->next()) {
    }
    if (st->changes() == 0)
        raise(hr::RowConflict, "ADODB.Recordset",
              "Row cannot be located for deleting. Some values may have been changed since it was last read.");
}

}  // namespace platform::ado
