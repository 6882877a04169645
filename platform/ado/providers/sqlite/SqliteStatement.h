// SqliteStatement: one prepared SQLite statement as a provider statement. Column
// descriptions are read once; a hidden row identity column, when the statement was
// rewritten to read one, follows the caller's columns and is not among them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Provider.h"

struct sqlite3_stmt;

namespace platform::ado::sqlite {

class SqliteConnection;

class SqliteStatement : public ProviderStatement {
public:
    // With a cache slot the statement goes back to the connection's cache afterwards.
    // Without a statement there is nothing to run: no rows, no columns, no change.
    // The first hiddenParameters parameters are a shape's values: bindHidden sets them, and
    // the caller's own parameters count from 1 after them.
    SqliteStatement(std::shared_ptr<SqliteConnection> connection, sqlite3_stmt* statement, bool identityColumn,
                    void* cacheSlot = nullptr, int hiddenParameters = 0);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int parameterCount() const override;
    void bind(int index, const StoredValue& value) override;
    void bindHidden(int index, const StoredValue& value);
    // A shape's values, straight from its text.
    void bindHiddenText(int index, std::string_view text);
    void bindHiddenInteger(int index, int64_t value);
    void bindHiddenReal(int index, double value);
    bool next() override;
    const std::vector<ColumnInfo>& columns() override;
    std::shared_ptr<const ColumnSet> columnSet() override;
    StoredView column(int index) override;
    std::optional<int64_t> rowIdentity() override;
    bool returnsRows() const override;
    int64_t changes() const override { return m_changes; }

private:
    bool step();
    void check(int rc);

    std::shared_ptr<SqliteConnection> m_connection;
    sqlite3_stmt* m_statement;
    bool m_identityColumn;  // the last column is the hidden row identity
    int m_hidden;
    void* m_cacheSlot;
    std::shared_ptr<const ColumnSet> m_columns;  // shared with the cache slot, when there is one
    bool m_done;
    bool m_stepped = false;
    // The first step, taken to describe the columns: next() hands its row out first.
    bool m_ahead = false, m_aheadRow = false;
    int64_t m_changes = 0;
};

}  // namespace platform::ado::sqlite
