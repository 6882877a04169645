// SqliteConnection: one open SQLite database handle behind the ADO objects.
//
// Opens the file named by "Data Source" (it must exist unless the connection string says
// "Create=True"; "Mode=Read" opens it read-only), runs the handle setup (WAL, busy
// timeout, the dialect's functions), prepares callers' SQL after the dialect's text
// preparation and keeps the statements the layer writes itself, and the callers' most
// recent single statements, for reuse. Statements that differ only in their values share
// one prepared statement: their shape, with the values bound as parameters. The handle is
// closed when the last holder (Connection, statement, pool) lets go.
//
// When a failed statement makes SQLite roll back the whole transaction by itself (a full
// disk, an I/O error, memory, an interrupt), the connection keeps that error and refuses
// every statement with it until the caller ends the transaction: its rollback then only
// forgets the error, its commit fails with it. Statements would otherwise run one by one
// outside any transaction and stay committed whatever the caller ends with.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/ColumnSet.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Raise.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::ado::sqlite {

class SqliteConnection : public ProviderConnection, public std::enable_shared_from_this<SqliteConnection> {
public:
    static std::shared_ptr<SqliteConnection> open(const ConnectionString& cs, int32_t connectionTimeout);
    ~SqliteConnection() override;

    sqlite3* handle() const { return m_db; }

    std::string name() const override { return "SQLite"; }
    std::unique_ptr<ProviderStatement> prepare(std::string_view sql, bool withRowIdentity) override;
    std::unique_ptr<ProviderStatement> prepareOwn(const std::string& sql) override;
    std::string quoteName(std::string_view name) const override;
    std::string rowIdentityName() const override { return "_rowid_"; }
    int64_t lastInsertIdentity() const override;
    std::string sameValueCondition(const std::string& quotedColumn) const override
    {
        return quotedColumn + " IS ? COLLATE BINARY";
    }

    void begin(IsolationLevelEnum level) override;
    void commit() override;
    void rollback() override;
    // Also while a transaction that the database ended waits for its caller's end.
    bool inTransaction() const override;
    std::shared_ptr<const platform::Error> endedTransaction() const override { return m_ended; }
    void savepoint(const std::string& name) override;
    void releaseSavepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;

    void setCommandTimeout(int32_t seconds) override;
    bool resetForReuse() override;

    // A statement kept for the next use of the same text.
    struct CacheSlot {
        sqlite3_stmt* statement = nullptr;
        bool busy = false;
        bool identityColumn = false;
        int hiddenParameters = 0;  // the values of a shape, bound before the caller's
        // The result columns as described last, while the statement was not prepared again.
        std::shared_ptr<const ColumnSet> columns;
        int describedAt = -1;
    };
    // Takes back a cached statement after use.
    static void recycle(CacheSlot& slot);

    // Sets what an INSERT leaving each column out stores, where the table's schema tells it
    // (no default, or a constant one, and no trigger that could change the row).
    void describeOmitted(std::vector<ColumnInfo>& columns);

    // The handle's current error as an ADO error.
    static ProviderError errorOf(sqlite3* db, int rc, std::string_view context = {});
    // Raises the handle's current error as an ADO error.
    [[noreturn]] static void fail(sqlite3* db, int rc, std::string_view context = {});
    // Raises the error of a statement that failed, `inside` a transaction or not before it
    // ran; an error that ended the caller's transaction is kept for what follows.
    [[noreturn]] void failStatement(int rc, bool inside);
    // Raises the error that ended the caller's transaction, if the database ended it.
    void refuseWhileEnded() const;

private:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    void exec(const char* sql);
    sqlite3_stmt* compile(std::string_view sql, const char** tail);
    std::unique_ptr<ProviderStatement> reuseRecent(const std::string& key);
    std::unique_ptr<ProviderStatement> keepRecent(std::string key, sqlite3_stmt* st, bool identityColumn,
                                                  int hiddenParameters = 0);
    // The statement rewritten to read each row's identity after its own columns, or null
    // when it cannot be.
    sqlite3_stmt* withIdentity(sqlite3_stmt* st);
    std::unique_ptr<ProviderStatement> prepareShape(std::string_view sql, bool withRowIdentity);
    void forgetRecent();
    // The database's schema version, which any connection's schema change counts up.
    int64_t schemaVersion();
    // A decimal or exponent literal (without its sign) as SQLite reads it in a statement's
    // text: a shape's value is bound as exactly that double.
    double literalReal(std::string_view literal);

    sqlite3* m_db;
    // The error with which the database ended the caller's transaction, until the caller
    // ends it too.
    std::shared_ptr<const ProviderError> m_ended;
    // The savepoint that began a transaction of its own (a row writer's outside one): a
    // failure that ends it ends no transaction of the caller's.
    std::string m_ownScope;
    sqlite3_stmt* m_schemaVersion = nullptr;
    sqlite3_stmt* m_readReal = nullptr;
    size_t m_keptPlaces = 0;  // the values of the kept statements' shapes
    std::unordered_map<std::string, CacheSlot> m_cache;
    // Callers' statements, most recently used first; the map points into the list, whose
    // nodes (and so the slots the statements hold) never move.
    struct Recent {
        std::string key;
        CacheSlot slot;
    };
    std::list<Recent> m_recent;
    // Per table (upper case): the schema version read at, and per column (upper case) what
    // an INSERT leaving it out stores.
    struct Omissions {
        int64_t schemaVersion = -1;
        std::unordered_map<std::string, std::pair<ColumnInfo::Omitted, StoredValue>> columns;
    };
    std::unordered_map<std::string, Omissions> m_omissions;
    std::unordered_map<std::string_view, std::list<Recent>::iterator> m_recentIndex;
};

}  // namespace platform::ado::sqlite
