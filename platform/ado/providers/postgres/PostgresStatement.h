// PostgresStatement: one statement for a PostgreSQL connection as a provider statement.
// It runs on the first next() with the values bound so far and keeps the whole result;
// a result column named as the hidden row identity is not among the columns and gives
// each row's identity instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Provider.h"
#include "platform/ado/dialect/KeyLock.h"

struct pg_result;

namespace platform::ado::postgres {

class PostgresConnection;

class PostgresStatement : public ProviderStatement {
public:
    // An empty sql makes a statement that has already done its work (a transaction statement).
    // With hideIdentity the hidden row identity column is taken out of the columns (callers'
    // statements); the layer's own statements read it as a column of theirs.
    PostgresStatement(std::shared_ptr<const PostgresConnection> connection, std::string sql, int parameterCount,
                      bool returnsRows, bool hideIdentity = true);
    ~PostgresStatement() override;
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    int parameterCount() const override { return m_parameterCount - m_hidden; }
    void bind(int index, const StoredValue& value) override;
    bool next() override;
    const std::vector<ColumnInfo>& columns() override;
    StoredView column(int index) override;
    std::optional<int64_t> rowIdentity() override;
    bool returnsRows() const override { return m_returnsRows; }
    int64_t changes() const override { return m_changes; }

    // Runs the statement now (next() would); used to try a rewritten text.
    void execute();
    // An insert: `returning` is added to the text and what it returns is the connection's
    // last inserted identity (a table without the identity column runs as written).
    void returnIdentity(std::string returning) { m_returning = std::move(returning); }
    // The text is one statement: it goes out in one round trip with its savepoint.
    void oneStatement() { m_single = true; }
    // Runs as the connection's prepared statement `name`, whose parameters (of these types)
    // come first and are bound with bindHidden(), unseen by the caller.
    void usePrepared(std::string name, std::vector<unsigned> types);
    void bindHidden(int index, const StoredValue& value);
    void bindHiddenText(int index, std::string_view text);
    // The layer's own statement: prepared on the server by its text on first use.
    void prepareOnServer() { m_own = true; }
    // Locks the key `lock` describes just before each run inside a transaction: `values`
    // holds the compared form of each of its columns' values (those of its "?" are taken
    // from the values bound to them, read as `types`, the columns' types, read them).
    void lockKey(std::shared_ptr<const dialect::KeyLock> lock, std::vector<std::string> values,
                 std::vector<dialect::KeyLock::ColumnType> types);
    // Takes a result without rows as the statement's, which then never runs.
    void preload(pg_result* result);
    bool describedFromKept() const override { return m_preloaded; }
    // The result once run (owned by the statement).
    const pg_result* result() const { return m_result; }

private:
    void describe();
    void setValue(size_t i, const StoredValue& value);
    // Runs `sql` (prepared on the server when it can be) with the values bound.
    pg_result* runText(const std::string& sql);

    std::shared_ptr<const PostgresConnection> m_connection;
    std::string m_sql;
    int m_parameterCount;
    bool m_returnsRows;
    bool m_hideIdentity;
    bool m_single = false;
    bool m_own = false;
    std::shared_ptr<const dialect::KeyLock> m_keyLock;
    std::vector<std::string> m_keyValues;
    std::vector<dialect::KeyLock::ColumnType> m_keyTypes;
    std::string m_prepared;
    std::vector<unsigned> m_types;
    int m_hidden = 0;
    std::vector<std::string> m_values;
    std::vector<int> m_binary;
    std::vector<bool> m_nulls;
    pg_result* m_result = nullptr;
    bool m_executed = false;
    int m_row = -1;
    int m_rows = 0;
    int64_t m_changes = 0;
    bool m_described = false;
    bool m_preloaded = false;  // the result is a kept description
    std::vector<ColumnInfo> m_columns;
    std::vector<int> m_fieldOf;     // result field of each visible column
    std::vector<unsigned> m_typeOf;  // type number of each visible column
    int m_identityField = -1;
    std::string m_cell;
    std::string m_returning;  // decoded bytes of the current bytea value
};

}  // namespace platform::ado::postgres
