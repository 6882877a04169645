// PostgresConnection: one libpq connection to a PostgreSQL server behind the ADO objects.
//
// Opens the server named by "Host", "Port", "Database", "User ID" and "Password" (the
// password goes to libpq only: it is never put into a message), makes sure the database
// has what translated tables use (the text collation and domains, the bit domain and the
// conversion operators), sends callers' SQL through
// the dialect's PostgreSQL target and runs every statement inside an open transaction in
// its own savepoint, so a failed statement leaves the transaction usable as on SQL Server.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ado/Provider.h"
#include "platform/ado/dialect/KeyLock.h"

struct pg_conn;
struct pg_result;

namespace platform::ado::dialect {
struct Translation;
struct Shape;
}

namespace platform::ado::postgres {

class PostgresStatement;

// What the catalog says about one table column.
struct ColumnOrigin {
    std::string table;
    std::string column;
    std::string typeName;
    bool identity = false;
    bool notNull = false;
    bool key = false;
    // What an INSERT leaving the column out stores, where the catalog tells it.
    ColumnInfo::Omitted omitted = ColumnInfo::Omitted::Unknown;
    int64_t omittedInteger = 0;  // the constant of Omitted::Constant
};

class PostgresConnection : public ProviderConnection, public std::enable_shared_from_this<PostgresConnection> {
public:
    static std::shared_ptr<PostgresConnection> open(const ConnectionString& cs, int32_t connectionTimeout);
    ~PostgresConnection() override;

    std::string name() const override { return "PostgreSQL"; }
    std::unique_ptr<ProviderStatement> prepare(std::string_view sql, bool withRowIdentity) override;
    std::unique_ptr<ProviderStatement> prepareOwn(const std::string& sql) override;
    std::string quoteName(std::string_view name) const override;
    std::string rowIdentityName() const override;
    int64_t lastInsertIdentity() const override;
    std::string sameValueCondition(const std::string& quotedColumn) const override;

    void begin(IsolationLevelEnum level) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const std::string& name) override;
    void releaseSavepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;

    void setCommandTimeout(int32_t seconds) override;
    bool resetForReuse() override;
    bool alive() override;

    // Runs a statement with text parameters (binary where the flag says so); inside a
    // transaction in a savepoint of its own. Raises the server's error as an ADO error.
    // `single`: the text holds one statement (texts without parameters may hold several).
    // `prepared`: the name of the server's prepared statement of the text, run instead;
    // `types`: the parameters' type numbers for a text run as it is (null: all inferred);
    // `keyLock`: the advisory lock taken just before the statement inside a transaction,
    // held to its end (outside one nothing is taken).
    pg_result* run(const std::string& sql, const std::vector<std::string>& values, const std::vector<int>& binary,
                   const std::vector<bool>& nulls, bool single = false, const std::string& prepared = {},
                   const std::vector<unsigned>* types = nullptr,
                   const dialect::KeyLock::Arguments* keyLock = nullptr) const;
    // The server's prepared statement of a text with parameters of these types (0: inferred),
    // made on first use under `key` for this connection; empty when the server cannot
    // prepare it (a parameter it cannot type, an error the text then reports itself).
    std::string preparedName(const std::string& key, const std::string& text, const std::vector<unsigned>& types) const;
    // Forgets a prepared statement the server no longer runs (a table's columns changed),
    // or no longer has.
    void forgetPrepared(const std::string& name, bool exists) const;
    // Drops what the connection keeps of the database's definitions: prepared statements
    // (their parameters' types), descriptions of results and of table columns.
    void forgetDefinitions() const;
    // Table, column and declared type of a result column, from the catalog (cached).
    const ColumnOrigin* origin(unsigned tableOid, int columnNumber) const;
    // The name of a type by its number (cached).
    std::string typeName(unsigned typeOid) const;

    // The identity an insert returned, for the next lastInsertIdentity().
    void insertedIdentity(int64_t identity) const;

