// Catalog: catalog, category and favourite-folder readers, and the authorisation queries.
#include "components/pellion/catalog/Catalog.h"

#include <set>
#include <utility>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using support::ConnectionPtr;
using support::RecordsetPtr;
using support::Err_Raise;
using DictionaryPtr = Catalog::DictionaryPtr;

namespace {

constexpr int32_t eCatalogNotFound = static_cast<int32_t>(0x800400CC);

std::string num(int64_t value) { return std::to_string(value); }

// One connection of a reader; closed by close() on the normal path, and on every other
// path when it goes out of scope.
class ReaderConnection {
public:
    // The connection opens in the constructor, so every ReaderConnection holds one; if
    // OpenCatalogConnection throws, no object exists and the destructor does not run.
    ReaderConnection() : m_connection(OpenCatalogConnection()) {}
    // Runs Sql_CloseConnection even when close() already ran, and swallows anything it throws,
    // because an exception leaving a destructor during unwinding would end the program.
    ~ReaderConnection()
    {
        try {
            support::Sql_CloseConnection(m_connection);
        } catch (...) {
            // Already failing: the error being raised matters more than the close.
        }
    }
    // Copying is deleted so that no two objects close the same connection.
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    // Each call opens a new forward-only, read-only recordset for the text query on this
    // connection, so callers walk it once with MoveNext and cannot step back.
    RecordsetPtr read(const std::string& sql)
    {
        auto rs = platform::ado::Recordset::create();
        rs->Open(Variant(sql), Variant(m_connection), platform::ado::adOpenForwardOnly, platform::ado::adLockReadOnly,
                 platform::ado::adCmdText);
        return rs;
    }
    // Closing explicitly on the normal path lets a close error reach the method's catch and
    // Err_Raise; the destructor would swallow it.
    void close() { support::Sql_CloseConnection(m_connection); }

private:
    ConnectionPtr m_connection;
};

// Right after read(), this is true exactly when the query returned at least one row.
bool hasRow(const RecordsetPtr& rs) { return !rs->AtEOF(); }

// First column to second, in row order. A key that comes again keeps its first item:
// a node listed twice (USERNODE holding it twice) is still one node.
DictionaryPtr dictionaryOfRows(const RecordsetPtr& rs)
{
    auto result = platform::Dictionary::create();
    for (; !rs->AtEOF(); rs->MoveNext()) {
        const Variant& key = access::field(rs, 0);
        // Because Exists is checked first, the first row for a key wins: rows (7,"A") then (7,"B")
        // give {7:"A"}.
        if (!result->Exists(key))
            result->Add(key, access::field(rs, 1));
    }
    return result;
}

// The first column of every row, joined by ";".
std::string joinedColumn(const RecordsetPtr& rs, std::string_view column)
{
    std::string result;
    // The first flag puts ";" only between values and reads the named column, not the first one:
    // rows 3, 5, 9 give "3;5;9", and no rows give "".
    for (bool first = true; !rs->AtEOF(); rs->MoveNext(), first = false)
        result += (first ? "" : ";") + platform::CStr(access::field(rs, column));
    return result;
}

// Identifiers a caller passes in an array reach SQL only as numbers: an element that is
// no number fails with a type mismatch before any statement is built.
std::string idList(const std::vector<Variant>& items)
{
    std::string result;
    for (const Variant& item : items)
        result += (result.empty() ? "" : ",") + num(platform::CLng(item));
    return result;
}

// Raises a type mismatch for anything that is not an array. The returned reference points into
// value and is valid only while value lives.
const std::vector<Variant>& arrayItems(const Variant& value)
{
    if (!value.isArray())
        platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
    return value.asArray().items();
}

std::string withCondition(const std::string& query, const std::string& condition)
{
    // A plain text search for "WHERE" picks AND or WHERE. "SELECT * FROM PRODUCTCATEGORY" with
    // "CATEGORYID IN (1,2)" gives "SELECT * FROM PRODUCTCATEGORY WHERE (CATEGORYID IN (1,2))".
    return query + (query.find("WHERE") != std::string::npos ? " AND" : " WHERE") + " (" + condition + ")";
}

// Nodes without a parent are the catalog's roots. This query serves level 0 in
// GetUserCatalogNodesByLevel and a top level of 0 in GetUserTopLevelCatalogNodes.
std::string topLevelNodesSql(int32_t catalogId)
{
    return "SELECT NODEID, NODENAME FROM CATALOGNODE WHERE CATALOGID =" + num(catalogId) +
           " AND PARENTNODEID IS NULL ORDER BY NODEID";
}

// Reads the user's own non-profile grant on exactly one node. The node id goes through CLng, so a
// value that is not a number raises a type mismatch before any query runs.
std::string ownRowOnNodeSql(const std::string& user, const Variant& nodeId)
{
    return "SELECT  VIEWONLY FROM CATALOGNODEBYUSER WHERE USERID=N'" + access::quoted(user) +
           "' AND NODEID=" + num(platform::CLng(nodeId)) + " AND ISPROFILE = 0";
}

// Returns one CATALOGNODE row whose PARENTNODEID lets the walks step one level up.
std::string treeRowSql(const Variant& nodeId)
{
    return "SELECT NODEID, PARENTNODEID FROM CATALOGNODE WHERE NODEID = " + num(platform::CLng(nodeId)) + " ";
}

// Guards the walks up the tree against parent links that lead round in a circle.
class Walk {
public:
    // False when the node was seen before on this walk.
    bool enter(const Variant& nodeId) { return m_seen.insert(platform::CLng(nodeId)).second; }

private:
    // Ids are stored as CLng values, so the same id held in different variant types counts once.
    std::set<int32_t> m_seen;
};

[[noreturn]] void deprecated(const char* text)
{
    // Always raises error -1 with the standard text for -1 and the given description. [[noreturn]]
    // lets the callers end without a return.
    Err_Raise(platform::Error(-1, "Pellion", platform::standardErrorText(-1)), text);
}

}  // namespace

