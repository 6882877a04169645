// CBMECatHandlerRegistry: creates the section handlers of the section being read, lends
// them to the document processor and to each other, writes them when a section or batch
// ends and destroys them when the next section begins. The header handler stays until the
// registry goes, so later sections can read the catalog's header data.
//
// Which class serves a kind is set by SetFactory; the factory receives the column widths
// of the kind's buffers in the fixed order of WidthKeys(kind).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/feldrix/CBMECatElementHandler.h"

namespace feldrix {

using HandlerFactory = std::function<std::unique_ptr<CBMECatElementHandler>(const std::vector<int32_t>& widths)>;

constexpr int CatalogStructureBatch = 10;

class CBMECatHandlerRegistry {
public:
    CBMECatHandlerRegistry() = default;
    CBMECatHandlerRegistry(const CBMECatHandlerRegistry&) = delete;
    CBMECatHandlerRegistry& operator=(const CBMECatHandlerRegistry&) = delete;

    static const std::vector<std::string>& WidthKeys(int kind);
    void SetFactory(int kind, HandlerFactory factory);

    // S_OK, E_OUTOFMEMORY when a handler cannot be made, E_FAIL for an unknown kind.
    int32_t CreateHandler(int kind);
    void ReleaseHandlers(int kind);
    // Throws platform::Error E_FAIL when a handler's write throws.
    int32_t FlushHandlers(ConnectionRef catalogConnection, ConnectionRef commonConnection);
    int GetHandlerKind() const { return m_currentKind; }

    CBMECatElementHandler* GetHeaderHandler() const { return m_header.get(); }
    CBMECatElementHandler* GetFeatureSystemHandler() const;
    CBMECatElementHandler* GetArticleHandler() const;
    // Null when the current kind is not the catalog structure.
    std::array<std::unique_ptr<CBMECatElementHandler>, CatalogStructureBatch>* GetCatalogStructureHandlers();
    CBMECatElementHandler* GetMapHandler() const;

    // Destroys every handler, the header too, and forgets the kind (end of a parse).
    void ReleaseAll();

private:
    std::unique_ptr<CBMECatElementHandler> make(int kind);

    std::unique_ptr<CBMECatElementHandler> m_header;
    std::unique_ptr<CBMECatElementHandler> m_featureSystem;
    std::array<std::unique_ptr<CBMECatElementHandler>, CatalogStructureBatch> m_catalogStructures;
    std::unique_ptr<CBMECatElementHandler> m_article;
    int m_currentKind = kindNone;
    std::unique_ptr<CBMECatElementHandler> m_map;
    std::array<HandlerFactory, 6> m_factories;
};

// Writes the handlers of the current kind through the run's connections; any failure
// leaves as platform::Error E_FAIL.
void FlushSection();

}  // namespace feldrix
