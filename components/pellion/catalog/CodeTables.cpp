// The helpers of the code-table classes.
#include "components/pellion/catalog/CodeTables.h"

#include "components/pellion/CatalogConnection.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion::codes {

// Forwards to the Pellion-wide accessor, so the code-table classes and the other Pellion classes
// on this thread read the same string.
std::string CatalogConnectionString()
{
    return pellion::CatalogConnectionString();
}

support::ConnectionPtr OpenCatalogConnection(bool readCommitted)
{
    return pellion::OpenCatalogConnection(CatalogConnectionString(), readCommitted);
}

int32_t executeCount(const support::ConnectionPtr& connection, const std::string& sql)
{
    int32_t affected = 0;
    // The count comes back only through the out-parameter, so 0 is returned unless Execute writes
    // a count there.
    connection->Execute(sql, &affected);
    return affected;
}

bool returnsRow(const support::ConnectionPtr& connection, const std::string& sql)
{
    auto rs = connection->Execute(sql);
    // EOF has to be read before Close, because a closed recordset can no longer be asked for its
    // position.
    bool found = !rs->AtEOF();
    rs->Close();
    return found;
}

// For example, O'Brien becomes N'O''Brien'. The N prefix makes the literal a Unicode string.
std::string quoted(std::string_view text) { return "N'" + support::Gen_SqlQuote(text) + "'"; }

void raiseDeprecated(std::string_view method)
{
    // The error is always number -1 with its standard text. Err_Raise receives `method` as the
    // text naming where it came from.
    support::Err_Raise(platform::Error(-1, "Pellion", platform::standardErrorText(-1)), method);
}

bool lookupKey(const platform::Variant& keys, const platform::Variant& values, std::string_view name,
               std::string& value)
{
    // If keys is not an array, the result is false and `value` is left untouched.
    if (!keys.isArray())
        return false;
    const platform::SafeArray& names = keys.asArray();
    // The names and the values are paired by index over the bounds of the names, so `values` needs
    // at least those bounds. Only the names are upper-cased; `name` is compared as given. Because
    // of this, a caller passing "userid" never gets a match, and must pass "USERID".
    for (int32_t i = names.lbound(); i <= names.ubound(); ++i) {
        if (platform::UCase(platform::CStr(names.at(i))) == name) {
            value = platform::CStr(values.asArray().at(i));
            return true;
        }
    }
    return false;
}

}  // namespace pellion::codes

namespace pellion::codes {

ConnectionGuard::~ConnectionGuard()
{
    // The destructor swallows every exception, since one thrown during unwinding would end the
    // program.
    try {
        close();
    } catch (...) {
    }
}

void ConnectionGuard::close()
{
    // The connection is closed only when it is open. Once Close succeeds, the pointer is dropped,
    // so a later call (such as the destructor's) does nothing.
    if (m_connection && m_connection->State() == platform::ado::adStateOpen)
        m_connection->Close();
    m_connection.reset();
}

}  // namespace pellion::codes
