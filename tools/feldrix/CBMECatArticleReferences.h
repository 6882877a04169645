// References of an article to similar articles (ARTICLE_REFERENCE of type "similar").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/feldrix/CBMECatArticleParts.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

// References whose target article was not loaded yet; resolved when the file ends.
extern std::vector<CBMECatArticleReference> g_deferredReferences;
// Writes every deferred reference whose target exists now and empties the list.
void ResolveDeferredReferences();

// Writes one reference as an ALTERNATIVEPRODUCTS row; with `defer`, a target not loaded yet
// is kept in g_deferredReferences.
int32_t WriteReference(const CBMECatArticleReference& reference, int32_t productId, ConnectionRef catalogConnection,
                       bool defer);
// The product of this supplier with that part number and version in the catalog; -1 when none.
int32_t GetalternativeProductIDfromDB(const std::string& partNumber, const std::string& catalogVersion,
                                      int32_t catalogId, const std::string& supplierCatalogId,
                                      ConnectionRef catalogConnection);

}  // namespace feldrix
