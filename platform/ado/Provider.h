// The provider interface: what the ADO objects need from a database engine, and the
// registry that picks an engine by the connection string's "Provider=" key.
//
// A ProviderConnection is one physical connection. Connection objects share it through
// std::shared_ptr (the per-thread reuse and the transaction broker hand one physical
// connection to many Connection objects); statements keep their connection alive. All
// failures are raised as ProviderError with the ADO numbers (0x80040E14 for a refused
// statement, 0x80040E2F for a constraint, 0x80040E31 for a lock timeout).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/StoredValue.h"

namespace platform {
class Error;
}

namespace platform::ado {

class ColumnSet;

// One result column: its ADO type and sizes, and the table column it comes from.
struct ColumnInfo {
    std::string name;
    DataTypeEnum type = adVarWChar;
    bool typedByValue = false;  // no declared type: each value keeps its own type
    int32_t definedSize = 0;
    uint8_t precision = 0;
    uint8_t numericScale = 0;
    std::string baseTable;   // empty for an expression
    std::string baseColumn;
    bool key = false;
    bool autoIncrement = false;
    bool nullable = true;
    // What the table holds in the column after an INSERT that leaves it out, where the
    // provider knows it without reading the row: Null, or a constant default.
    enum class Omitted : uint8_t { Unknown, Null, Constant };
    Omitted omitted = Omitted::Unknown;
    StoredValue omittedValue;
};

class ProviderStatement {
public:
    virtual ~ProviderStatement() = default;

    virtual int parameterCount() const = 0;
    // 1-based, as the "?" placeholders count.
    virtual void bind(int index, const StoredValue& value) = 0;
    // Executes on the first call; true while a row is current.
    virtual bool next() = 0;
    // The result columns (a hidden row identity is not among them).
    virtual const std::vector<ColumnInfo>& columns() = 0;
    // The same columns with their index by name, to share; by default a new set each call.
    virtual std::shared_ptr<const ColumnSet> columnSet();
    virtual StoredView column(int index) = 0;
    // The hidden row identity of the current row when one was asked for and found.
    virtual std::optional<int64_t> rowIdentity() = 0;
    virtual bool returnsRows() const = 0;
    // Rows inserted, changed or deleted by the statement once it has run.
    virtual int64_t changes() const = 0;
    // The columns are a description kept from an earlier run of the same text, which a
    // table changed by another connection since may have made stale.
    virtual bool describedFromKept() const { return false; }
};

class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;

    virtual std::string name() const = 0;
    // A statement of the caller's text, after the provider's text preparation. With
    // withRowIdentity, a single-table SELECT also reads each row's identity, so rows can
    // be written back even when the key is not selected.
    virtual std::unique_ptr<ProviderStatement> prepare(std::string_view sql, bool withRowIdentity = false) = 0;
    // A statement the layer writes itself, in the engine's own SQL; kept for reuse.
    virtual std::unique_ptr<ProviderStatement> prepareOwn(const std::string& sql) = 0;
    virtual std::string quoteName(std::string_view name) const = 0;
    virtual std::string rowIdentityName() const = 0;
    // A condition true when the column holds exactly the bound value, Null matching Null
    // and texts compared byte for byte whatever the column's collation.
    virtual std::string sameValueCondition(const std::string& quotedColumn) const = 0;
    // The row identity of the row the last INSERT on this connection added.
    virtual int64_t lastInsertIdentity() const = 0;

    virtual void begin(IsolationLevelEnum level) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // The error with which the database ended the open transaction by itself (a full disk,
    // an I/O error) while its caller has not ended it yet; null otherwise. Until then every
    // statement fails with that error, a rollback succeeds and a commit fails with it.
    virtual std::shared_ptr<const platform::Error> endedTransaction() const { return nullptr; }
    // Nested all-or-nothing scopes inside whatever transaction is open.
    virtual void savepoint(const std::string& name) = 0;
    virtual void releaseSavepoint(const std::string& name) = 0;
    virtual void rollbackToSavepoint(const std::string& name) = 0;

    // How long a statement waits for a lock before it fails with a timeout.
    virtual void setCommandTimeout(int32_t seconds) = 0;
    // Ends what a previous user left open (a transaction) before another Connection
    // object takes the physical connection; false when it cannot be reused.
    virtual bool resetForReuse() = 0;
    // False once the other side is known to be gone (a server that ended the session while
    // the connection lay idle): asked before an idle connection is handed out again.
    virtual bool alive() { return true; }
};

using ProviderFactory =
    std::function<std::shared_ptr<ProviderConnection>(const ConnectionString& cs, int32_t connectionTimeout)>;

// Registers an engine under its provider name (compared without letter case).
void registerProvider(const std::string& name, ProviderFactory factory);
// Opens a new physical connection; an unknown or missing provider raises an error that
// names the supported providers.
std::shared_ptr<ProviderConnection> openProviderConnection(const ConnectionString& cs, int32_t connectionTimeout);
std::vector<std::string> providerNames();

}  // namespace platform::ado
