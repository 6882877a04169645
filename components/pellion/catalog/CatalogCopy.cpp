// TCatalog: catalog copies, new catalog rows and catalog expiry.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/pellion/catalog/TCatalog.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"

namespace pellion {

using platform::Variant;
using support::Err_Raise;
using support::RecordsetPtr;

void TCatalog::CopyCatalog(int32_t ilngCatalogIDOrig, int16_t iintDeepCopyLevel, const std::string& istrCopyName)
{
    // Declared outside the try so that the catch can cancel a row that was added but never
    // written.
    RecordsetPtr added;
    try {
        int32_t newId = 0;
        {
            // The original is read on one connection and the copy is written on a second. Both
            // connections close at the end of this block, before the node copy opens its own
            // connection.
            ScopedConnection source(OpenCatalogConnection());
            auto original =
                access::readOn(source.get(), "SELECT * FROM CATALOG WHERE CATALOGID=" + access::num(ilngCatalogIDOrig));
            // An unknown id fails with eCatalogNotFound before any row is added.
            if (original->AtEOF())
                throw platform::Error(perr::eCatalogNotFound, "Pellion.Catalog.CopyCatalog",
                                      "Catalog " + access::num(ilngCatalogIDOrig) + "  not present");
            // The name is settled before the new row is added, because GenerateCopyCatalogNames
            // reads the whole CATALOG table on its own connection. For example, a catalog "Spring"
            // gets "Copy Of Spring" when that name is free.
            const std::string name =
                istrCopyName.empty()
                    ? GenerateCopyCatalogNames(support::Gen_NullToEmpty(access::field(original, "CATALOGNAME")))
                    : istrCopyName;
            ScopedConnection target(OpenCatalogConnection());
            // "WHERE 0=1" opens an updatable recordset with the table's columns and no rows, used
            // here only to add the one row.
            added = access::writeOn(target.get(), "SELECT * FROM CATALOG WHERE 0=1");
            added->AddNew();
            // Only these three columns come from the original; its other columns are not copied,
            // apart from the name set below.
            for (const char* column : {"ICONID", "CATALOGDESCRIPTION", "VERSION"})
                access::setField(added, column, access::field(original, column));
            // Every copy starts inactive and marked as an approval catalog, whatever the
            // original's flags are.
            access::setField(added, "CATALOGNAME", Variant(name));
            access::setField(added, "ACTIVE", Variant(false));
            access::setField(added, "APPROVALCATALOG", Variant(true));
            added->Update();
            // The new CATALOGID is read back from the recordset after Update, as the id of the row
            // just written.
            newId = platform::CLng(access::field(added, "CATALOGID"));
            support::Sql_CloseRecordset(added);
            support::Sql_CloseRecordset(original);
            target.close();
            source.close();
        }
        // Only level 1 copies the nodes; any other level copies the catalog row alone.
        if (iintDeepCopyLevel == 1)
            CopyCatalogNodes(ilngCatalogIDOrig, newId);
        // The vote to complete comes after both the row and the nodes are written, so a failure in
        // the node copy still ends in the abort vote below.
        support::MTS_SetComplete();
    } catch (...) {
        // discard swallows its own errors and accepts a null or closed recordset. So it is
        // harmless when the failure comes after added was closed, or from the node copy.
        access::discard(added);
        support::MTS_SetAbort();
        Err_Raise("Catalog.CopyCatalog");
        throw;
    }
}

// Returns the first name not in CATALOG from the sequence "Copy Of <name>", "Copy (2) Of <name>",
// "Copy (3) Of <name>", and so on. With "Copy Of A" and "Copy (2) Of A" taken, the answer is "Copy
// (3) Of A". An empty CATALOG table answers "".
std::string TCatalog::GenerateCopyCatalogNames(const std::string& name)
{
    try {
        ScopedConnection cn(OpenCatalogConnection());
        // The ORDER BY has no effect on the result, because the names go into a set.
        auto rs = access::readOn(cn.get(), "SELECT * FROM CATALOG ORDER BY CATALOGNAME ");
        if (rs->AtEOF()) {
            cn.close();
            return {};
        }
        // Names compare exactly: case and blanks count.
        std::set<std::string> taken;
        // Null names are skipped, so they never block a candidate.
        for (; !rs->AtEOF(); rs->MoveNext())
            if (!access::field(rs, "CATALOGNAME").isNull())
                taken.insert(platform::CStr(access::field(rs, "CATALOGNAME")));
        cn.close();
        std::string candidate = "Copy Of " + name;
        for (int32_t n = 2; taken.count(candidate); ++n) {
            // The counter is a 16-bit number.
            if (n > 32767)
                platform::raiseStandard(platform::err::Overflow, "Pellion");
            candidate = "Copy (" + access::num(n) + ") Of " + name;
        }
        return candidate;
    } catch (...) {
        Err_Raise("Catalog.GenerateCopyCatalogNames");
        throw;
    }
}

// Parents come before their children in NODEID order in nearly every tree, so almost
// every node is written with its new parent at once; a node whose parent comes later is
// set afterwards. A parent that is no node of the source catalog leaves a top node.
void TCatalog::CopyCatalogNodes(int32_t source, int32_t target)
{
    // All source nodes are read and their cursor closed before the insert cursor opens on the same
    // connection.
    try {
        ScopedConnection cn(OpenCatalogConnection());
        const char* columns = "NODEID, ICONID, PARENTNODEID, CATALOGID, NODENAME, SEQUENCE, NODETYPE, NODEURL, "
                              "CATEGORYID, NODEDESCRIPTION";
        auto nodes = access::readOn(cn.get(), std::string("SELECT ") + columns +
                                                  " FROM CATALOGNODE WHERE CATALOGID = " + access::num(source) +
                                                  " ORDER BY NODEID");
        // A catalog without nodes leaves the copy with none, and nothing is written.
        if (nodes->AtEOF()) {
            cn.close();
            return;
        }
        // The node's old id, its old parent as stored (possibly Null), and the values of the
        // copied columns in the order of the list below.
        struct Node {
            int32_t id;
            Variant parent;
            std::vector<Variant> values;
        };
        // NODEID, PARENTNODEID and CATALOGID are left out of this list because each is given a new
        // value.
        const char* copied[] = {"ICONID", "NODENAME", "SEQUENCE", "NODETYPE", "NODEURL", "CATEGORYID",
                                "NODEDESCRIPTION"};
        std::vector<Node> tree;
        // The source ids tell a parent that comes later in NODEID order apart from one outside the
        // catalog.
        std::set<int32_t> ids;
        for (; !nodes->AtEOF(); nodes->MoveNext()) {
            Node node{platform::CLng(access::field(nodes, "NODEID")), access::field(nodes, "PARENTNODEID"), {}};
            for (const char* column : copied)
                node.values.push_back(access::field(nodes, column));
            ids.insert(node.id);
            tree.push_back(std::move(node));
        }
        support::Sql_CloseRecordset(nodes);

        // Maps each old NODEID to the NODEID of its copy.
        std::map<int32_t, int32_t> newIdOf;
        std::vector<std::pair<int32_t, int32_t>> laterParents;  // new node, old parent
        auto added = access::writeOn(cn.get(), std::string("SELECT ") + columns + " FROM CATALOGNODE WHERE 0=1");
        for (const Node& node : tree) {
            added->AddNew();
            for (size_t i = 0; i < std::size(copied); ++i)
                access::setField(added, copied[i], node.values[i]);
            access::setField(added, "CATALOGID", Variant(target));
            // The copy starts with a Null parent. It gets the copied parent's new id only when
            // that parent has already been written.
            Variant parent = Variant::null();
            if (!node.parent.isNull()) {
                auto known = newIdOf.find(platform::CLng(node.parent));
                if (known != newIdOf.end())
                    parent = Variant(known->second);
            }
            access::setField(added, "PARENTNODEID", parent);
            added->Update();
            int32_t newId = platform::CLng(access::field(added, "NODEID"));
            newIdOf[node.id] = newId;
            // Take nodes 5 (parent 9) and 9 (no parent). Node 5 is written with a Null parent and
            // (new 5, 9) is queued, then 9 is written, and the UPDATE below sets new 5's parent to
            // new 9. A parent outside ids is never queued, so that node stays at the top.
            if (!node.parent.isNull() && parent.isNull() && ids.count(platform::CLng(node.parent)))
                laterParents.emplace_back(newId, platform::CLng(node.parent));
        }
        support::Sql_CloseRecordset(added);
        // newIdOf.at always finds the parent: a parent is queued only when it is in ids, and each
        // node in ids got a new id in the loop above.
        for (const auto& [node, oldParent] : laterParents)
            cn->Execute("UPDATE CATALOGNODE SET PARENTNODEID = " + access::num(newIdOf.at(oldParent)) +
                        " WHERE NODEID = " + access::num(node));
        cn.close();
    } catch (...) {
        Err_Raise("Catalog.CopyCatalogNodes");
        throw;
    }
}

// Adds one CATALOG row from parallel arrays, setting the column named at each index of iFields to
// the value at the same index of iValues. Values are stored as given, with no change of empty text
// to Null, and the new CATALOGID is returned.
int32_t TCatalog::InsertCatalog(const Variant& iFields, const Variant& iValues)
{
    RecordsetPtr rs;
    try {
        // Both calls exist only for their type check: a non-array fails with a type mismatch
        // before any connection opens.
        access::arrayItems(iFields);
        access::arrayItems(iValues);
        const platform::SafeArray& names = iFields.asArray();
        const platform::SafeArray& values = iValues.asArray();
        ScopedConnection cn(OpenCatalogConnection());
        rs = access::writeOn(cn.get(), "SELECT * FROM CATALOG WHERE 0=1");
        rs->AddNew();
        for (int32_t i = names.lbound(); i <= names.ubound(); ++i)
            access::setField(rs, platform::CStr(names.at(i)), values.at(i));
        rs->Update();
        int32_t result = platform::CLng(access::field(rs, "CATALOGID"));
        support::MTS_SetComplete();
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        access::discard(rs);
        Err_Raise("Pellion.TCatalog.InsertCatalog");
        throw;
    }
}

// Clears ACTIVE on the catalog and sets DISABLED on each product the catalog shows through a
// product-category node (NODETYPE 1). A product that some other active catalog also shows through
// such a node is left alone. Returns true or raises.
bool TCatalog::ExpireCatalog(int32_t lCatalogID)
{
    RecordsetPtr rs;
    try {
        ScopedConnection cn(OpenCatalogConnection());
        const std::string id = access::num(lCatalogID);
        rs = access::writeOn(cn.get(), "SELECT * FROM CATALOG WHERE CATALOGID = " + id);
        access::setField(rs, "ACTIVE", Variant(false));
        rs->Update();
        support::Sql_CloseRecordset(rs);
        // A product that another active catalog still shows stays enabled there.
        cn->Execute("UPDATE PRODUCT SET DISABLED = 1 WHERE PRODUCTID IN (SELECT C.PRODUCTID FROM PRODUCTSBYCATEGORY C "
                    "INNER JOIN CATALOGNODE N ON N.CATALOGID = " + id + " AND N.CATEGORYID = C.CATEGORYID AND "
                    "N.NODETYPE = 1) AND PRODUCTID NOT IN (SELECT C2.PRODUCTID FROM PRODUCTSBYCATEGORY C2 "
                    "INNER JOIN CATALOGNODE N2 ON N2.CATEGORYID = C2.CATEGORYID AND N2.NODETYPE = 1 "
                    "INNER JOIN CATALOG K ON K.CATALOGID = N2.CATALOGID WHERE K.ACTIVE = 1 AND K.CATALOGID <> " + id +
                    ")");
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        access::discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.TCatalog.ExpireCatalog");
        throw;
    }
}

}  // namespace pellion
