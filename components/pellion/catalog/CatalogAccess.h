// The small pieces the catalog readers and writers share: numbers and quoted texts for
// SQL, field access, the recordsets they open, and id lists. Callers name them with
// access:: so that they never meet a source's own helpers of the same name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace pellion::access {

using support::ConnectionPtr;
using support::RecordsetPtr;

inline std::string num(int64_t value) { return std::to_string(value); }
inline std::string quoted(std::string_view text) { return support::Gen_SqlQuote(text); }

inline const platform::Variant& field(const RecordsetPtr& rs, std::string_view name)
{
    return rs->GetFields()->Item(name)->Value();
}
inline const platform::Variant& field(const RecordsetPtr& rs, int32_t index)
{
    return rs->GetFields()->Item(index)->Value();
}
inline void setField(const RecordsetPtr& rs, std::string_view name, const platform::Variant& value)
{
    rs->GetFields()->Item(name)->setValue(value);
}

// Forward-only, read-only.
inline RecordsetPtr readOn(const ConnectionPtr& connection, const std::string& sql)
{
    auto rs = platform::ado::Recordset::create();
    rs->Open(platform::Variant(sql), platform::Variant(connection), platform::ado::adOpenForwardOnly,
             platform::ado::adLockReadOnly, platform::ado::adCmdText);
    return rs;
}

// Read-committed and disconnected, on the catalog database.
inline RecordsetPtr readCommitted(const std::string& sql)
{
    return support::Sql_GetDisconnectedRecordset(sql, CatalogConnectionString(), true);
}

// Keyset cursor, optimistic locking: each Update writes its row at once.
inline RecordsetPtr writeOn(const ConnectionPtr& connection, const std::string& sql,
                            platform::ado::CursorTypeEnum cursor = platform::ado::adOpenKeyset)
{
    auto rs = platform::ado::Recordset::create();
    rs->Open(platform::Variant(sql), platform::Variant(connection), cursor, platform::ado::adLockOptimistic,
             platform::ado::adCmdText);
    return rs;
}

// Keyset cursor, batch-optimistic locking: rows wait for UpdateBatch.
inline RecordsetPtr batchOn(const ConnectionPtr& connection, const std::string& sql)
{
    auto rs = platform::ado::Recordset::create();
    rs->Open(platform::Variant(sql), platform::Variant(connection), platform::ado::adOpenKeyset,
             platform::ado::adLockBatchOptimistic, platform::ado::adCmdText);
    return rs;
}

// Pending changes are dropped and the recordset closed; on an error path only.
inline void discard(RecordsetPtr& rs) noexcept
{
    try {
        if (rs && rs->State() == platform::ado::adStateOpen) {
            if (rs->EditMode() == platform::ado::adEditAdd || rs->EditMode() == platform::ado::adEditInProgress)
                rs->CancelUpdate();
            if (rs->LockType() == platform::ado::adLockBatchOptimistic)
                rs->CancelBatch();
        }
        support::Sql_CloseRecordset(rs);
    } catch (...) {
    }
    rs.reset();
}

// A value that equals the empty text: Empty, or a text without characters.
inline bool isEmptyText(const platform::Variant& value)
{
    return value.isEmpty() || (value.isString() && value.asString().empty());
}

// The elements of a one-dimensional array; anything else is a type mismatch.
inline const std::vector<platform::Variant>& arrayItems(const platform::Variant& value)
{
    if (!value.isArray())
        platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
    return value.asArray().items();
}

// Ids a caller passes reach SQL only as numbers: an element that is no number fails with
// a type mismatch before any statement is built.
inline std::string idList(const std::vector<platform::Variant>& items)
{
    std::string result;
    for (const platform::Variant& item : items)
        result += (result.empty() ? "" : ",") + num(platform::CLng(item));
    return result;
}

}  // namespace pellion::access
