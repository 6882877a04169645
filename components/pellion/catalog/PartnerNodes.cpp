// Supplier bindings of catalogs and nodes, and the shop-out folders: the readers on
// Catalog, the writers on TCatalog, and the retired forms of both.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/pellion/catalog/TCatalog.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using support::Err_Raise;
using support::RecordsetPtr;

namespace {

// The rows of one binding: a node's, or the whole catalog's for a node id of 0 or less.
std::string bindingOf(int32_t nodeId, int32_t catalogId)
{
    // For example, bindingOf(0, 12) gives NODEID IS NULL AND CATALOGID = 12, and bindingOf(5, 12)
    // gives NODEID = 5 AND CATALOGID = 12.
    return nodeId <= 0 ? "NODEID IS NULL AND CATALOGID = " + access::num(catalogId)
                       : "NODEID = " + access::num(nodeId) + " AND CATALOGID = " + access::num(catalogId);
}

// "12;40;7" split at ";", stored back into the caller's variable. Partner ids are 32-bit.
platform::SafeArray partnerList(Variant& list)
{
    platform::SafeArray parts = platform::Split(platform::CStr(list), ";");
    // The caller's Variant is replaced by the split array. This is why the writers take the list
    // by non-const reference.
    list = Variant(parts);
    return parts;
}

void addBinding(const RecordsetPtr& rs, int32_t nodeId, int32_t catalogId, const Variant& partner)
{
    rs->AddNew();
    // For a node id of 0 or less, NODEID is left unset, which writes the catalog-wide binding that
    // bindingOf selects.
    if (nodeId > 0)
        access::setField(rs, "NODEID", Variant(nodeId));
    access::setField(rs, "CATALOGID", Variant(catalogId));
    // Each part goes through CLng, so a part that is not a number throws and aborts the whole
    // call.
    access::setField(rs, "BUSINESSPARTNERID", Variant(platform::CLng(partner)));
    rs->Update();
}

}  // namespace

// ---- Readers ---------------------------------------------------------------------------

Variant Catalog::GetAllShopOutCatalogFolders()
{
    try {
        // The join yields one row per binding, so a shop-out node bound to several partners
        // appears once per partner.
        auto rs = access::readCommitted("SELECT CN.NODEID as NODEID, CNBYBP.BUSINESSPARTNERID as BUSINESSPARTNERID "
                                        "FROM CATALOGNODE CN, CATALOGNODEBYBP CNBYBP WHERE CN.SHOPOUT = 1  AND "
                                        "CN.NODEID = CNBYBP.NODEID");
        std::vector<Variant> nodes;
        for (; !rs->AtEOF(); rs->MoveNext())
            nodes.push_back(Variant(platform::CLng(access::field(rs, "NODEID"))));
        // With no rows, the result is an empty array.
        return Variant(platform::SafeArray::vector(std::move(nodes)));
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetAllShopOutCatalogFolders()");
        throw;
    }
}

Catalog::DictionaryPtr Catalog::GetAllShopOutCatalogFoldersEx()
{
    try {
        ScopedConnection cn(OpenCatalogConnection());
        auto rs =
            access::readOn(cn.get(), "SELECT NODEID, NODENAME FROM CATALOGNODE WHERE SHOPOUT = 1 ORDER BY NODENAME");
        auto result = platform::Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext())
            result->Add(access::field(rs, "NODEID"), access::field(rs, "NODENAME"));
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetAllShopOutCatalogFoldersEx");
        throw;
    }
}

Catalog::RecordsetPtr Catalog::GetShopOutFolderDetailsEx(int32_t i_lNodeId)
{
    try {
        // The caller receives the open recordset. It holds one row per partner bound to the node,
        // and no rows when the node is not shop-out.
        return access::readCommitted("SELECT CN.NODEID, CN.CATALOGID, CN.NODENAME, CN.NODEURL, CN.NODEDESCRIPTION, "
                                     "CNBYBP.BUSINESSPARTNERID FROM CATALOGNODE CN, CATALOGNODEBYBP CNBYBP "
                                     "WHERE CN.NODEID = " + access::num(i_lNodeId) +
                                     " AND CN.SHOPOUT = 1 AND CN.NODEID = CNBYBP.NODEID");
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetShopOutFolderDetailsEx()");
        throw;
    }
}

// The password is handed back as stored; it never enters a log or an error text.
Catalog::RecordsetPtr Catalog::GetFolderAuthenticationDetailsEx(const std::string& i_sUserID, int32_t i_lNodeId)
{
    try {
        // Only the row of this user and this node is selected; both values go into the SQL as
        // text.
        return access::readCommitted("SELECT SHAREDID, SHAREDPWD FROM CATALOGNODEBYUSER WHERE USERID = N'" +
                                     access::quoted(i_sUserID) + "' AND NODEID = " + access::num(i_lNodeId));
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetFolderAuthenticationDetailsEx()");
        throw;
    }
}

std::string Catalog::GetBPFromCatalogNodeByBPEx(int32_t i_lNodeId, int32_t i_lCatalogNodeId)
{
    try {
        ScopedConnection cn(OpenCatalogConnection());
        auto rs = access::readOn(cn.get(), "SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP WHERE " +
                                               bindingOf(i_lNodeId, i_lCatalogNodeId));
        std::string result;
        // The ids are joined with ";", so partners 12, 40 and 7 give "12;40;7". No binding gives
        // "".
        for (bool first = true; !rs->AtEOF(); rs->MoveNext(), first = false)
            result += (first ? "" : ";") + platform::CStr(access::field(rs, "BUSINESSPARTNERID"));
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetBPFromCatalogNodeByBPEx()");
        throw;
    }
}

// ---- Writers ---------------------------------------------------------------------------

