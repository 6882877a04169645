// TCatalog: moving the grants and favourites of one catalog to another.
#include <memory>
#include <optional>

#include "components/pellion/CatalogConnection.h"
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

// The one write connection of a call, opened at the first statement that needs it.
class LazyConnection {
public:
    void execute(const std::string& sql)
    {
        // The connection is opened on the first statement, so a call that writes nothing never
        // opens one.
        if (!m_connection)
            m_connection.emplace(OpenCatalogConnection());
        (*m_connection)->Execute(sql);
    }
    void close()
    {
        // Closing a connection that was never opened does nothing.
        if (m_connection)
            m_connection->close();
    }

private:
    // The optional defers construction of the ScopedConnection until execute needs it.
    std::optional<ScopedConnection> m_connection;
};

}  // namespace

bool TCatalog::ChangeAuthorizationsForUser(int32_t lCurrentCatalogID, int32_t lNewCatalogID, bool bDelete)
{
    try {
        // Both catalog ids are turned into SQL text once and reused in every statement below.
        const std::string current = access::num(lCurrentCatalogID), next = access::num(lNewCatalogID);
        LazyConnection cn;
        // When the new catalog already has grants and bDelete is false, the call returns false
        // having changed nothing. No write connection has been opened at that point. With bDelete
        // set, those grants are deleted before anything is moved.
        if (!access::readCommitted("SELECT CATALOGID FROM CATALOGNODEBYUSER WHERE CATALOGID = " + next)->AtEOF()) {
            if (!bDelete)
                return false;
            cn.execute("DELETE FROM CATALOGNODEBYUSER WHERE CATALOGID = " + next);
        }
        // Grants on the whole catalog are the rows with neither a node nor a parent node.
        const std::string wholeCatalog = " WHERE CATALOGID = " + current + " AND NODEID IS NULL AND PARENTNODEID IS NULL";
        if (!access::readCommitted("SELECT CATALOGID FROM CATALOGNODEBYUSER" + wholeCatalog)->AtEOF())
            cn.execute("UPDATE CATALOGNODEBYUSER SET CATALOGID = " + next + wholeCatalog);

        // Each node of the current catalog that has at least one grant is listed once, whatever
        // the number of users holding it.
        auto nodes = access::readCommitted("SELECT DISTINCT CN.NODEID, CN.NODENAME FROM CATALOGNODE CN  INNER JOIN "
                                           "CATALOGNODEBYUSER CU ON CU.NODEID = CN.NODEID  WHERE CN.CATALOGID = " +
                                           current);
        if (!nodes->AtEOF()) {
            // The Catalog object is created only when there is a node to map, and is used only to
            // read hierarchy paths.
            auto catalog = std::make_shared<Catalog>();
            for (; !nodes->AtEOF(); nodes->MoveNext()) {
                const int32_t node = platform::CLng(access::field(nodes, "NODEID"));
                const std::string rowsOfNode = " WHERE CATALOGID = " + current + " AND NODEID = " + access::num(node);
                // The candidates are the nodes of the new catalog with the same name.
                auto candidates = access::readCommitted(
                    " SELECT NODEID, PARENTNODEID FROM CATALOGNODE WHERE  NODENAME = N'" +
                    access::quoted(platform::CStr(access::field(nodes, "NODENAME"))) + "' AND CATALOGID = " + next);
                bool moved = false;
                if (!candidates->AtEOF()) {
                    // A candidate matches only when its whole hierarchy path equals the old node's
                    // path, compared in upper case. Paths that differ only in letter case match,
                    // while a node with the same name under a different parent does not.
                    const std::string path = platform::UCase(catalog->GetCatalogNodeHierarchy(node));
                    // The search stops at the first matching candidate, so later matches are never
                    // used.
                    for (; !candidates->AtEOF() && !moved; candidates->MoveNext()) {
                        const int32_t candidate = platform::CLng(access::field(candidates, "NODEID"));
                        if (platform::UCase(catalog->GetCatalogNodeHierarchy(candidate)) != path)
                            continue;
                        // A candidate with no parent gets its PARENTNODEID written as NULL.
                        const Variant& parent = access::field(candidates, "PARENTNODEID");
                        // Every grant row on the old node moves to the matching node, for all
                        // users at once.
                        cn.execute(" UPDATE CATALOGNODEBYUSER SET  CATALOGID = " + next + " , NODEID = " +
                                   access::num(candidate) + " , PARENTNODEID = " +
                                   (parent.isNull() ? std::string("NULL ") : access::num(platform::CLng(parent))) +
                                   rowsOfNode);
                        moved = true;
                    }
                }
                // When no node in the new catalog has the same path, the grants on the old node
                // are deleted.
                if (!moved)
                    cn.execute(" DELETE FROM CATALOGNODEBYUSER  " + rowsOfNode);
            }
        }
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.TCatalog.ChangeAuthorizationsForUser");
        throw;
    }
}

