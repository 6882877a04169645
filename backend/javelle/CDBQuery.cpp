// The query helper over the ADO layer.
#include "backend/javelle/CDBQuery.h"

#include "backend/javelle/CErr.h"
#include "backend/javelle/ConnectionString.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace javelle {

using namespace platform::ado;

CDBQuery::CDBQuery() = default;

CDBQuery::~CDBQuery()
{
    // Closing happens only when the connection is actually open. Any error is swallowed, because a
    // destructor must not throw.
    try {
        if (m_connection && m_connection->State() == adStateOpen)
            m_connection->Close();
    } catch (...) {
        // A failing close at the end of the helper's life has no one left to tell.
    }
}

RecordsetPtr CDBQuery::Execute(const std::string& statement)
{
    RecordsetPtr rs;
    try {
        // A missing connection is replaced, and so is one that is no longer open. This covers the
        // first Execute and the first one after a failure reset m_connection; both open with the
        // process-wide connection string and an empty user and password.
        if (!m_connection || m_connection->State() != adStateOpen) {
            m_connection = Connection::create();
            m_connection->Open(BridgeConnectionString(), "", "");
        }
        // The cursor location, cursor type and lock type are set before Open, and the active
        // connection is set so that Open runs over this helper's connection.
        rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->setCursorType(adOpenKeyset);
        rs->setLockType(adLockReadOnly);
        rs->setActiveConnection(m_connection);
        rs->Open(platform::Variant(statement), platform::Variant::missing(), adOpenKeyset, adLockReadOnly);
        // Clearing the active connection after Open disconnects the recordset. The caller can then
        // go on reading it while the helper's connection is reused or closed.
        rs->setActiveConnection(std::shared_ptr<Connection>());
        return rs;
    } catch (...) {
        // The connection is dropped, so the next Execute starts afresh.
        try {
            // The cleanup has its own try, so a failing close cannot replace the original
            // exception that the throw below rethrows.
            if (rs && rs->State() == adStateOpen)
                rs->Close();
            if (m_connection && m_connection->State() == adStateOpen)
                m_connection->Close();
        } catch (...) {
        }
        m_connection.reset();
        throw;
    }
}

bool HasRows(Recordset& rs)
{
    return rs.State() == adStateOpen && !rs.AtEOF();
}

void MoveFirst(Recordset& rs)
{
    rs.MoveFirst();
}

bool AtEnd(Recordset& rs)
{
    return rs.AtEOF();
}

void MoveNext(Recordset& rs)
{
    rs.MoveNext();
}

platform::Variant FieldValue(Recordset& rs, std::string_view name)
{
    return rs.GetFields()->Item(name)->Value();
}

std::string FieldText(Recordset& rs, std::string_view name)
{
    platform::Variant value = FieldValue(rs, name);
    // Both Null and Empty give an empty text. Every other value goes through CStr.
    return value.isNull() || value.isEmpty() ? std::string() : platform::CStr(value);
}

void CloseRecordset(Recordset& rs)
{
    if (rs.State() == adStateOpen)
        rs.Close();
}

}  // namespace javelle
