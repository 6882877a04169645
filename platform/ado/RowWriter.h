// RowWriter: sends the changed rows of a RowSet to its base table, all or nothing.
//
// Inserts name only the assigned columns (the table's defaults and identity fill the
// rest); updates and deletes find the row by its hidden identity and by every column as
// it was read, so a row that someone else changed since is not found and the write fails
// with "Row cannot be located for updating". Each write returns the row as the database
// now holds it, so generated keys and defaults are readable from the fields afterwards;
// the row is read back only when a column left out has a value the provider cannot tell.
// A failure rolls the whole group back and leaves the rows exactly as they were.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ado/Provider.h"
#include "platform/ado/RowSet.h"

namespace platform::ado {

class RowWriter {
public:
    RowWriter(ProviderConnection& connection, RowSet& rows) : m_connection(connection), m_rows(rows) {}

    void write(const std::vector<Row*>& rows);

private:
    struct Result {
        std::vector<Variant> values;
        std::vector<StoredValue> stored;
        std::optional<int64_t> identity;
        bool storedIsValues = false;  // stored left empty: it is the values encoded
        std::vector<uint8_t> same;    // per base column: 1 when the row already holds the value
    };
    Result insert(const Row& row);
    Result update(const Row& row);
    void remove(const Row& row);
    std::string returningList() const;
    Result reread(int64_t identity) const;
    // An added row whose insert leaves out a column only the database knows the value of.
    bool readsBack(const Row& row) const;
    // The row after a write from what was bound, when that is all the database changed.
    std::optional<Result> known(const Row& row, const std::vector<int>& assigned, std::vector<StoredValue>& bound,
                                int64_t identity, bool inserted) const;
    const std::string& cachedSql(const std::string& key, const std::function<std::string()>& make);
    void bindFilter(ProviderStatement& st, int& index, const Row& row) const;
    std::string filterText() const;
    Result readBack(ProviderStatement& st) const;
    void checkAssignable(const Row& row) const;

    ProviderConnection& m_connection;
    RowSet& m_rows;
    std::vector<int> m_base;  // the columns that come from the base table
};

}  // namespace platform::ado
