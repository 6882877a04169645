// The common connection string each thread keeps for all of Corvane's classes.
#include "components/corvane/CommonConnection.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"

namespace corvane {

using namespace platform;

namespace {

constexpr const char* kItem = "CorvbaseConnection_ConnectionString";

thread_local std::string t_connectionString;

// The request's Application value; "" when there is no context, no request or no value.
std::string fromApplication()
{
    try {
        auto* ctx = context::GetObjectContext();
        if (!ctx)
            return {};
        Variant application = ctx->Item("Application");
        if (!application.isObject() || !application.asObject())
            return {};
        Variant name(kItem);
        Variant value = application.asObject()->invoke("Value", InvokeKind::PropertyGet, std::span<Variant>(&name, 1));
        return value.isNull() || value.isEmpty() ? std::string() : CStr(value);
    } catch (...) {
        return {};
    }
}

// A failing store leaves the value empty and reaches the caller unchanged.
void fillFromStore()
{
    try {
        ObjectPtr configuration = support::Gen_GetComponent("Traxis.Configuration");
        configuration->call("LoadStore", "QxServer", false);
        t_connectionString = CStr(configuration->call("GetValue", "CONNECTIONS", kItem));
    } catch (...) {
        t_connectionString.clear();
        throw;
    }
}

// As fillFromStore, the failure reported through Err_Raise with `method`.
void fillFromStore(std::string_view method)
{
    try {
        fillFromStore();
    } catch (...) {
        support::Err_Raise(method);
        throw;
    }
}

std::shared_ptr<ado::Connection> openWithThreadValue()
{
    auto connection = ado::Connection::create();
    connection->Open(t_connectionString, "", "", -1);
    return connection;
}

}  // namespace

std::string ConnectionString(std::string_view method)
{
    if (t_connectionString.empty())
        t_connectionString = fromApplication();
    if (t_connectionString.empty())
        fillFromStore(method);
    return t_connectionString;
}

std::shared_ptr<ado::Connection> OpenCommonConnection(std::string_view method)
{
    if (Trim(t_connectionString).empty())
        fillFromStore(method);
    return openWithThreadValue();
}

std::string StoreConnectionString(std::string_view method)
{
    if (t_connectionString.empty())
        fillFromStore(method);
    return t_connectionString;
}

std::shared_ptr<ado::Connection> OpenCommonConnectionFromRequest()
{
    if (Trim(t_connectionString).empty())
        t_connectionString = fromApplication();
    if (Trim(t_connectionString).empty())
        fillFromStore();
    return openWithThreadValue();
}

void setThreadConnectionString(std::string value) { t_connectionString = std::move(value); }

}  // namespace corvane