// ---- Catalog and category readers ------------------------------------------------------

DictionaryPtr Catalog::GetAllCatalogs()
{
    // The reader pattern used throughout: any failure, including opening the connection, goes
    // through Err_Raise with the method's name. The bare throw rethrows the current exception if
    // Err_Raise returns.
    try {
        ReaderConnection cn;
        // Keys are CATALOGID, values are CATALOGNAME, in name order.
        auto result = dictionaryOfRows(cn.read("SELECT CATALOGID, CATALOGNAME FROM CATALOG ORDER BY CATALOGNAME"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.getAllCatalogs");
        throw;
    }
}

// Two modes. Without a page, the method creates its own Omrial.DRecordset and sets the connection,
// sort and state from the arguments. With a page, the page's DRecordset is used instead. The
// recordset is returned open.
platform::ObjectPtr Catalog::GetProductCategoryData(const platform::ObjectPtr& i_oPage,
                                                    const std::string& i_sPersistedStateInfo, int32_t i_iPageSize,
                                                    const Variant& i_asProductCategoryIDs,
                                                    const std::string& i_sSortTableFieldNames)
{
    try {
        std::string query = "SELECT * FROM PRODUCTCATEGORY";
        // An omitted argument leaves every category. An array filters by its identifiers. Any
        // other value raises a type mismatch in arrayItems.
        if (!i_asProductCategoryIDs.isMissing()) {
            // No identifiers select no category rather than failing on "IN ()".
            std::string ids = idList(arrayItems(i_asProductCategoryIDs));
            // For example, [3,8] gives "SELECT * FROM PRODUCTCATEGORY WHERE (CATEGORYID IN
            // (3,8))".
            query = withCondition(query, ids.empty() ? "1=0" : "CATEGORYID IN (" + ids + ")");
        }
        // The sort text becomes ORDER BY: only the table's own columns may be named.
        if (!platform::Trim(i_sSortTableFieldNames).empty())
            support::CheckColumnList(i_sSortTableFieldNames, "PRODUCTCATEGORY",
                                     {"CATEGORYID", "CATEGORYNAME", "UNSPSCCODE", "CATEGORYCLASSIFICATION", "VERSION",
                                      "BUSINESSPARTNERID", "SUPPLIERCATALOGID"},
                                     true, false, "Pellion.Catalog", "sort fields");
        platform::ObjectPtr rs;
        if (!i_oPage) {
            rs = platform::CreateObject("Omrial.DRecordset");
            rs->call("SetConnection", CatalogConnectionString());
            // The recordset takes its default sort when it is given the state.
            if (!i_sSortTableFieldNames.empty())
                rs->call("SetDefaultSortFields", i_sSortTableFieldNames);
            rs->call("SetState", i_sPersistedStateInfo);
        } else {
            // In page mode, the page opens its named connection and supplies the recordset, so
            // i_sPersistedStateInfo is not applied on this path.
            i_oPage->call("OpenDatabaseConnection", "PellionConnection");
            rs = i_oPage->call("DRecordset").asObject();
        }
        rs->call("SetPageSize", platform::CInt(Variant(i_iPageSize)));
        // Page mode has no SetState call, so the sort is set here, after the page size.
        if (i_oPage && !i_sSortTableFieldNames.empty())
            rs->call("SetDefaultSortFields", i_sSortTableFieldNames);
        if (i_oPage) {
            // The two values start as 0 and false. They are read back after GetPageJump, as page
            // number and jump flag, so if the flag stays false no jump is made.
            Variant jump[2] = {Variant(int16_t(0)), Variant(false)};
            i_oPage->invoke("GetPageJump", jump);
            if (platform::CBool(jump[1])) {
                // Record counting is switched on before SetPageJump is given true and the page
                // number.
                rs->call("SetRecCountON");
                Variant pageJump[2] = {Variant(true), Variant(platform::CInt(jump[0]))};
                rs->invoke("SetPageJump", pageJump);
            }
        }
        // Runs the built query, passing CATEGORYID as the key column argument, and returns the
        // recordset to the caller.
        rs->call("OpenRS", query, "CATEGORYID");
        return rs;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetProductCategoryData");
        throw;
    }
}

DictionaryPtr Catalog::GetVisibleProductCategories(Variant& iVisibility)
{
    try {
        std::string sql = "SELECT DISTINCT VBC.CATEGORYID, PC.CATEGORYNAME "
                          "FROM VISIBILITIESBYCATEGORY VBC "
                          "INNER JOIN PRODUCTCATEGORY PC ON VBC.CATEGORYID = PC.CATEGORYID";
        // A value that is not an array yields no identifiers, the same as an empty array.
        std::string ids = iVisibility.isArray() ? idList(iVisibility.asArray().items()) : std::string();
        // An array without elements allows no option, like a value that is no array.
        sql += ids.empty() ? " WHERE 1=0" : " WHERE VBC.VISIBILITYID IN (" + ids + ")";
        sql += " ORDER BY CATEGORYNAME";
        ReaderConnection cn;
        auto rs = cn.read(sql);
        auto result = platform::Dictionary::create();
        // setItem sets or replaces the value, so for a repeated id the last row wins, unlike
        // dictionaryOfRows where the first wins.
        for (; !rs->AtEOF(); rs->MoveNext())
            result->setItem(access::field(rs, "CATEGORYID"), access::field(rs, "CATEGORYNAME"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetVisibleProductCategories");
        throw;
    }
}

Catalog::CollectionPtr Catalog::GetCatalog(int32_t iCatalogID)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("select * from catalog where CATALOGID=" + num(iCatalogID));
        // With no row for the id, raises eCatalogNotFound. The catch then passes it through
        // Err_Raise like any other failure.
        if (!hasRow(rs))
            throw platform::Error(eCatalogNotFound, "Pellion.Catalog.GetCatalog", "Catalog not present");
        auto result = platform::Collection::create();
        // Only these seven columns are copied, each keyed by its column name. The getters below
        // read three of them.
        for (const char* key : {"CATALOGID", "CATALOGNAME", "ACTIVE", "APPROVALCATALOG", "SUPPLIERCATALOGID", "VERSION",
                                "CATALOGLAYOUT"})
            result->Add(access::field(rs, key), Variant(key));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.getCatalog");
        throw;
    }
}

// No handler of their own: GetCatalog's error reaches the caller as it raised it, and
// the remembered catalog stays as it was.
const Variant& Catalog::rememberedItem(int32_t iCatalogID, const char* key)
{
    // Only one catalog is remembered. getName(5) then getActive(5) read the database once; a later
    // getActive(6) reads again and replaces catalog 5's record.
    if (!m_haveCatalog || iCatalogID != m_catalogID) {
        CollectionPtr record = GetCatalog(iCatalogID);
        // The members change only after GetCatalog returned, and m_haveCatalog is set last.
        m_catalog = std::move(record);
        m_catalogID = iCatalogID;
        m_haveCatalog = true;
    }
    // The getters convert the returned item at once, before another call could replace m_catalog.
    return m_catalog->Item(Variant(key));
}

std::string Catalog::getName(int32_t iCatalogID) { return platform::CStr(rememberedItem(iCatalogID, "CATALOGNAME")); }
bool Catalog::getActive(int32_t iCatalogID) { return platform::CBool(rememberedItem(iCatalogID, "ACTIVE")); }
bool Catalog::getApproval(int32_t iCatalogID)
{
    return platform::CBool(rememberedItem(iCatalogID, "APPROVALCATALOG"));
}

// ---- Favourite folders -----------------------------------------------------------------

DictionaryPtr Catalog::GetFavoriteFolders(const std::string& i_sUserName)
{
    try {
        ReaderConnection cn;
        // Only the given user's folders are read: keys are FOLDERID, values are FOLDERNAME, in
        // name order.
        auto result = dictionaryOfRows(cn.read("SELECT FOLDERID, FOLDERNAME FROM FAVORITEFOLDERS WHERE USERID = N'" +
                                               access::quoted(i_sUserName) + "' ORDER BY FOLDERNAME"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetFavoriteFolders");
        throw;
    }
}

std::string Catalog::GetFavoriteFolderName(int32_t i_lFolderID, const std::string& i_sUserName)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT FOLDERNAME FROM FAVORITEFOLDERS WHERE USERID = N'" + access::quoted(i_sUserName) +
                          "' AND FOLDERID = " + num(i_lFolderID) + " ");
        // A folder id not owned by the user gives an empty string, not an error.
        std::string result = hasRow(rs) ? platform::CStr(access::field(rs, "FOLDERNAME")) : std::string();
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetFavoriteFolderName");
        throw;
    }
}

int32_t Catalog::GetFavoriteFolderID(const std::string& i_sFolderName, const std::string& i_sUserName)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT FOLDERID FROM FAVORITEFOLDERS WHERE USERID = N'" + access::quoted(i_sUserName) +
                          "' AND FOLDERNAME = N'" + access::quoted(i_sFolderName) + "'");
        // -1 means the user has no folder with that name. If two folders share a name, the first
        // row returned is used, since the query has no ORDER BY.
        int32_t result = hasRow(rs) ? platform::CLng(access::field(rs, "FOLDERID")) : -1;
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetFavoriteFolderID");
        throw;
    }
}

