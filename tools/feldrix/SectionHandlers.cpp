// Which handler class serves which section of a BMEcat file.
#include <algorithm>

#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CBMECatArticleToCatalogGroupMapHandler.h"
#include "tools/feldrix/CBMECatCatalogStructureHandler.h"
#include "tools/feldrix/CBMECatFeatureSystemHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Runs.h"

namespace feldrix {

namespace {

// Reads the i-th entry of the width list that a factory is given. An index past the end gives 0,
// and a negative entry is clamped to 0 before the unsigned cast, so a short or damaged list still
// builds a handler. For example, with widths {40, -3}, width(w,0) is 40, width(w,1) is 0 and
// width(w,5) is 0.
uint32_t width(const std::vector<int32_t>& widths, size_t i)
{
    return i < widths.size() ? static_cast<uint32_t>(std::max(widths[i], 0)) : 0;
}

}  // namespace

// Each factory passes the entries of its width list to the handler constructor by position. The
// header handler takes the first seven, the catalog structure and feature system handlers three
// each, the article handler twelve and the article-to-group map two. Any entry beyond those is
// ignored.
void RegisterSectionHandlers()
{
    g_handlerRegistry.SetFactory(kindHeader, [](const std::vector<int32_t>& w) {
        return std::make_unique<CBMECatHeaderHandler>(width(w, 0), width(w, 1), width(w, 2), width(w, 3), width(w, 4),
                                                      width(w, 5), width(w, 6));
    });
    g_handlerRegistry.SetFactory(kindCatalogStructure, [](const std::vector<int32_t>& w) {
        return std::make_unique<CBMECatCatalogStructureHandler>(width(w, 0), width(w, 1), width(w, 2));
    });
    g_handlerRegistry.SetFactory(kindFeatureSystem, [](const std::vector<int32_t>& w) {
        return std::make_unique<CBMECatFeatureSystemHandler>(width(w, 0), width(w, 1), width(w, 2));
    });
    g_handlerRegistry.SetFactory(kindArticle, [](const std::vector<int32_t>& w) {
        return std::make_unique<CBMECatArticleHandler>(width(w, 0), width(w, 1), width(w, 2), width(w, 3), width(w, 4),
                                                       width(w, 5), width(w, 6), width(w, 7), width(w, 8), width(w, 9),
                                                       width(w, 10), width(w, 11));
    });
    g_handlerRegistry.SetFactory(kindArticleToCatalogGroupMap, [](const std::vector<int32_t>& w) {
        return std::make_unique<CBMECatArticleToCatalogGroupMapHandler>(width(w, 0), width(w, 1));
    });
}

}  // namespace feldrix