bool TCatalog::InsertCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId, Variant& i_aBPValues)
{
    RecordsetPtr rs;
    try {
        ScopedConnection cn(OpenCatalogConnection());
        // The list is split, and the caller's variable replaced, before the batch recordset is
        // opened.
        const platform::SafeArray parts = partnerList(i_aBPValues);
        // A batch recordset collects the new rows locally, and UpdateBatch sends them together.
        rs = access::batchOn(cn.get(), "SELECT * FROM  CATALOGNODEBYBP WHERE 0=1");
        for (const Variant& part : parts.items())
            addBinding(rs, i_lNoideId, i_lCatalogId, part);
        rs->UpdateBatch();
        support::Sql_CloseRecordset(rs);
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        access::discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.InsertCatalogNodeByBPEx");
        throw;
    }
}

bool TCatalog::UpdateCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId, Variant& i_aBPValues)
{
    RecordsetPtr rs;
    try {
        ScopedConnection cn(OpenCatalogConnection());
        // For node ids of 0 or less this is the catalog-wide binding, the same rows bindingOf
        // selects.
        const std::string binding = i_lNoideId <= 0 ? "NODEID IS NULL  AND CATALOGID = " + access::num(i_lCatalogId)
                                                    : bindingOf(i_lNoideId, i_lCatalogId);
        rs = access::batchOn(cn.get(), "SELECT * FROM CATALOGNODEBYBP WHERE " + binding);
        int32_t rows = 0;
        // Counting leaves the cursor at EOF, which is why the same-count branch calls MoveFirst.
        for (; !rs->AtEOF(); rs->MoveNext())
            ++rows;
        const platform::SafeArray parts = partnerList(i_aBPValues);
        // For example, two stored rows and "12;40;7" (three parts) lead to a delete and three new
        // rows. Two stored rows and "12;40" are overwritten in place instead.
        if (static_cast<size_t>(rows) != parts.size()) {
            // Another number of suppliers: the binding is written anew.
            access::discard(rs);
            // rs is discarded first. DeleteCatalogNodeByBPEx then removes the binding through a
            // connection of its own.
            DeleteCatalogNodeByBPEx(i_lNoideId, i_lCatalogId);
            // An empty list leaves the binding deleted and returns true without any batch.
            if (parts.size() == 0) {
                cn.close();
                return true;
            }
            rs = access::batchOn(cn.get(), "SELECT * FROM CATALOGNODEBYBP WHERE 0=1");
            for (const Variant& part : parts.items())
                addBinding(rs, i_lNoideId, i_lCatalogId, part);
        } else if (rows > 0) {
            // The same number: the rows, in the order read, take the list's ids in its order.
            rs->MoveFirst();
            // Each part is written to the current row, followed by Update and then MoveNext to the
            // next row.
            for (const Variant& part : parts.items()) {
                access::setField(rs, "BUSINESSPARTNERID", Variant(platform::CLng(part)));
                rs->Update();
                rs->MoveNext();
            }
        }
        // With no stored rows and an empty list, neither branch runs, and the batch holds no
        // changes.
        rs->UpdateBatch();
        support::Sql_CloseRecordset(rs);
        cn.close();
        return true;
    } catch (...) {
        access::discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.UpdateCatalogNodeByBPEx()");
        throw;
    }
}

bool TCatalog::DeleteCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId)
{
    try {
        ScopedConnection cn(OpenCatalogConnection());
        // The DELETE form without FROM is accepted by SQL Server. The rows removed are the same
        // ones bindingOf selects for reading.
        cn->Execute("DELETE CATALOGNODEBYBP WHERE " + bindingOf(i_lNoideId, i_lCatalogId));
        cn.close();
        return true;
    } catch (...) {
        // A delete that failed is reported, never taken for an empty binding.
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.DeleteCatalogNodeByBPEx");
        throw;
    }
}

// ---- Retired ---------------------------------------------------------------------------

void TCatalog::InsertCatalogNodeByBP()
{
    // The retired TCatalog forms raise at once, and their message names the replacement ending in
    // Ex.
    raiseRetired("This method is depricated, Use Pellion.TCatalog.InsertCatalogNodeByBPEx");
}
void TCatalog::UpdateCatalogNodeByBP()
{
    raiseRetired("This method is depricated, Use Pellion.TCatalog.UpdateCatalogNodeByBPEx");
}
void TCatalog::DeleteCatalogNodeByBP()
{
    raiseRetired("This method is depricated, Use Pellion.TCatalog.DeleteCatalogNodeByBPEx");
}
void Catalog::InsertCatalogNodeByBP()
{
    // This message names TCatalog.InsertCatalogNodeByBP, which is itself a retired form that
    // raises in turn.
    raiseRetired("This method is depricated, Use Pellion.TCatalog.InsertCatalogNodeByBP");
}
void Catalog::GetBPFromCatalogNodeByBP()
{
    raiseRetired("This method is depricated, Use Pellion.Catalog.GetBPFromCatalogNodeByBPEx");
}
void Catalog::UpdateCatalogNodeByBP()
{
    raiseRetired("This method is depricated, Use Pellion.TCatalog.UpdateCatalogNodeByBP");
}
void Catalog::DeleteCatalogNodeByBP()
{
    raiseRetired("This method is depricated, Use Pellion.TCatalog.DeleteCatalogNodeByBP");
}
void Catalog::GetShopOutFolderDetails()
{
    raiseRetired("This method is depricated, Use Pellion.Catalog.GetShopOutFolderDetailsEx");
}
void Catalog::GetFolderAuthenticationDetails()
{
    raiseRetired("This method is depricated, Use Pellion.Catalog.GetFolderAuthenticationDetailsEx");
}

}  // namespace pellion
