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

thread_local std::string t_catalogConnectionString;

bool missing(const std::string& text) { return platform::Trim(text).empty(); }

std::string fromServerStore()
{
    auto configuration = support::Gen_GetComponent("Traxis.Configuration");
    configuration->call("LoadServerStore", false);
    return platform::CStr(configuration->call("GetConnectionString", std::string("Pellion")));
}

}  // namespace

std::string ProductCatalogConnectionString()
{
    if (!missing(t_catalogConnectionString))
        return t_catalogConnectionString;
    if (auto* ctx = platform::context::GetObjectContext()) {
        // Inside a context nothing here may fail the caller: a missing value only leaves
        // the cache empty, and the caller's own open reports that.
        try {
            Variant application = ctx->Item("Application");
            if (application.isObject())
                if (auto store = std::dynamic_pointer_cast<platform::asp::ValueStore>(application.asObject())) {
                    Variant value = store->Value("PellionConnection_ConnectionString");
                    if (!value.isNull() && !value.isEmpty())
                        t_catalogConnectionString = platform::CStr(value);
                }
        } catch (...) {
        }
        if (missing(t_catalogConnectionString)) {
            try {
                t_catalogConnectionString = fromServerStore();
            } catch (...) {
            }
        }
        return t_catalogConnectionString;
    }
    t_catalogConnectionString = fromServerStore();
    return t_catalogConnectionString;
}

std::string CatalogConnectionString()
{
    if (missing(t_catalogConnectionString))
        t_catalogConnectionString = fromServerStore();
    return t_catalogConnectionString;
}

std::shared_ptr<platform::ado::Connection> OpenCatalogConnection(const std::string& connectionString,
                                                                 bool readCommitted)
{
    auto connection = platform::ado::Connection::create();
    connection->Open(connectionString, "", "");
    if (readCommitted)
        connection->Execute(support::Sql_ReadCommittedStatement);
    return connection;
}

ScopedConnection::~ScopedConnection()
{
    try {
        support::Sql_CloseConnection(m_connection);
    } catch (...) {
    }
}

void ScopedConnection::close() { support::Sql_CloseConnection(m_connection); }

}  // namespace pellion