// ---- Authorisation queries -------------------------------------------------------------

DictionaryPtr Catalog::GetAllUserAuthorizedCatalogNodes(const std::string& i_sUserID, const Variant& i_aCatalogIDs)
{
    // Filter rules for i_aCatalogIDs: omitted means every catalog; not an array raises a type
    // mismatch; an empty array raises subscript out of range; an empty string as the first element
    // drops the filter; otherwise every element must be a number.
    try {
        std::string sql = "SELECT UN.NODEID as NODEID, CN.NODENAME AS NODENAME FROM USERNODE UN,"
                          " CATALOGNODE CN WHERE UN.USERID=N'" + access::quoted(i_sUserID) + "' ";
        if (!i_aCatalogIDs.isMissing()) {
            const auto& items = arrayItems(i_aCatalogIDs);
            if (items.empty())
                platform::raiseStandard(platform::err::SubscriptOutOfRange, "Pellion");
            // For example, [""] or ["",4] give no catalog filter, while [1,2] adds "UN.CATALOGID
            // IN (1,2)".
            if (!(items.front().isString() && items.front().asString().empty()))
                sql += " AND UN.CATALOGID IN (" + idList(items) + ") ";
        }
        sql += " AND UN.NODEID = CN.NODEID ORDER BY NODENAME";
        ReaderConnection cn;
        auto result = dictionaryOfRows(cn.read(sql));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetAllUserAuthorizedCatalogNodes");
        throw;
    }
}

