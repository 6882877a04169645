// CBMECatArticleToCatalogGroupMapHandler: one ARTICLE_TO_CATALOGGROUP_MAP element, which
// places an article of the catalog into a group of its tree. Written on its own as soon as
// the element ends: a PRODUCTSBYCATEGORY row linking the article's product to the category
// of the group's node is added (mode new, or no mode) or removed (mode delete); mode update
// writes nothing. The product and the node must exist by then.
#pragma once

#include <cstdint>
#include <string>

#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

// The next SEQUENCE for links whose map gives no order; 1 at program start.
extern int32_t g_nMapSequence;

class CBMECatArticleToCatalogGroupMapHandler : public CBMECatElementHandler {
public:
    enum Mode { modeNone = -1, modeNew = 1, modeUpdate = 2, modeDelete = 3 };

    CBMECatArticleToCatalogGroupMapHandler(uint32_t articleIdWidth, uint32_t groupIdWidth)
        : m_articleId(articleIdWidth), m_groupId(groupIdWidth)
    {
    }

    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    // Empties the article, the group and the order; the mode stays.
    void ResetCollected(int = 0) override;

    int32_t GetMode() const { return m_mode; }
    int32_t GetOrder() const { return m_order; }
    const std::string& GetArticleId() const { return m_articleId.text; }
    const std::string& GetGroupId() const { return m_groupId.text; }

    // The product of the article for the header's supplier and catalog version; -1 when none.
    int32_t FindMappedProductID(int32_t& productId, ConnectionRef catalogConnection);
    // The category of the node with that group id in the catalog being loaded; -1 when none.
    int32_t FindCategoryID(const std::string& groupId, ConnectionRef catalogConnection);
    // Raises the database's error when the query fails.
    bool CategoryLinkExists(int32_t productId, int32_t categoryId, ConnectionRef catalogConnection);
    void InsertCategoryLink(int32_t productId, int32_t categoryId, int32_t sequence, ConnectionRef catalogConnection);
    void DeleteCategoryLink(int32_t productId, int32_t categoryId, ConnectionRef catalogConnection);

private:
    void applyMode(const AttributeMap& attributes);

    ElementBuffer m_articleId;
    ElementBuffer m_groupId;
    int32_t m_mode = modeNone;
    int32_t m_order = 0;
};

}  // namespace feldrix
