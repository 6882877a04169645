// ColumnSet: a result's column descriptions with their index by name (without letter case;
// the first of a repeated name). A provider builds one per described statement and every
// recordset opened on that statement shares it, so an open costs no copy of the columns;
// a row set that settles a column's type takes a copy of its own first.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/Provider.h"

namespace platform::ado {

class ColumnSet {
public:
    ColumnSet() = default;
    explicit ColumnSet(std::vector<ColumnInfo> columns);
    // The columns and their index; the statements made for the original are made again.
    ColumnSet(const ColumnSet& other);
    ColumnSet& operator=(const ColumnSet&) = delete;

    const std::vector<ColumnInfo>& columns() const { return m_columns; }
    // Only for the owner of an unshared copy, and never the names.
    std::vector<ColumnInfo>& editColumns() { return m_columns; }
    // -1 when there is no such column.
    int find(std::string_view name) const;
    // A statement text made for these columns, made on the first ask for its key. The
    // recordsets sharing the set may live on several threads.
    const std::string& statement(const std::string& key, const std::function<std::string()>& make) const;

private:
    // Names compared without letter case, looked up without a copy of the name asked for.
    struct NoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::vector<ColumnInfo> m_columns;
    std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> m_byName;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::string, std::string> m_statements;  // nodes never move
};

}  // namespace platform::ado
