// Registers the SQLite provider under "SQLite" when the library is loaded.
#include "platform/ado/Provider.h"
#include "platform/ado/providers/sqlite/SqliteConnection.h"

namespace platform::ado::sqlite {

namespace {
const bool registered = [] {
    registerProvider("SQLite", [](const ConnectionString& cs, int32_t timeout) -> std::shared_ptr<ProviderConnection> {
        return SqliteConnection::open(cs, timeout);
    });
    return true;
}();
}  // namespace

}  // namespace platform::ado::sqlite
