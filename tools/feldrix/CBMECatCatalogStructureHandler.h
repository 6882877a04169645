// CBMECatCatalogStructureHandler: one CATALOG_STRUCTURE of the catalog group system as
// one node of the catalog tree, below its parent node (which must come earlier in the
// file), with a product category for a leaf and an icon: the node's own image, else the
// catalog's icon, else the default icon.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

class CBMECatHeaderHandler;

class CBMECatCatalogStructureHandler : public CBMECatElementHandler {
public:
    CBMECatCatalogStructureHandler(uint32_t groupIdWidth, uint32_t nameWidth, uint32_t descriptionWidth);

    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    void ResetCollected(int featureKind = 0) override;

private:
    int32_t InsertProductCategory(ConnectionRef catalogConnection, const CBMECatHeaderHandler& header);
    int32_t write(ConnectionRef catalogConnection, const CBMECatHeaderHandler& header);

    ElementBuffer m_groupId;
    ElementBuffer m_groupName;
    ElementBuffer m_description;
    ElementBuffer m_parentId;
    int32_t m_nodeType = 0;
    int32_t m_parentNodeId = 0;
    int32_t m_sequence = 0;
    int32_t m_categoryId = 0;
    bool m_inUse = false;
    std::string m_extension;
    std::string m_mimeSource;
    bool m_image = false;
    std::optional<std::pair<int, std::string>> m_iconCandidate;
};

}  // namespace feldrix
