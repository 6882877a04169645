// The common database's connection string: one value per thread, shared by every Corvane
// class, filled on first use from the request's Application value or, failing that, from
// the server's configuration store, and kept for the life of the thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::ado {
class Connection;
}

namespace corvane {

// The thread's value; when empty, the Application value "CorvbaseConnection_ConnectionString"
// read through the object context (errors ignored), else the "CONNECTIONS" item of the
// "QxServer" store. A failing store raises through Err_Raise with `method`.
std::string ConnectionString(std::string_view method);

// A connection opened with the thread's value, filled from the store (never from the
// Application value) when it is blank. No handler: failures reach the caller as raised.
std::shared_ptr<platform::ado::Connection> OpenCommonConnection(std::string_view method);

// The thread's value, filled from the store alone (never from the Application value) when
// it is empty; a blank value is answered as it is. A failing store raises through
// Err_Raise with `method`.
std::string StoreConnectionString(std::string_view method);

// As OpenCommonConnection, but a blank value is first looked up in the request's
// Application value (errors ignored), then in the store; no handler of its own, so a
// failing store reaches the caller unchanged too, to be reported under the caller's name.
std::shared_ptr<platform::ado::Connection> OpenCommonConnectionFromRequest();

// Replaces the thread's value; an empty text makes the next use look it up again.
void setThreadConnectionString(std::string value);

}  // namespace corvane
