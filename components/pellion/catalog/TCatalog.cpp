// TCatalog: user catalog grants, the USERNODE rebuild and the referential answers.
#include "components/pellion/catalog/TCatalog.h"

#include <memory>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using support::ConnectionPtr;
using support::RecordsetPtr;
using support::Err_Raise;
namespace ado = platform::ado;

namespace {


// Closes on every path; close() on the normal one lets a failing close reach the caller.
class WriterConnection {
public:
    // The connection opens in the constructor, so a failure to open throws before any statement
    // runs and lands in the caller's catch.
    WriterConnection() : m_connection(OpenCatalogConnection()) {}
    ~WriterConnection()
    {
        try {
            // The destructor can run during unwinding, where a second exception would terminate
            // the program, so errors from this close are swallowed.
            support::Sql_CloseConnection(m_connection);
        } catch (...) {
            // Already failing: the error being raised matters more than the close.
        }
    }
    WriterConnection(const WriterConnection&) = delete;
    WriterConnection& operator=(const WriterConnection&) = delete;

    const ConnectionPtr& get() const { return m_connection; }
    // The explicit close lets a failing close throw into the caller's catch; the destructor still
    // calls Sql_CloseConnection afterwards.
    void close() { support::Sql_CloseConnection(m_connection); }

    // A recordset that holds added rows until UpdateBatch.
    RecordsetPtr batch(const std::string& sql)
    {
        auto rs = ado::Recordset::create();
        // A keyset cursor with batch optimistic locking keeps AddNew and Update local to the
        // recordset; nothing reaches the table until UpdateBatch.
        rs->setCursorType(ado::adOpenKeyset);
        rs->setLockType(ado::adLockBatchOptimistic);
        rs->Open(Variant(sql), Variant(m_connection));
        return rs;
    }
    RecordsetPtr read(const std::string& sql)
    {
        auto rs = ado::Recordset::create();
        // Forward only and read only, for a single pass with AtEOF and MoveNext.
        rs->Open(Variant(sql), Variant(m_connection), ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        return rs;
    }

private:
    ConnectionPtr m_connection;
};

void setField(const RecordsetPtr& rs, std::string_view name, const Variant& value)
{
    rs->GetFields()->Item(name)->setValue(value);
}

void addUserNode(const RecordsetPtr& rs, int32_t catalogId, const std::string& user, const Variant& nodeId)
{
    rs->AddNew();
    setField(rs, "CATALOGID", Variant(catalogId));
    setField(rs, "USERID", Variant(user));
    // The node id goes through CLng, so a non-numeric id raises here.
    setField(rs, "NODEID", Variant(platform::CLng(nodeId)));
    rs->Update();
}

// Pending rows of a batch recordset are dropped, never sent, when a call fails.
void discard(RecordsetPtr& rs)
{
    try {
        // CancelBatch runs only on an open recordset; errors are swallowed because discard runs
        // inside catch blocks that rethrow the original error.
        if (rs && rs->State() == ado::adStateOpen)
            rs->CancelBatch();
        support::Sql_CloseRecordset(rs);
    } catch (...) {
    }
    rs.reset();
}

}  // namespace

bool TCatalog::ClearUserCatalogIDs(const std::string& i_sUserID, bool i_bIsProfile)
{
    try {
        WriterConnection cn;
        // The user id goes through access::quoted before it sits inside the N'...' literal;
        // ISPROFILE limits the delete to profile rows or to user rows.
        cn.get()->Execute("DELETE FROM CATALOGNODEBYUSER WHERE USERID=N'" + access::quoted(i_sUserID) +
                          "' AND ISPROFILE= " + (i_bIsProfile ? "1" : "0") + " ");
        cn.close();
        // Success votes for commit; any exception votes abort, is raised under the method's name
        // and then rethrown.
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.ClearUserCatalogIDs");
        throw;
    }
}

bool TCatalog::UpdateUserCatalogIDs(const std::string& i_sUserID, const Variant& i_aCatalogIDs, bool i_bIsProfile)
{
    RecordsetPtr rs;
    try {
        WriterConnection cn;
        // WHERE 0=1 returns no rows but all of the table's columns, an empty recordset to add rows
        // to.
        rs = cn.batch("SELECT * FROM CATALOGNODEBYUSER WHERE 0=1");
        // The rows are written with the trimmed id, so the trimmed id is the one cleared.
        const std::string user = platform::Trim(i_sUserID);
        if (!ClearUserCatalogIDs(user, i_bIsProfile)) {
            discard(rs);
            cn.close();
            support::MTS_SetAbort();
            return false;
        }
        if (!i_aCatalogIDs.isArray())
            platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
        const platform::SafeArray& ids = i_aCatalogIDs.asArray();
        // More than 32767 ids raises Overflow before any row is added.
        if (ids.size() > 32767)
            platform::raiseStandard(platform::err::Overflow, "Pellion");
        // Each id becomes one row at LEVEL 0 with the profile flag; a non-numeric id makes CLng
        // raise, and discard then cancels the rows already pending.
        for (const Variant& id : ids.items()) {
            rs->AddNew();
            setField(rs, "CATALOGID", Variant(platform::CLng(id)));
            setField(rs, "USERID", Variant(user));
            setField(rs, "LEVEL", Variant(int16_t(0)));
            setField(rs, "ISPROFILE", Variant(int16_t(i_bIsProfile ? 1 : 0)));
            rs->Update();
        }
        // All rows go to the table in one UpdateBatch after the loop.
        rs->UpdateBatch();
        support::Sql_CloseRecordset(rs);
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.UpdateUserCatalogIDs");
        throw;
    }
}

bool TCatalog::PopulateUserNodes(const std::string& i_sUserID)
{
    RecordsetPtr nodes;
    try {
        auto catalog = std::make_shared<Catalog>();
        // The ids come back as one string separated by semicolons; an empty string leaves the
        // user's USERNODE rows deleted and sends an empty batch.
        std::string catalogIds = catalog->GetUserCatalogIDs(i_sUserID);
        WriterConnection list;
        // list holds the batch recordset on USERNODE while tree runs the CATALOGNODE reads on a
        // connection of its own.
        WriterConnection tree;
        const std::string user = access::quoted(i_sUserID);
        // Old rows are deleted first; the batch recordset then selects the now empty set for this
        // user.
        list.get()->Execute("DELETE FROM USERNODE WHERE USERID=N'" + user + "' ");
        nodes = list.batch("SELECT * FROM USERNODE WHERE USERID=N'" + user + "' ");

        if (!catalogIds.empty()) {
            platform::SafeArray parts = platform::Split(catalogIds, ";");
            for (const Variant& part : parts.items()) {
                int32_t catalogId = platform::CLng(part);
                // A top authorized level of 0 adds every node of the catalog from a single query.
                if (catalog->GetTopAuthorizedLevel(catalogId, i_sUserID) == 0) {
                    auto rs = tree.read("SELECT NODEID FROM CATALOGNODE WHERE CATALOGID =" + std::to_string(catalogId) +
                                        " ");
                    for (; !rs->AtEOF(); rs->MoveNext())
                        addUserNode(nodes, catalogId, i_sUserID, rs->GetFields()->Item(0)->Value());
                    support::Sql_CloseRecordset(rs);
                    continue;
                }
                // Breadth first from the tops of the user's branches: one statement a level.
                std::string frontier;
                auto tops = catalog->GetUserTopLevelCatalogNodes(i_sUserID, catalogId);
                const platform::SafeArray topKeys = tops->Keys();
                for (const Variant& key : topKeys.items()) {
                    addUserNode(nodes, catalogId, i_sUserID, key);
                    frontier += (frontier.empty() ? "" : ",") + std::to_string(platform::CLng(key));
                }
                // Each pass reads the children of the whole frontier in one statement and makes
                // them the next frontier: tops 5 and 9 give "IN (5,9)", children 12 and 13 give
                // "IN (12,13)", and a pass with no rows ends the loop.
                while (!frontier.empty()) {
                    auto rs = tree.read("SELECT NODEID FROM CATALOGNODE WHERE PARENTNODEID IN (" + frontier +
                                        ") ORDER BY NODEID");
                    frontier.clear();
                    for (; !rs->AtEOF(); rs->MoveNext()) {
                        const Variant& node = rs->GetFields()->Item(0)->Value();
                        frontier += (frontier.empty() ? "" : ",") + std::to_string(platform::CLng(node));
                        addUserNode(nodes, catalogId, i_sUserID, node);
                    }
                    support::Sql_CloseRecordset(rs);
                }
            }
        }
        // SetComplete comes before the closes, so a failing close still reaches the catch, which
        // votes abort.
        nodes->UpdateBatch();
        support::MTS_SetComplete();
        support::Sql_CloseRecordset(nodes);
        tree.close();
        list.close();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        discard(nodes);
        Err_Raise("Pellion.Catalog.PopulateUserNodes");
        throw;
    }
}

bool TCatalog::IReferentialIntegrity_Exists(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues)
{
    try {
        const platform::SafeArray& keys = iKeys.asArray();
        // No keys gives false without touching the database.
        if (keys.size() == 0) {
            support::MTS_SetComplete();
            return false;
        }
        // Only the first key and the value at the same index, the key array's lower bound, are
        // checked.
        int32_t first = keys.lbound();
        std::string key = platform::CStr(keys.at(first));
        std::string upper = platform::UCase(key);
        // Both keys are numbers: the value reaches SQL as one.
        std::string value = std::to_string(platform::CLng(iValues.asArray().at(first)));
        std::string sql;
        // The key is compared in upper case but goes into the SQL as given, so it can only be one
        // of these two names in some letter case.
        if (upper == "CATEGORYID")
            sql = "SELECT * FROM PRODUCTCATEGORY WHERE " + key + " = " + value;
        else if (upper == "BUSINESSPARTNERID")
            sql = "SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP WHERE " + key + " = " + value;
        // Any other key builds no statement and reports false.
        bool found = false;
        if (!sql.empty()) {
            WriterConnection cn;
            auto rs = cn.read(sql);
            // The key exists when the query returns at least one row.
            found = !rs->AtEOF();
            support::Sql_CloseRecordset(rs);
            cn.close();
        }
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.Exists");
        throw;
    }
}

bool TCatalog::IReferentialIntegrity_BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    // Deletion is never refused here; all three arguments are ignored.
    support::MTS_SetComplete();
    return true;
}

}  // namespace pellion