DictionaryPtr Catalog::GetUserCatalogNodesByLevel(const std::string& i_sUserID, int32_t i_lCatalogId, int16_t i_iLevel)
{
    try {
        // A negative level gives nullptr rather than an empty dictionary, and so does level 0
        // without a catalog-wide grant.
        if (i_iLevel < 0)
            return nullptr;
        if (i_iLevel == 0) {
            // IsEntireCatalogAuthorized opens and closes its own connection before this method
            // opens one.
            if (!IsEntireCatalogAuthorized(i_lCatalogId, i_sUserID))
                return nullptr;
            ReaderConnection cn;
            auto result = dictionaryOfRows(cn.read(topLevelNodesSql(i_lCatalogId)));
            cn.close();
            return result;
        }
        ReaderConnection cn;
        // For a level above 0, returns the nodes the user is granted at exactly that LEVEL in the
        // catalog, in CN.SEQUENCE order.
        auto result = dictionaryOfRows(cn.read(
            "SELECT CNU.NODEID as NODEID, CN.NODENAME AS NODENAME FROM CATALOGNODEBYUSER CNU, CATALOGNODE CN "
            "WHERE CNU.USERID=N'" + access::quoted(i_sUserID) + "' AND LEVEL=" + num(i_iLevel) +
            " AND CNU.CATALOGID = " + num(i_lCatalogId) +
            " AND CNU.NODEID = CN.NODEID AND CNU.ISPROFILE = 0 ORDER BY CN.SEQUENCE"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetUserCatalogNodesByLevel");
        throw;
    }
}

namespace {
// A non-profile row with NODEID NULL is the user's catalog-wide grant. IsViewOnlyCatalog and
// IsOrderCatalog both read it.
std::string catalogWideRowSql(const std::string& user, int32_t catalogId)
{
    return "SELECT  VIEWONLY FROM CATALOGNODEBYUSER WHERE USERID=N'" + access::quoted(user) + "' AND CATALOGID=" +
           num(catalogId) + " AND NODEID IS NULL AND ISPROFILE = 0";
}
}  // namespace

bool Catalog::IsViewOnlyCatalog(const std::string& i_sUserID, int32_t i_lCatalogId)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read(catalogWideRowSql(i_sUserID, i_lCatalogId));
        // No row gives false. A row with VIEWONLY 1 gives true.
        bool result = hasRow(rs) && platform::CBool(access::field(rs, "VIEWONLY"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsViewOnlyCatalog");
        throw;
    }
}

bool Catalog::IsOrderCatalog(const std::string& i_sUserID, int32_t i_lCatalogId)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read(catalogWideRowSql(i_sUserID, i_lCatalogId));
        // True only for a catalog-wide row with VIEWONLY 0. With no row, this method and
        // IsViewOnlyCatalog both return false.
        bool result = hasRow(rs) && !platform::CBool(access::field(rs, "VIEWONLY"));
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsOrderCatalog");
        throw;
    }
}

