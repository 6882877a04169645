// The per-thread catalog connection string of Pellion.
#include "components/pellion/ConnectionString.h"

#include "components/support/General.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"

namespace pellion {

std::string& catalogConnectionVariable()
{
    thread_local std::string value;
    return value;
}

std::string CatalogConnectionString()
{
    std::string& value = catalogConnectionVariable();
    // Only the space character counts as blank here, so an empty text or one of spaces triggers
    // the lookup, but a tab or newline does not.
    if (value.find_first_not_of(' ') == std::string::npos) {
        platform::ObjectPtr config = support::Gen_GetComponent("Traxis.Configuration");
        config->call("LoadServerStore", false);
        value = platform::CStr(config->call("GetConnectionString", "Pellion"));
    }
    return value;
}

support::ConnectionPtr OpenCatalogConnection()
{
    // The connection object exists before the string is fetched, so a failing lookup raises after
    // creation and before Open.
    auto connection = platform::ado::Connection::create();
    connection->Open(CatalogConnectionString(), "", "");
    return connection;
}

}  // namespace pellion
