// Catalog: the small look-ups of the pages and the catalog administration. Which catalogs
// or nodes offer given products, the active catalogs of a supplier, a catalog's layout
// flag, the FAQ visibilities of categories, categories by name, and a node's path.
#include <set>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/support/ErrorHandling.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using support::Err_Raise;
using support::RecordsetPtr;
using DictionaryPtr = Catalog::DictionaryPtr;

namespace {

// Visibility id -> description in row order; no object at all when no row qualifies.
DictionaryPtr visibilities(const std::string& sql)
{
    ScopedConnection cn(OpenCatalogConnection());
    auto rs = access::readOn(cn.get(), sql);
    // The result stays null until the first row arrives, so a query with no rows gives callers no
    // dictionary at all rather than an empty one.
    DictionaryPtr result;
    for (; !rs->AtEOF(); rs->MoveNext()) {
        if (!result)
            result = platform::Dictionary::create();
        // Column 0 is the visibility id and column 1 its description, matching visibilityColumns.
        result->Add(access::field(rs, 0), access::field(rs, 1));
    }
    support::Sql_CloseRecordset(rs);
    cn.close();
    return result;
}

// A missing or empty argument means no filter at all, so every visibility is considered.
bool leftOut(const Variant& ids) { return ids.isMissing() || ids.isEmpty(); }

// The ids of a list as numbers; an empty list selects nothing.
std::string inList(const Variant& ids)
{
    const std::string list = access::idList(access::arrayItems(ids));
    // An empty id list would make "IN ()", which is invalid SQL. "IN (NULL)" instead matches no
    // row, so a list with no usable ids selects nothing.
    return list.empty() ? "NULL" : list;
}

// The shared select head; each caller appends its own WHERE.
const char* visibilityColumns = "SELECT FAQV.VISIBILITYID, FAQV.VISIBILITYDESCRIPTION FROM FAQVISIBILITY FAQV";

}  // namespace

bool Catalog::UseCatalogLayOutParameter(int32_t iCatalogID)
{
    // Reads the CATALOGLAYOUT item rememberedItem keeps for the catalog and converts it to a bool.
    return platform::CBool(rememberedItem(iCatalogID, "CATALOGLAYOUT"));
}

DictionaryPtr Catalog::GetCatalogByBP(int32_t i_lBusinessPartnerID)
{
    try {
        ScopedConnection cn(OpenCatalogConnection());
        // DISTINCT keeps one row per catalog however many nodes the partner has in it. Only active
        // catalogs are returned, keyed by id, in name order.
        auto rs = access::readOn(
            cn.get(), "SELECT DISTINCT CATALOGNODEBYBP.CATALOGID AS CATALOGID, CATALOG.CATALOGNAME AS "
                      "CATALOGNAME FROM CATALOGNODEBYBP,  CATALOG WHERE CATALOGNODEBYBP.BUSINESSPARTNERID = " +
                          access::num(i_lBusinessPartnerID) + " AND CATALOGNODEBYBP.CATALOGID = CATALOG.CATALOGID  "
                          "AND CATALOG.ACTIVE=1 ORDER BY CATALOG.CATALOGNAME ");
        auto result = platform::Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext())
            result->Add(access::field(rs, "CATALOGID"), access::field(rs, "CATALOGNAME"));
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetCatalogByBP");
        throw;
    }
}

DictionaryPtr Catalog::GetValidProductCatalogs(const Variant& i_aProductIDs, const Variant& i_aCatalogIDs,
                                               const Variant& bCatalogNode)
{
    try {
        auto result = platform::Dictionary::create();
        std::string filter;
        // A missing catalog list means no catalog filter, while a present but null or empty one
        // returns an empty dictionary at once. Blank items are skipped, so a list of only blanks
        // filters nothing.
        if (!i_aCatalogIDs.isMissing()) {
            if (i_aCatalogIDs.isNull() || i_aCatalogIDs.isEmpty())
                return result;
            for (const Variant& id : access::arrayItems(i_aCatalogIDs))
                if (!access::isEmptyText(id))
                    filter += (filter.empty() ? "" : ",") + access::num(platform::CLng(id));
        }
        // Null or empty products give an empty dictionary, checked after the catalog list so that
        // list's early return takes precedence.
        if (i_aProductIDs.isNull() || i_aProductIDs.isEmpty())
            return result;
        // Node ids are returned only when the flag is given, non-null, non-empty and true; every
        // other case returns catalog ids.
        const bool nodes = !bCatalogNode.isMissing() && !bCatalogNode.isNull() && !bCatalogNode.isEmpty() &&
                           platform::CBool(bCatalogNode);
        ScopedConnection cn(OpenCatalogConnection());
        // One query runs per product on the same connection, and each product maps to an array of
        // the ids its categories reach.
        for (const Variant& product : access::arrayItems(i_aProductIDs)) {
            // In node mode the node id is returned under the alias CATALOGID, so the reading below
            // is the same in both modes.
            std::string sql = nodes ? "SELECT DISTINCT CATALOGNODE.NODEID AS CATALOGID FROM PRODUCTSBYCATEGORY,CATALOGNODE"
                                    : "SELECT DISTINCT CATALOGNODE.CATALOGID AS CATALOGID FROM PRODUCTSBYCATEGORY,CATALOGNODE";
            sql += " WHERE  PRODUCTSBYCATEGORY.PRODUCTID = " + access::num(platform::CLng(product)) +
                   " AND PRODUCTSBYCATEGORY.CATEGORYID = CATALOGNODE.CATEGORYID ";
            if (!filter.empty())
                sql += "AND CATALOGNODE.CATALOGID IN (" + filter + ") ";
            auto rs = access::readOn(cn.get(), sql);
            std::vector<Variant> ids;
            for (; !rs->AtEOF(); rs->MoveNext())
                ids.push_back(Variant(platform::CLng(access::field(rs, 0))));
            support::Sql_CloseRecordset(rs);
            // A product named twice with rows both times is refused by the dictionary.
            if (!ids.empty())
                result->Add(product, Variant(platform::SafeArray::vector(std::move(ids))));
        }
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetValidProductCatalogs");
        throw;
    }
}