// i_aIDs holds the catalog id first, then ancestors, then the node last. For example,
// [4,10,"",17,23] means catalog 4, ancestors 10 and 17, and node 23. The answer is true for a
// catalog-wide view-only grant, else for any ancestor with a VIEWONLY=1 row, else for the node's
// own row having VIEWONLY set.
bool Catalog::IsViewOnlyCatalogNode(const std::string& i_sUserID, const Variant& i_aIDs)
{
    try {
        // Fewer than two elements, or no array at all, give false without any query.
        if (i_aIDs.isNull() || !i_aIDs.isArray() || i_aIDs.asArray().size() < 2)
            return false;
        const auto& ids = i_aIDs.asArray().items();
        // Blank elements between the ends name no ancestor.
        std::vector<Variant> ancestors;
        // Index 0 and the last index are skipped, so only the elements between them are treated as
        // ancestors.
        for (size_t i = 1; i + 1 < ids.size(); ++i)
            if (!ids[i].isEmpty() && !(ids[i].isString() && ids[i].asString().empty()))
                ancestors.push_back(ids[i]);
        // The list is built before any query runs, so an ancestor that is not a number fails
        // before the database is read.
        std::string list = idList(ancestors);
        if (IsViewOnlyCatalog(i_sUserID, platform::CLng(ids.front())))
            return true;
        ReaderConnection cn;
        bool result = false;
        // With no ancestors, the ancestor query is skipped and only the node's own row decides.
        if (!list.empty()) {
            auto rs = cn.read("SELECT VIEWONLY FROM CATALOGNODEBYUSER WHERE USERID=N'" + access::quoted(i_sUserID) +
                              "' AND NODEID in (" + list + ")" + " AND ISPROFILE = 0 AND VIEWONLY=1");
            result = hasRow(rs);
        }
        if (!result) {
            auto rs = cn.read(ownRowOnNodeSql(i_sUserID, ids.back()));
            result = hasRow(rs) && platform::CBool(access::field(rs, "VIEWONLY"));
        }
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsViewOnlyCatalogNode");
        throw;
    }
}

// Counts over the catalog's nodes in NODEID order, one level per change of parent; for a
// deep node this is in general not its depth (see the interface description).
int16_t Catalog::GetNodeLevel(int32_t i_lCatalogId, int32_t i_lNodeId)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT NODEID, PARENTNODEID FROM CATALOGNODE WHERE CATALOGID=" + num(i_lCatalogId) +
                          " ORDER BY NODEID");
        // Only a catalog without nodes gives -1. A node id that is absent from a non-empty catalog
        // still returns the count over all of its rows.
        if (!hasRow(rs)) {
            cn.close();
            return -1;
        }
        int32_t level = 1;
        // For any parent id other than -1, the first child row raises the level to 2. For example,
        // with rows 1(null),2(null),3(p1),4(p1),5(p2),6(p3), node 6 counts 2 at row 3, 3 at row 5
        // and 4 at row 6, although its depth is 3.
        Variant previousParent(int32_t(-1));
        for (; !rs->AtEOF(); rs->MoveNext()) {
            bool isNode = platform::CLng(access::field(rs, "NODEID")) == i_lNodeId;
            const Variant& parent = access::field(rs, "PARENTNODEID");
            // A root node returns 1 at once, whatever rows came before it.
            if (isNode && parent.isNull()) {
                level = 1;
                break;
            }
            if (!parent.isNull() && platform::CLng(parent) != platform::CLng(previousParent)) {
                previousParent = parent;
                ++level;
            }
            if (isNode)
                break;
        }
        cn.close();
        return platform::CInt(Variant(level));
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetNodeLevel");
        throw;
    }
}

namespace {
int16_t levelOf(const RecordsetPtr& rs, std::string_view column)
{
    // No row, or the NULL that MIN or MAX give when no row matches, becomes -1, meaning the user
    // has no non-profile grant in the catalog.
    const Variant& level = hasRow(rs) ? access::field(rs, column) : Variant::null();
    return level.isNull() ? int16_t(-1) : platform::CInt(level);
}
}  // namespace

int16_t Catalog::GetTopAuthorizedLevel(int32_t i_lCatalogId, const std::string& i_sUserID)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT MIN(LEVEL) AS MINLEVEL FROM CATALOGNODEBYUSER WHERE CATALOGID=" + num(i_lCatalogId) +
                          "AND USERID=N'" + access::quoted(i_sUserID) + "' AND ISPROFILE = 0");
        int16_t result = levelOf(rs, "MINLEVEL");
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetTopAuthorizedLevel");
        throw;
    }
}

