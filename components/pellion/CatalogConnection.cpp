// The per-thread catalog connection string of Pellion and the connection opener.
#include "components/pellion/CatalogConnection.h"

#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/asp/Session.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"

namespace pellion {

using platform::Variant;

namespace {

// Whatever Trim strips counts as unset, so a value of blanks is looked up again instead of kept.
bool missing(const std::string& text) { return platform::Trim(text).empty(); }

// Loads the server store (argument false) before asking it for the "Pellion" connection; a failure
// of the component reaches the caller unchanged.
std::string fromServerStore()
{
    auto configuration = support::Gen_GetComponent("Traxis.Configuration");
    configuration->call("LoadServerStore", false);
    return platform::CStr(configuration->call("GetConnectionString", std::string("Pellion")));
}

}  // namespace

std::string& catalogConnectionVariable()
{
    // Each thread owns one copy, handed out by reference so the getters fill it in place.
    thread_local std::string value;
    return value;
}

// Lookup order: the thread's cache, then the Application value (only inside an object context),
// then the server store.
std::string ProductCatalogConnectionString()
{
    std::string& cached = catalogConnectionVariable();
    if (!missing(cached))
        return cached;
    if (auto* ctx = platform::context::GetObjectContext()) {
        // Inside a context nothing here may fail the caller: a missing value only leaves
        // the cache empty, and the caller's own open reports that.
        try {
            Variant application = ctx->Item("Application");
            if (application.isObject())
                if (auto store = std::dynamic_pointer_cast<platform::asp::ValueStore>(application.asObject())) {
                    Variant value = store->Value("PellionConnection_ConnectionString");
                    // Null and Empty are skipped before CStr, leaving the cache as it was.
                    if (!value.isNull() && !value.isEmpty())
                        cached = platform::CStr(value);
                }
        } catch (...) {
        }
        // Also reached when the Application value held only blanks.
        if (missing(cached)) {
            try {
                cached = fromServerStore();
            } catch (...) {
            }
        }
        return cached;
    }
    // Outside a context a failure propagates before the assignment, so the cache stays unset and
    // the next call tries again.
    cached = fromServerStore();
    return cached;
}

std::string CatalogConnectionString()
{
    std::string& cached = catalogConnectionVariable();
    // Never reads the Application value, yet returns it when the product getter filled the cache
    // earlier on this thread.
    if (missing(cached))
        cached = fromServerStore();
    return cached;
}

std::shared_ptr<platform::ado::Connection> OpenCatalogConnection()
{
    return OpenCatalogConnection(CatalogConnectionString(), false);
}

std::shared_ptr<platform::ado::Connection> OpenCatalogConnection(const std::string& connectionString,
                                                                 bool readCommitted)
{
    auto connection = platform::ado::Connection::create();
    // User and password are passed empty, so any credentials must be in the connection string.
    connection->Open(connectionString, "", "");
    if (readCommitted)
        connection->Execute(support::Sql_ReadCommittedStatement);
    return connection;
}

ScopedConnection::~ScopedConnection()
{
    try {
        // Exceptions from the close are swallowed so a destructor running during unwinding does
        // not throw.
        support::Sql_CloseConnection(m_connection);
    } catch (...) {
    }
}

void ScopedConnection::close() { support::Sql_CloseConnection(m_connection); }

}  // namespace pellion