DictionaryPtr Catalog::GetVisibilitiesByCategories(const Variant& i_aCatergoryIDs)
{
    try {
        // Returns each visibility linked to at least one of the categories, or to any category
        // when the list is left out.
        std::string sql = std::string(visibilityColumns) + " WHERE FAQV.VISIBILITYID IN (SELECT DISTINCT "
                                                           "VBC.VISIBILITYID FROM VISIBILITIESBYCATEGORY VBC";
        if (!leftOut(i_aCatergoryIDs))
            sql += " WHERE VBC.CATEGORYID IN (" + inList(i_aCatergoryIDs) + ")";
        return visibilities(sql + ")");
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetVisibilitiesByCategories");
        throw;
    }
}

DictionaryPtr Catalog::GetJoinVisibilitiesByCategories(const Variant& i_aCatergoryIDs)
{
    try {
        std::string sql = std::string(visibilityColumns) + " WHERE FAQV.VISIBILITYID IN (SELECT VBC.VISIBILITYID "
                                                           "FROM VISIBILITIESBYCATEGORY VBC";
        if (!leftOut(i_aCatergoryIDs))
            sql += " WHERE VBC.CATEGORYID IN (" + inList(i_aCatergoryIDs) + ")";
        // Without DISTINCT, every link row counts, so a visibility passes only when it appears in
        // more than one matching row. For example, visibility 7 linked to categories 1 and 2
        // passes for the list 1,2, while visibility 8 linked only to 1 does not.
        return visibilities(sql + " GROUP BY VBC.VISIBILITYID HAVING COUNT(*)>1)");
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetJoinVisibilitiesByCategories");
        throw;
    }
}

DictionaryPtr Catalog::GetVisibilityDescByID(const Variant& i_aVisibilityIDs)
{
    try {
        std::string sql = visibilityColumns;
        // When the list is left out, every visibility is returned.
        if (!leftOut(i_aVisibilityIDs))
            sql += " WHERE FAQV.VISIBILITYID IN (" + inList(i_aVisibilityIDs) + ")";
        return visibilities(sql);
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetVisibilityDescByID");
        throw;
    }
}

Variant Catalog::GetProductCategoriesByName(const std::string& i_sCategoryName)
{
    try {
        std::string sql = "SELECT CATEGORYID FROM PRODUCTCATEGORY";
        // An empty name lists every category. Otherwise Gen_SqlLikePattern builds the LIKE pattern
        // from the name.
        if (!i_sCategoryName.empty())
            sql += " WHERE CATEGORYNAME LIKE " + support::Gen_SqlLikePattern(i_sCategoryName);
        ScopedConnection cn(OpenCatalogConnection());
        auto rs = platform::ado::Recordset::create();
        // A keyset cursor is used so RecordCount is known before reading.
        rs->Open(Variant(sql), Variant(cn.get()), platform::ado::adOpenKeyset, platform::ado::adLockReadOnly,
                 platform::ado::adCmdText);
        // No matching category returns null, not an empty array.
        Variant result = Variant::null();
        if (rs->RecordCount() > 0) {
            std::vector<Variant> ids;
            for (; !rs->AtEOF(); rs->MoveNext())
                ids.push_back(access::field(rs, "CATEGORYID"));
            result = Variant(platform::SafeArray::vector(std::move(ids)));
        }
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetProductCategoriesByName");
        throw;
    }
}

// Office\Paper\A4: the trimmed names from the top of the tree down to the node. A parent
// that is no node, or a parent seen before on the walk, ends it.
std::string Catalog::GetCatalogNodeHierarchy(int32_t lNodeID)
{
    // The connection string is fetched once and reused for each disconnected recordset of the
    // walk.
    const std::string connection = CatalogConnectionString();
    auto node = [&](int32_t id) {
        return support::Sql_GetDisconnectedRecordset(
            "SELECT NODENAME, PARENTNODEID FROM CATALOGNODE WHERE NODEID = " + access::num(id), connection, true);
    };
    auto name = [](const RecordsetPtr& rs) {
        return platform::Trim(support::Gen_NullToEmpty(access::field(rs, "NODENAME")));
    };
    // A node that does not exist fails here: there is no current row.
    auto rs = node(lNodeID);
    std::string path = name(rs);
    // The start node is seeded into seen, so a parent chain leading back to it also ends the walk.
    std::set<int32_t> seen{lNodeID};
    // A null PARENTNODEID marks the top of the tree and ends the walk normally.
    while (!access::field(rs, "PARENTNODEID").isNull()) {
        const int32_t parent = platform::CLng(access::field(rs, "PARENTNODEID"));
        // insert reports false for an id already visited. The walk then stops with the names
        // collected so far, so a cycle cannot loop forever.
        if (!seen.insert(parent).second)
            break;
        rs = node(parent);
        if (rs->AtEOF())
            break;
        // Each ancestor's name is prepended, so the finished path reads from the top down.
        path = name(rs) + "\\" + path;
    }
    return path;
}

}  // namespace pellion