int16_t Catalog::GetBottomAuthorizedLevel(int32_t i_lCatalogId, const std::string& i_sUserID)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT MAX(LEVEL) AS MAXLEVEL FROM CATALOGNODEBYUSER WHERE CATALOGID=" + num(i_lCatalogId) +
                          "AND USERID=N'" + access::quoted(i_sUserID) + "' AND ISPROFILE = 0");
        int16_t result = levelOf(rs, "MAXLEVEL");
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetBottomAuthorizedLevel");
        throw;
    }
}

bool Catalog::IsEntireCatalogAuthorized(int32_t i_lCatalogId, const std::string& i_sUserID)
{
    try {
        ReaderConnection cn;
        // Any non-profile row with NODEID NULL counts, whether or not it is view-only.
        auto rs = cn.read("SELECT * FROM CATALOGNODEBYUSER WHERE CATALOGID=" + num(i_lCatalogId) + "AND USERID=N'" +
                          access::quoted(i_sUserID) + "' AND NODEID IS NULL AND ISPROFILE = 0");
        bool result = hasRow(rs);
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsEntireCatalogAuthorized");
        throw;
    }
}

std::string Catalog::GetProfileCatalogIDs(const std::string& i_sProfileID)
{
    try {
        ReaderConnection cn;
        // Profile grants are rows with ISPROFILE = 1, whose USERID column holds the profile id.
        // The result is the catalog ids in catalog-name order, for example "3;7", or "" if there
        // are none.
        auto rs = cn.read("SELECT DISTINCT CNU.CATALOGID AS CATALOGID,C.CATALOGNAME FROM "
                          "CATALOGNODEBYUSER CNU,CATALOG C WHERE USERID=N'" + access::quoted(i_sProfileID) +
                          "' AND ISPROFILE = 1 AND CNU.CATALOGID = C.CATALOGID ORDER BY C.CATALOGNAME");
        std::string result = joinedColumn(rs, "CATALOGID");
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetProfileCatalogIDs");
        throw;
    }
}

std::string Catalog::GetUserCatalogIDs(const std::string& i_sUserID)
{
    try {
        ReaderConnection cn;
        // Only active catalogs count. The query has no ORDER BY, so the order of the ids follows
        // the database.
        auto rs = cn.read("SELECT  DISTINCT CATALOGNODEBYUSER.CATALOGID FROM CATALOGNODEBYUSER,CATALOG "
                          "WHERE CATALOGNODEBYUSER.CATALOGID = CATALOG.CATALOGID "
                          "AND  CATALOG.ACTIVE=1 AND CATALOGNODEBYUSER.USERID=N'" + access::quoted(i_sUserID) +
                          "' AND ISPROFILE = 0 ");
        std::string result = joinedColumn(rs, "CATALOGID");
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetUserCatalogIDs");
        throw;
    }
}

Variant Catalog::GetCatalogUsers(int32_t i_lCatalogId, bool i_bIsProfile)
{
    try {
        std::string profile = i_bIsProfile ? "ISPROFILE = 1" : "ISPROFILE = 0";
        std::string sql = "SELECT DISTINCT USERID FROM CATALOGNODEBYUSER  ";
        // -1 means every catalog. For example, (5,false) gives "...WHERE CATALOGID = 5 AND
        // ISPROFILE = 0".
        sql += i_lCatalogId != -1 ? "WHERE CATALOGID = " + num(i_lCatalogId) + " AND " + profile : "WHERE " + profile;
        ReaderConnection cn;
        auto rs = cn.read(sql);
        // The dictionary keeps each user id once, and its Keys become the returned array.
        auto users = platform::Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext())
            if (!users->Exists(access::field(rs, "USERID")))
                users->Add(access::field(rs, "USERID"), access::field(rs, "USERID"));
        cn.close();
        // No identifier: an array without elements.
        return Variant(users->Keys());
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetCatalogUsers");
        throw;
    }
}

bool Catalog::IsAuthorizedCatalogNode(const std::string& i_sUserID, int32_t i_lNodeId)
{
    try {
        ReaderConnection cn;
        auto rs = cn.read("SELECT * FROM USERNODE WHERE USERID = N'" + access::quoted(i_sUserID) + "' "
                          " AND NODEID = " + num(i_lNodeId) + " ");
        // A direct USERNODE row is enough to return true.
        if (hasRow(rs)) {
            cn.close();
            return true;
        }
        rs = cn.read("SELECT CATALOGID FROM CATALOGNODE WHERE NODEID = " + num(i_lNodeId) + " ");
        // A node that does not exist gives false.
        if (!hasRow(rs)) {
            cn.close();
            return false;
        }
        int32_t catalogId = platform::CLng(access::field(rs, "CATALOGID"));
        // cn is closed before IsEntireCatalogAuthorized opens its own connection, so only one is
        // open at a time.
        cn.close();
        return IsEntireCatalogAuthorized(catalogId, i_sUserID);
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsAuthorizedCatalogNode");
        throw;
    }
}

