// RowSet: the rows a client-side (or keyset) recordset holds in memory, shared by the
// recordset and its clones. Each row keeps its current values, the values last read
// from the database (OriginalValue), the database's stored form of them (to detect a
// row changed by someone else since it was read) and its hidden row identity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ColumnSet.h"
#include "platform/ado/Provider.h"
#include "platform/automation/Variant.h"

namespace platform::ado {

enum class RowState : uint8_t { Unchanged, Added, Modified, Deleted, Removed };

struct Row {
    std::vector<Variant> values;
    std::vector<Variant> original;     // empty while the row is unchanged since it was read
    std::vector<StoredValue> stored;   // empty when the rows are not written back
    bool storedIsValues = false;       // stored form = the original values encoded (rows written here)
    std::vector<bool> changed;         // empty while nothing was assigned
    std::optional<int64_t> identity;
    uint32_t ordinal = 0;  // position in RowSet::rows; the row's bookmark is ordinal + 1
    RowState state = RowState::Unchanged;

    bool pending() const { return state == RowState::Added || state == RowState::Modified || state == RowState::Deleted; }
    bool visible() const { return state != RowState::Removed && state != RowState::Deleted; }
    const Variant& originalValue(size_t i) const { return original.empty() ? values[i] : original[i]; }
};

struct RowSet {
    RowSet();

    std::vector<std::unique_ptr<Row>> rows;
    std::string baseTable;       // the one table the rows can be written to, or empty
    bool keepStored = false;     // rows carry their stored form and identity
    bool fabricated = false;     // built with Fields.Append; written nowhere
    bool keptColumns = false;    // the columns are a kept description (maybe stale)
    uint64_t removals = 0;       // counts rows that left the visible set (clones re-scan)

    Row& add(std::unique_ptr<Row> row)
    {
        row->ordinal = static_cast<uint32_t>(rows.size());
        rows.push_back(std::move(row));
        return *rows.back();
    }

    const std::vector<ColumnInfo>& columns() const { return m_columns->columns(); }
    // The columns with their index and the statements made for them, maybe shared.
    const ColumnSet& columnSet() const { return *m_columns; }
    void setColumns(std::shared_ptr<const ColumnSet> columns);
    // The columns to settle types in: a copy of this row set's own when they are shared.
    std::vector<ColumnInfo>& editColumns();
    // Column by name without letter case (the first of a repeated name); -1 when absent.
    int find(std::string_view name) const { return m_columns->find(name); }

private:
    std::shared_ptr<const ColumnSet> m_columns;
    ColumnSet* m_own = nullptr;  // m_columns when this row set holds the only copy
};

}  // namespace platform::ado
