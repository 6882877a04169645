// UNSPSCLib: keeps the product-to-category links (PRODUCTSBYCATEGORY) in step with the
// classification codes. A product belongs to every category whose code is its own code or
// one of its 2-, 4-, 6-... digit prefixes. The rules change only the links the code change
// concerns; links neither code covers stay. The callers decide whether the rule is in force
// (site setting UNSPSCIMPLEMENTED). Each statement runs on a connection of its own inside
// the caller's transaction; a failure votes abort and is raised through Err_Raise.
#pragma once

#include <cstdint>
#include <string>

namespace pellion {

// After a product's insert (oldCode "", newProduct true) or update; "" stands for no code.
void UpdateProductLinksForUNSPSCCode(int32_t productId, const std::string& oldCode, const std::string& newCode,
                                     bool newProduct);
// After a category's insert (oldCode "", newCategory true) or update.
void UpdateProductCategoryLinksForUNSPSCCode(int32_t categoryId, const std::string& oldCode,
                                             const std::string& newCode, bool newCategory);

}  // namespace pellion