// The result is true if the node's catalog is view-only for the user; otherwise the first own
// grant with VIEWONLY set on the node or on an ancestor decides. For example, for 30→20→10 with a
// view-only row on 20, node 30 has no row, 20 matches, and the walk stops. tree serves CATALOGNODE
// reads and grants serves grant rows; the early returns close both in their destructors.
bool Catalog::IsViewOnlyCatalogNodeEx(const std::string& i_sUserID, int32_t i_lNodeId)
{
    try {
        ReaderConnection tree;
        auto node = tree.read("SELECT CATALOGID, PARENTNODEID FROM CATALOGNODE WHERE NODEID = " + num(i_lNodeId) + " ");
        if (!hasRow(node) || access::field(node, "CATALOGID").isNull())
            return false;
        if (IsViewOnlyCatalog(i_sUserID, platform::CLng(access::field(node, "CATALOGID"))))
            return true;
        ReaderConnection grants;
        auto viewOnlyRowOn = [&](const Variant& nodeId) {
            auto rs = grants.read(ownRowOnNodeSql(i_sUserID, nodeId));
            return hasRow(rs) && platform::CBool(access::field(rs, "VIEWONLY"));
        };
        bool result = viewOnlyRowOn(Variant(i_lNodeId));
        Walk walk;
        // The start node is entered so that a parent chain leading back to it ends the walk.
        walk.enter(Variant(i_lNodeId));
        Variant parent = access::field(node, "PARENTNODEID");
        // The walk stops at a grant, at a root, at a node already seen, or at a parent whose row
        // is missing.
        while (!result && !parent.isNull() && walk.enter(parent)) {
            auto row = tree.read(treeRowSql(parent));
            if (!hasRow(row))
                break;
            result = viewOnlyRowOn(access::field(row, "NODEID"));
            parent = access::field(row, "PARENTNODEID");
        }
        grants.close();
        tree.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsViewOnlyCatalogNodeEx");
        throw;
    }
}

bool Catalog::IsOrderCatalogNodeEx(const std::string& i_sUserID, int32_t i_lNodeId)
{
    try {
        const std::string connection = CatalogConnectionString();
        // Unlike the other queries, this one reads through disconnected recordsets built from the
        // connection string, so no ReaderConnection is held open.
        auto read = [&](const std::string& sql) { return support::Sql_GetDisconnectedRecordset(sql, connection, true); };
        auto node = read("SELECT CATALOGID, PARENTNODEID FROM CATALOGNODE WHERE NODEID = " + num(i_lNodeId) + " ");
        if (!hasRow(node) || access::field(node, "CATALOGID").isNull())
            return false;
        int32_t catalogId = platform::CLng(access::field(node, "CATALOGID"));
        if (IsViewOnlyCatalog(i_sUserID, catalogId))
            return false;
        // Starts from the catalog-wide order grant. The node's own row then overrides it in either
        // direction.
        bool result = IsOrderCatalog(i_sUserID, catalogId);
        auto own = read(ownRowOnNodeSql(i_sUserID, Variant(i_lNodeId)));
        if (hasRow(own)) {
            if (platform::CBool(access::field(own, "VIEWONLY")))
                return false;
            result = true;
        }
        Walk walk;
        walk.enter(Variant(i_lNodeId));
        Variant parent = access::field(node, "PARENTNODEID");
        // Ancestors can only veto: a view-only row on any ancestor gives false, while their
        // non-view-only rows add nothing. For example, an own row with VIEWONLY 0 and a parent
        // with VIEWONLY 1 give false.
        while (!parent.isNull() && walk.enter(parent)) {
            auto row = read(treeRowSql(parent));
            if (!hasRow(row))
                break;
            auto grant = read(ownRowOnNodeSql(i_sUserID, access::field(row, "NODEID")));
            if (hasRow(grant) && platform::CBool(access::field(grant, "VIEWONLY")))
                return false;
            parent = access::field(row, "PARENTNODEID");
        }
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.IsOrderCatalogNodeEx");
        throw;
    }
}

