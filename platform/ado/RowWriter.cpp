// Writing recordset rows back to their table.
#include "platform/ado/RowWriter.h"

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
    for (size_t i = 0; i < m_rows.columns.size(); ++i) {
        const auto& c = m_rows.columns[i];
        if (!c.baseColumn.empty() && sameName(c.baseTable, m_rows.baseTable))
            m_base.push_back(static_cast<int>(i));
    }
    for (const Row* row : rows)
        if (row->state == RowState::Added || row->state == RowState::Modified)
            checkAssignable(*row);

    std::vector<Result> results(rows.size());
    m_connection.savepoint(savepointName);
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = *rows[i];
            switch (row.state) {
            case RowState::Added: results[i] = insert(row); break;
            case RowState::Modified: results[i] = update(row); break;
            case RowState::Deleted: remove(row); break;
            default: break;
            }
        }
        m_connection.releaseSavepoint(savepointName);
    } catch (...) {
        try {
            m_connection.rollbackToSavepoint(savepointName);
            m_connection.releaseSavepoint(savepointName);
        } catch (...) {
        }
        throw;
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
        row.stored.assign(m_rows.columns.size(), StoredValue());
        for (size_t k = 0; k < m_base.size(); ++k) {
            row.values[static_cast<size_t>(m_base[k])] = std::move(r.values[k]);
            row.stored[static_cast<size_t>(m_base[k])] = std::move(r.stored[k]);
        }
        row.identity = r.identity;
        row.original.clear();
        row.changed.clear();
        row.state = RowState::Unchanged;
    }
}

void RowWriter::checkAssignable(const Row& row) const
{
    for (size_t i = 0; i < row.changed.size(); ++i) {
        if (!row.changed[i])
            continue;
        const auto& c = m_rows.columns[i];
        if (c.baseColumn.empty() || !sameName(c.baseTable, m_rows.baseTable))
            raise(hr::MultipleStepErrors, "ADODB.Recordset",
                  "Field '" + c.name + "' cannot be updated: it is not a column of table " + m_rows.baseTable + ".");
        checkLength(row.values[i], c.type, c.definedSize, "field '" + c.name + "'");
    }
}

std::string RowWriter::returningList() const
{
    std::string list;
    for (int i : m_base)
        list += m_connection.quoteName(m_rows.columns[static_cast<size_t>(i)].baseColumn) + ", ";
    return list + m_connection.rowIdentityName();
}

std::string RowWriter::filterText() const
{
    std::string where = m_connection.rowIdentityName() + " = ?";
    for (int i : m_base)
        where += " AND " + m_connection.quoteName(m_rows.columns[static_cast<size_t>(i)].baseColumn) + " IS ?";
    return where;
}

void RowWriter::bindFilter(ProviderStatement& st, int& index, const Row& row) const
{
    if (!row.identity || row.stored.size() != m_rows.columns.size())
        raise(hr::IllegalOperation, "ADODB.Recordset",
              "Insufficient key column information for updating or refreshing table " + m_rows.baseTable + ".");
    st.bind(index++, StoredValue::ofInteger(*row.identity));
    for (int i : m_base)
        st.bind(index++, row.stored[static_cast<size_t>(i)]);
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
        r.values.push_back(typedValue(m_rows.columns[static_cast<size_t>(m_base[k])], v));
        r.stored.push_back(StoredValue::of(v));
    }
    StoredView id = st.column(static_cast<int>(m_base.size()));
    if (id.kind == StoredKind::Integer)
        r.identity = id.integer;
    while (st.next()) {
    }
    return r;
}

RowWriter::Result RowWriter::insert(const Row& row)
{
    std::string names, marks;
    std::vector<int> assigned;
    for (size_t i = 0; i < row.changed.size(); ++i)
        if (row.changed[i]) {
            assigned.push_back(static_cast<int>(i));
            names += (names.empty() ? "" : ", ") + m_connection.quoteName(m_rows.columns[i].baseColumn);
            marks += marks.empty() ? "?" : ", ?";
        }
    std::string sql = "INSERT INTO " + m_connection.quoteName(m_rows.baseTable) +
                      (assigned.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")") +
                      " RETURNING " + returningList();
    auto st = m_connection.prepareOwn(sql);
    int index = 1;
    for (int i : assigned) {
        const auto& c = m_rows.columns[static_cast<size_t>(i)];
        st->bind(index++, storedValue(row.values[static_cast<size_t>(i)], c.type, c.numericScale));
    }
    Result r = readBack(*st);
    if (r.values.empty())
        raise(hr::E_FAIL, "ADODB.Recordset", "The new row of table " + m_rows.baseTable + " could not be read back.");
    return r;
}

RowWriter::Result RowWriter::update(const Row& row)
{
    std::string sets;
    std::vector<int> assigned;
    for (size_t i = 0; i < row.changed.size(); ++i)
        if (row.changed[i]) {
            assigned.push_back(static_cast<int>(i));
            sets += (sets.empty() ? "" : ", ") + m_connection.quoteName(m_rows.columns[i].baseColumn) + " = ?";
        }
    if (assigned.empty()) {  // nothing assigned: the row stays as read
        Result same;
        for (int i : m_base) {
            same.values.push_back(row.values[static_cast<size_t>(i)]);
            same.stored.push_back(row.stored.empty() ? StoredValue() : row.stored[static_cast<size_t>(i)]);
        }
        same.identity = row.identity;
        return same;
    }
    std::string sql = "UPDATE " + m_connection.quoteName(m_rows.baseTable) + " SET " + sets + " WHERE " +
                      filterText() + " RETURNING " + returningList();
    auto st = m_connection.prepareOwn(sql);
    int index = 1;
    for (int i : assigned) {
        const auto& c = m_rows.columns[static_cast<size_t>(i)];
        st->bind(index++, storedValue(row.values[static_cast<size_t>(i)], c.type, c.numericScale));
    }
    bindFilter(*st, index, row);
    Result r = readBack(*st);
    if (r.values.empty())
        raise(hr::RowConflict, "ADODB.Recordset",
              "Row cannot be located for updating. Some values may have been changed since it was last read.");
    return r;
}

void RowWriter::remove(const Row& row)
{
    std::string sql = "DELETE FROM " + m_connection.quoteName(m_rows.baseTable) + " WHERE " + filterText();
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
