// Registers the PostgreSQL provider under "PostgreSQL" when the library is loaded.
#include "platform/ado/Provider.h"
#include "platform/ado/providers/postgres/PostgresConnection.h"

namespace platform::ado::postgres {

namespace {
const bool registered = [] {
    registerProvider("PostgreSQL", [](const ConnectionString& cs, int32_t timeout) -> std::shared_ptr<ProviderConnection> {
        return PostgresConnection::open(cs, timeout);
    });
    return true;
}();
}  // namespace

}  // namespace platform::ado::postgres
