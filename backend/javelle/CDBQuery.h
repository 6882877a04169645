// CDBQuery: the bridge's query helper. Every read of the bridge tables goes through one.
//
// Execute runs a SELECT over the process-wide connection string and returns a
// disconnected, client-side, read-only recordset. The helper opens its connection on its
// first Execute and keeps it open until it is destroyed; a failure inside Execute drops
// the connection, so the next Execute opens a new one. One thread uses a helper.
//
// The row helpers below are the few recordset reads the bridge makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"

namespace platform::ado {
class Connection;
class Recordset;
}  // namespace platform::ado

namespace javelle {

using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;

class CDBQuery {
public:
    CDBQuery();
    CDBQuery(const CDBQuery&) = delete;
    CDBQuery& operator=(const CDBQuery&) = delete;
    virtual ~CDBQuery();

    RecordsetPtr Execute(const std::string& statement);

private:
    std::shared_ptr<platform::ado::Connection> m_connection;
};

// True when the recordset is open and not at its end.
bool HasRows(platform::ado::Recordset& rs);
// Moves to the first row when there are rows (the bridge's "move first").
void MoveFirst(platform::ado::Recordset& rs);
bool AtEnd(platform::ado::Recordset& rs);
void MoveNext(platform::ado::Recordset& rs);
platform::Variant FieldValue(platform::ado::Recordset& rs, std::string_view name);
// The field as text; Null reads as an empty text.
std::string FieldText(platform::ado::Recordset& rs, std::string_view name);
// Closes the recordset when it is open.
void CloseRecordset(platform::ado::Recordset& rs);

}  // namespace javelle