    // Raises a failed result (or the connection's error) as an ADO error; frees the result.
    [[noreturn]] void fail(pg_result* result) const;

private:
    explicit PostgresConnection(pg_conn* conn) : m_conn(conn) {}
    void exec(const std::string& sql) const;
    // Prepares the statements' SAVEPOINT and RELEASE, and the key lock, on this connection
    // (idle, or just after its prepared statements were dropped).
    void prepareSavepoints() const;
    // Sends SAVEPOINT, the key lock when there is one, what `send` sends and RELEASE in one
    // pipeline; the result of what `send` sent.
    pg_result* runInSavepoint(const std::function<int()>& send,
                              const dialect::KeyLock::Arguments* keyLock = nullptr) const;
    // The name of the prepared lock statement of a key with `timestamps` timestamps,
    // prepared on this connection on first use ("" when it cannot be: sent as text).
    std::string preparedKeyLockName(size_t timestamps) const;
    // The types of the key's columns, as the catalog gives them (cached per table).
    std::vector<dialect::KeyLock::ColumnType> keyColumnTypes(const dialect::KeyLock& key) const;
    // Gives a statement the key lock of its translation, with the values known when it is
    // prepared (the literals, the shape's places); a "?"'s comes with the value bound to it.
    void attachKeyLock(PostgresStatement& statement, const dialect::Translation& t,
                       const dialect::Shape* shape = nullptr) const;
    // A caller's statement with values inline as a prepared statement with the values as
    // parameters, or null when it runs as text.
    std::unique_ptr<ProviderStatement> prepareShape(std::string_view sql);
    void ensureTypes();
    // Drops what the connection keeps when a notification says a definition changed.
    void noticeDefinitionChanges() const;
    // Gives up the least recently used prepared statements until `cost` more parameters fit.
    void makeRoom(size_t cost) const;
    void deallocateUnused() const;
    // Runs the LOCK TABLE statements of a translation that this transaction has not run yet.
    void lockTables(const std::string& locks);
    // The statement for a text whose result is known to have no rows: described once.
    std::unique_ptr<ProviderStatement> described(const std::string& text, bool returnsRows, bool single);

    pg_conn* m_conn;
    IsolationLevelEnum m_pendingLevel = adXactUnspecified;
    std::string m_implicitScope;
    // The LOCK TABLE statements run in the open transaction: a lock holds to its end, so
    // asking again only costs a round trip. Forgotten when the transaction ends or rolls
    // back to a savepoint (which gives up the locks taken after it).
    std::set<std::string> m_locked;
    long m_lockTimeout = -1;  // the lock_timeout set outside a transaction; -1 unknown
    // The result of each "select ... where 0=1" run (no rows, only the columns), by text:
    // recordsets opened to add rows ask for the same description again and again. Dropped
    // when this connection changes a table's definition or a statement names a column or
    // table the server does not know (another connection changed it).
    mutable std::map<std::string, std::shared_ptr<pg_result>> m_descriptions;
    // Prepared statement names by shape and parameter types ("" when it cannot be
    // prepared), the most recently used first in m_preparedUse; bounded in number and in
    // their parameters together.
    struct Prepared {
        std::string name;
        size_t parameters = 0;
        std::list<const std::string*>::iterator use;
    };
    mutable std::unordered_map<std::string, Prepared> m_prepared;
    mutable std::list<const std::string*> m_preparedUse;  // keys of m_prepared (whose nodes never move)
    mutable size_t m_preparedParameters = 0;
    mutable std::vector<std::string> m_unused;  // names given up that the server still holds
    mutable long m_preparedCount = 0;
    mutable bool m_savepointsPrepared = false;  // SAVEPOINT and RELEASE of statements
    mutable std::optional<int64_t> m_insertedIdentity;  // the savepoint that began a transaction of its own
    mutable std::map<std::pair<unsigned, int>, std::unique_ptr<ColumnOrigin>> m_origins;
    mutable std::map<unsigned, std::string> m_typeNames;
    // Per table (lower case), its columns' types as a key lock reads them.
    mutable std::map<std::string, std::map<std::string, dialect::KeyLock::ColumnType>> m_keyColumnTypes;
    mutable std::set<size_t> m_keyLocksPrepared;  // the timestamp counts of the lock statements prepared
};

// "?" placeholders outside literals, names and comments numbered as $1, $2, ...
std::string numberPlaceholders(std::string_view sql, int& count);

}  // namespace platform::ado::postgres