DictionaryPtr Catalog::GetUserTopLevelCatalogNodes(const std::string& i_sUserID, int32_t i_lCatalogId)
{
    try {
        int16_t level = GetTopAuthorizedLevel(i_lCatalogId, i_sUserID);
        // Unlike GetUserCatalogNodesByLevel, having no grant gives an empty dictionary, not
        // nullptr.
        if (level < 0)
            return platform::Dictionary::create();
        ReaderConnection grants;
        if (level == 0) {
            // Level 0 returns every root of the catalog without the catalog-wide check that
            // GetUserCatalogNodesByLevel makes.
            auto result = dictionaryOfRows(grants.read(topLevelNodesSql(i_lCatalogId)));
            grants.close();
            return result;
        }
        ReaderConnection tree;
        ReaderConnection branchTop;
        // level is at least 1 here, so this takes the query branch and returns a dictionary.
        DictionaryPtr result = GetUserCatalogNodesByLevel(i_sUserID, i_lCatalogId, level);
        const std::string user = access::quoted(i_sUserID);
        // Each reader holds one kind of query: grants the outer loop over deeper grants, tree the
        // parent walk, branchTop the shallowest-grant lookup.
        auto deeper = grants.read("SELECT NODEID FROM CATALOGNODEBYUSER WHERE  CATALOGID =" + num(i_lCatalogId) +
                                  " AND USERID = N'" + user + "'  AND ISPROFILE = 0  AND LEVEL > " + num(level) + " ");
        for (; !deeper->AtEOF(); deeper->MoveNext()) {
            Variant current = access::field(deeper, "NODEID");
            // Rows with NODEID NULL are catalog-wide grants and have no branch to walk.
            if (current.isNull())
                continue;
            // Up to the branch's top-level node R, collecting the path below it.
            std::string path;
            Variant top;
            Walk walk;
            while (walk.enter(current)) {
                auto row = tree.read("SELECT NODEID, PARENTNODEID FROM CATALOGNODE WHERE  CATALOGID =" +
                                     num(i_lCatalogId) + " AND NODEID = " + num(platform::CLng(current)) + " ");
                if (!hasRow(row))
                    break;
                if (access::field(row, "PARENTNODEID").isNull()) {
                    top = access::field(row, "NODEID");
                    break;
                }
                path += (path.empty() ? "" : ",") + num(platform::CLng(access::field(row, "NODEID")));
                current = access::field(row, "PARENTNODEID");
            }
            // top stays empty when the walk hits a missing row or a cycle. path is empty when the
            // granted node is itself a root. A root already in result is skipped. For example,
            // grant 9 on 9→5→2 gives path "9,5", and if 5 is granted it is added under branch 2.
            if (top.isEmpty() || path.empty() || result->Exists(top))
                continue;
            auto shallowest = branchTop.read(
                "SELECT TOP 1 CNU.NODEID AS NODEID, CN.NODENAME AS NODENAME  FROM CATALOGNODEBYUSER CNU, CATALOGNODE CN "
                "WHERE  CNU.CATALOGID =" + num(i_lCatalogId) + " AND CNU.NODEID IN (" + path + ")  AND CNU.USERID = N'" +
                user + "'  AND CNU.NODEID = CN.NODEID AND CNU.ISPROFILE = 0  ORDER BY CNU.LEVEL ");
            if (hasRow(shallowest) && !result->Exists(access::field(shallowest, "NODEID")))
                result->Add(access::field(shallowest, "NODEID"), access::field(shallowest, "NODENAME"));
        }
        branchTop.close();
        tree.close();
        grants.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetUserTopLevelCatalogNodes");
        throw;
    }
}

std::string Catalog::GetUserCatalogNodeIDs(const std::string& i_sUserID)
{
    try {
        ReaderConnection cn;
        // Covers every catalog. Repeated NODEID rows appear repeatedly in the joined text.
        auto rs = cn.read("SELECT CATALOGID, NODEID FROM USERNODE WHERE USERID=N'" + access::quoted(i_sUserID) + "'");
        std::string result = joinedColumn(rs, "NODEID");
        cn.close();
        return result;
    } catch (...) {
        Err_Raise("Pellion.Catalog.GetUserCatalogNodeIDs");
        throw;
    }
}

// ---- Operations that moved to TCatalog -------------------------------------------------

void Catalog::CopyCatalog() { deprecated("This method is depricated, Use Pellion.TCatalog.CopyCatalog"); }
// Each of these methods takes no arguments and only raises error -1 through deprecated, naming the
// TCatalog method to use.
void Catalog::DeleteProductCategory()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.DeleteProductCategory");
}
void Catalog::InsertProductCategory()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.InsertProductCategory");
}
void Catalog::UpdateProductCategory()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.UpdateProductCategory");
}
void Catalog::InsertFavoriteFolder()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.InsertFavouriteFolder");
}
void Catalog::UpdateFavoriteFolderName()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.UpdateFavoriteFolderName");
}
void Catalog::DeleteFavoriteFolder()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.DeleteFavoriteFolder");
}
void Catalog::ClearUserCatalogIDs()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.ClearUserCatalogIDs");
}
void Catalog::UpdateUserCatalogIDs()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.UpdateUserCatalogIDs");
}
void Catalog::PopulateUserNodes() { deprecated("This method is depricated, Use Pellion.TCatalog.PopulateUserNodes"); }
// These referential-integrity entry points also only raise.
void Catalog::IReferentialIntegrity_Exists()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.IReferentialIntegrity_Exists");
}
void Catalog::IReferentialIntegrity_BeforeDelete()
{
    deprecated("This method is depricated, Use Pellion.TCatalog.IReferentialIntegrity_BeforeDelete");
}

}  // namespace pellion