bool TCatalog::ChangeFavorites(int32_t lCurrentCatalogID, int32_t lNewCatalogID)
{
    try {
        const std::string current = access::num(lCurrentCatalogID), next = access::num(lNewCatalogID);
        ScopedConnection cn(OpenCatalogConnection());
        // The result holds one row per product and user, for favourite products in categories
        // reached by the current catalog's nodes of NODETYPE 1. It is ordered by user.
        auto favorites = access::readCommitted(
            " SELECT distinct P.PRODUCTID, P.PARTNUMBER, F.USERID FROM  FAVORITES F, PRODUCT P  INNER JOIN "
            "PRODUCTSBYCATEGORY C ON P.PRODUCTID = C.PRODUCTID  INNER JOIN CATALOGNODE N ON N.CATALOGID = " + current +
            " AND N.CATEGORYID = C.CATEGORYID AND N.NODETYPE = 1  WHERE P.PRODUCTID = F.PRODUCTID ORDER BY F.USERID");
        if (!favorites->AtEOF()) {
            // The candidates are the new catalog's products whose part number appears among those
            // favourites, each with the node that reaches it. The query is read only when there is
            // at least one favourite.
            auto candidates = access::readCommitted(
                " SELECT P.PRODUCTID, P.PARTNUMBER, N.NODEID FROM  CATALOGNODE N ,PRODUCT P  INNER JOIN "
                "PRODUCTSBYCATEGORY C ON P.PRODUCTID = C.PRODUCTID  Where N.CATEGORYID = C.CATEGORYID And N.CatalogID = " +
                next + " AND P.PARTNUMBER IN (SELECT distinct P1.PARTNUMBER FROM  FAVORITES F1, PRODUCT P1   INNER JOIN "
                "PRODUCTSBYCATEGORY C1 ON P1.PRODUCTID = C1.PRODUCTID  INNER JOIN CATALOGNODE N1 ON N1.CATALOGID = " +
                current + " AND N1.CATEGORYID = C1.CATEGORYID AND  N1.NODETYPE = 1  WHERE P1.PRODUCTID = F1.PRODUCTID )");
            // The Catalog object is created only when a part number first matches.
            std::shared_ptr<Catalog> catalog;
            for (; !favorites->AtEOF(); favorites->MoveNext()) {
                const std::string user = platform::CStr(access::field(favorites, "USERID"));
                const Variant& partNumber = access::field(favorites, "PARTNUMBER");
                const std::string ofUser =
                    " WHERE PRODUCTID = " + access::num(platform::CLng(access::field(favorites, "PRODUCTID"))) +
                    " AND USERID = N'" + access::quoted(user) + "'";
                std::optional<int32_t> replacement;
                // A favourite with a null part number, or with no candidates at all, goes straight
                // to deletion.
                if (!partNumber.isNull() && !candidates->AtEOF()) {
                    const std::string wanted = platform::CStr(partNumber);
                    // MoveFirst restarts the candidate list for each favourite, so the recordset
                    // must be scrollable.
                    for (candidates->MoveFirst(); !candidates->AtEOF() && !replacement; candidates->MoveNext()) {
                        const Variant& number = access::field(candidates, "PARTNUMBER");
                        // Case and blanks count, whatever the database let through.
                        if (number.isNull() || platform::CStr(number) != wanted)
                            continue;
                        if (!catalog)
                            catalog = std::make_shared<Catalog>();
                        // A candidate counts only when IsOrderCatalogNodeEx answers true for this
                        // user and its node. The first such candidate supplies the replacement
                        // product.
                        if (catalog->IsOrderCatalogNodeEx(user, platform::CLng(access::field(candidates, "NODEID"))))
                            replacement = platform::CLng(access::field(candidates, "PRODUCTID"));
                    }
                }
                // Only the favourites being moved go, never other users' favourites of the product.
                if (replacement)
                    cn->Execute("UPDATE FAVORITES SET PRODUCTID = " + access::num(*replacement) + ofUser);
                else
                    cn->Execute("DELETE FROM FAVORITES" + ofUser);
            }
        }
        cn.close();
        // The vote to complete is cast only after every favourite has been either updated or
        // deleted.
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.TCatalog.ChangeFavorites");
        throw;
    }
}

}  // namespace pellion
