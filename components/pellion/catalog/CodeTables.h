// What the code-table classes (units, hazardous classes, the classification tree, the FAQ
// list) share: the thread's catalog connection string, the connection opener with its
// optional read-committed statement, and the error numbers they raise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/support/Sql.h"
#include "platform/automation/Variant.h"

namespace pellion::codes {

constexpr int32_t eUnitNotFound = static_cast<int32_t>(0x800400CB);
constexpr int32_t eUNSPSCCodeNotFound = static_cast<int32_t>(0x800400CF);
constexpr int32_t eUnableToLoadXML = static_cast<int32_t>(0x800400D5);
constexpr int32_t eHazardousClassNotFound = static_cast<int32_t>(0x800400D6);

// The catalog connection string that every Pellion class shares on this thread.
std::string CatalogConnectionString();

// A new open connection on the catalog; with readCommitted the isolation statement is
// sent before it is handed out. Closes itself when the last holder lets go.
support::ConnectionPtr OpenCatalogConnection(bool readCommitted = false);

// Rows affected by a statement run through the connection's execute call.
int32_t executeCount(const support::ConnectionPtr& connection, const std::string& sql);

// Whether the statement returns a row.
bool returnsRow(const support::ConnectionPtr& connection, const std::string& sql);

// N'text' with single quotes doubled.
std::string quoted(std::string_view text);

// A retired operation: error -1, wrapped with `method` as its method text, logged, raised.
[[noreturn]] void raiseDeprecated(std::string_view method);

// The value of the first key named `name` (compared in upper case), or nothing.
bool lookupKey(const platform::Variant& keys, const platform::Variant& values, std::string_view name,
               std::string& value);

}  // namespace pellion::codes

namespace pellion::codes {

// Closes the connection it holds when it goes out of scope; a failing close is ignored
// there, since the failure being handled matters more.
class ConnectionGuard {
public:
    explicit ConnectionGuard(support::ConnectionPtr connection) : m_connection(std::move(connection)) {}
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    const support::ConnectionPtr& operator->() const { return m_connection; }
    const support::ConnectionPtr& get() const { return m_connection; }
    // Closes now, letting a failure reach the caller.
    void close();

private:
    support::ConnectionPtr m_connection;
};

}  // namespace pellion::codes
