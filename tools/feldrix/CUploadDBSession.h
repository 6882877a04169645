// CUploadDBSession: the loader's way to its two databases. Reads both connection strings
// from the configuration store, opens the catalog connection (which carries the one upload
// transaction, begun at its first opening after the bulk-load table locks, holding the lock
// that keeps a second load of the same database waiting until it ends) and the common
// connection, reads the widths of the text columns the loader writes, and ends the
// transaction. Every step reports to the protocol file; nothing is raised to the caller.
// When the catalog database ends the transaction by itself (a full disk, an I/O error),
// the protocol names why at once, in the database's words, before what failed with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/feldrix/Globals.h"

namespace platform::ado {
class Connection;
}

namespace feldrix {

class CUploadDBSession {
public:
    CUploadDBSession() = default;
    // Closes each open connection; an open transaction is not committed.
    ~CUploadDBSession();
    CUploadDBSession(const CUploadDBSession&) = delete;
    CUploadDBSession& operator=(const CUploadDBSession&) = delete;

    int32_t Initialize();
    // 1 the catalog connection, 2 the common connection; none for any other value or
    // when the connection cannot be opened.
    std::shared_ptr<platform::ado::Connection> GetConnection(int which);
    // Empty on any failure, also when a database lacks one of the tables.
    ColumnWidthMap GetColumnWidths();
    // S_FALSE when the database lists no column of the table: it is not there.
    int32_t ReadTableColumnWidths(const std::string& table, std::shared_ptr<platform::ado::Connection> connection,
                                  ColumnWidthMap& map);
    // False, with the protocol's line why, when the catalog database holds no seed data.
    bool CheckCatalogSeeded();
    // S_OK when the transaction ended as asked; a failure is written and returned.
    int32_t CommitTransaction();
    int32_t RollbackTransaction();
    // True once the catalog database has ended the transaction by itself: nothing written
    // in it is kept, and every later statement on the catalog connection fails.
    bool TransactionEnded() const { return m_transactionEnded; }

private:
    std::string m_catalogConnectionString;
    std::string m_commonConnectionString;
    std::shared_ptr<platform::ado::Connection> m_catalogConnection;
    std::shared_ptr<platform::ado::Connection> m_commonConnection;
    bool m_catalogHeldByAnotherLoad = false;  // the load lock was not had within the timeout
    bool m_transactionEnded = false;
};

}  // namespace feldrix
