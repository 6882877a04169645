// The article-to-catalog-group map handler.
#include "tools/feldrix/CBMECatArticleToCatalogGroupMapHandler.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

#include "platform/ado/Connection.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/RunCache.h"
#include "tools/feldrix/Messages.h"

namespace feldrix {

int32_t g_nMapSequence = 1;

namespace {

constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057);

// The leading decimal integer of a text (blanks and a sign before it allowed), 0 when there
// is none; a number beyond 32 bits gives -1, which the insert refuses like any negative order.
int32_t leadingInteger(const std::string& text)
{
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN)
        return -1;
    return static_cast<int32_t>(v);
}

}  // namespace

void CBMECatArticleToCatalogGroupMapHandler::applyMode(const AttributeMap& attributes)
{
    auto mode = attributes.find("mode");
    if (mode == attributes.end())
        return;
    if (strcasecmp(mode->second.c_str(), "new") == 0)
        m_mode = modeNew;
    else if (strcasecmp(mode->second.c_str(), "update") == 0)
        m_mode = modeUpdate;
    else if (strcasecmp(mode->second.c_str(), "delete") == 0)
        m_mode = modeDelete;
}

int32_t CBMECatArticleToCatalogGroupMapHandler::CollectElement(const std::string& element, const std::string& text,
                                                               AttributeMap attributes)
{
    if (element.empty())
        return E_INVALIDARG;
    if (element == "ARTICLE_TO_CATALOGGROUP_MAP") {
        if (attributes.empty())
            m_mode = modeNone;
        else
            applyMode(attributes);
        return S_OK;
    }
    // A start tag followed directly by a child gives no text of its own: its attributes
    // then arrive with the first child's text, and its mode must still count.
    applyMode(attributes);
    if (element == "ART_ID")
        AppendElementText(m_articleId, text, element);
    else if (element == "CATALOG_GROUP_ID")
        AppendElementText(m_groupId, text, element);
    else if (element == "ARTICLE_TO_CATALOGGROUP_MAP_ORDER")
        m_order = leadingInteger(text);
    return S_OK;
}

void CBMECatArticleToCatalogGroupMapHandler::ResetCollected(int)
{
    m_articleId.text.clear();
    m_groupId.text.clear();
    m_order = 0;
}

int32_t CBMECatArticleToCatalogGroupMapHandler::WriteToDatabase(ConnectionRef catalog, ConnectionRef)
{
    int32_t productId = -1;
    if (FAILED(FindMappedProductID(productId, catalog)) || productId == -1) {
        g_uploadLog.LogId(logError, 129, m_articleId.text.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    int32_t categoryId = FindCategoryID(m_groupId.text, catalog);
    if (categoryId == -1) {
        // No category id exists to show: the group id the file gave stands in its place.
        std::string format = LoadMessage(127);
        auto second = format.rfind("%ld");
        if (second != std::string::npos)
            format.replace(second, 3, "%s");
        g_uploadLog.Log(logError, format.c_str(), static_cast<long>(productId), m_groupId.text.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    if (m_mode == modeNew || m_mode == modeNone) {
        if (!CategoryLinkExists(productId, categoryId, catalog))
            InsertCategoryLink(productId, categoryId, m_order, catalog);
    } else if (m_mode == modeDelete) {
        DeleteCategoryLink(productId, categoryId, catalog);
    }
    return S_OK;
}

int32_t CBMECatArticleToCatalogGroupMapHandler::FindMappedProductID(int32_t& productId, ConnectionRef catalog)
{
    const auto& h = HeaderBefore("article-to-group maps");
    // The catalog too: two catalogs of one supplier may share a version and article numbers.
    // ART_ID is the supplier's article id, whatever PARTNUMBER holds after a product update.
    std::string sql = "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = '" + EscapeSqlQuotes(m_articleId.text) +
                      "' AND BUSINESSPARTNERID=" + IdText(h.GetSupplierId()) + " AND VERSION = '" +
                      EscapeSqlQuotes(h.GetCatalogVersion()) + "' AND SUPPLIERCATALOGID = '" +
                      EscapeSqlQuotes(h.GetSupplierCatalogId()) + "'";
    try {
        productId = QueryScalarId(sql, catalog);
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 126, sql.c_str());
        productId = -1;
    }
    return S_OK;
}

int32_t CBMECatArticleToCatalogGroupMapHandler::FindCategoryID(const std::string& groupId, ConnectionRef catalog)
{
    const int32_t catalogId = HeaderBefore("article-to-group maps").GetCatalogId();
    if (auto known = g_runCache.categories.find({catalogId, groupId}); known != g_runCache.categories.end())
        return known->second;
    std::string sql = "SELECT CATEGORYID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1))  WHERE CATALOGID =" +
                      IdText(catalogId) + " AND GROUPID='" + EscapeSqlQuotes(groupId) + "'";
    try {
        int32_t categoryId = QueryScalarId(sql, catalog);
        g_runCache.categories.emplace(std::make_pair(catalogId, groupId), categoryId);
        return categoryId;
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 126, sql.c_str());
        return -1;
    }
}

bool CBMECatArticleToCatalogGroupMapHandler::CategoryLinkExists(int32_t productId, int32_t categoryId,
                                                                ConnectionRef catalog)
{
    return QueryScalarId("SELECT PRODUCTID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=" + IdText(productId) +
                             " AND CATEGORYID=" + IdText(categoryId) + " ORDER BY PRODUCTID,CATEGORYID",
                         catalog) != -1;
}

void CBMECatArticleToCatalogGroupMapHandler::InsertCategoryLink(int32_t productId, int32_t categoryId,
                                                                int32_t sequence, ConnectionRef catalog)
{
    if (sequence == 0)
        sequence = g_nMapSequence++;
    try {
        // SEQUENCE holds no negative position: such an order is refused like a failed insert.
        if (sequence < 0)
            throw platform::Error(E_FAIL, "Feldrix", "negative order");
        catalog->Execute("INSERT INTO PRODUCTSBYCATEGORY WITH(TABLOCK, HOLDLOCK) (PRODUCTID,CATEGORYID,SEQUENCE)"
                         " VALUES(" +
                         IdText(productId) + "," + IdText(categoryId) + "," + IdText(sequence) + ")");
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 130, static_cast<long>(productId), static_cast<long>(categoryId));
        g_bUploadError = true;
    }
}

void CBMECatArticleToCatalogGroupMapHandler::DeleteCategoryLink(int32_t productId, int32_t categoryId,
                                                                ConnectionRef catalog)
{
    try {
        catalog->Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=" + IdText(productId) + " " +
                         " AND CATEGORYID=" + IdText(categoryId));
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 131, static_cast<long>(productId), static_cast<long>(categoryId));
        // The link would stay while the upload reported success.
        g_bUploadError = true;
    }
}

}  // namespace feldrix
