// The catalog connection string every class of Pellion shares: one text per thread, found
// on first use and kept for the life of the thread, so whichever getter runs first on a
// thread decides where the catalog is for all of them.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Connection.h"

namespace pellion {

// Product's getter: the ASP Application value "PellionConnection_ConnectionString" first
// (inside an object context), then the server store's "Pellion" connection.
std::string ProductCatalogConnectionString();
// The getter of every other class: the server store's "Pellion" connection.
std::string CatalogConnectionString();

// The thread's variable itself, for a class that fills it from another source first and
// for tests that start a thread over.
std::string& catalogConnectionVariable();

// A new connection opened with CatalogConnectionString(); the caller closes it.
std::shared_ptr<platform::ado::Connection> OpenCatalogConnection();

// A new connection on `connectionString`; with `readCommitted` the isolation statement
// has been sent on it. The caller closes it (Sql_CloseConnection).
std::shared_ptr<platform::ado::Connection> OpenCatalogConnection(const std::string& connectionString,
                                                                 bool readCommitted);

// Closes its connection when it goes out of scope, on the error path too; a failing close
// there never hides the failure being reported.
class ScopedConnection {
public:
    explicit ScopedConnection(std::shared_ptr<platform::ado::Connection> connection) : m_connection(std::move(connection)) {}
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    platform::ado::Connection* operator->() const { return m_connection.get(); }
    const std::shared_ptr<platform::ado::Connection>& get() const { return m_connection; }
    // Closes now, letting a failure of the close reach the caller.
    void close();

private:
    std::shared_ptr<platform::ado::Connection> m_connection;
};

}  // namespace pellion
