// TCatalog: the transactional writer half of the catalog classes. Grants users and
// profiles whole catalogs, clears their grants, and rebuilds a user's USERNODE list from
// the grants; copies, creates and expires catalogs and moves the grants and favourites of
// one catalog to another; keeps product categories, favourite folders and supplier
// bindings; answers the referential checker for categories and supplier bindings.
//
// Requires a transaction: every connection a call opens joins it, so a failure anywhere
// in a call (which votes abort) leaves nothing of it behind. Keeps no state between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class TCatalog : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.TCatalog";
    static constexpr const char* ClassID = "{24B637F7-9862-4852-AEA8-3A5029817BD0}";

    std::string className() const override { return "TCatalog"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Deletes every row of the user (or profile) in CATALOGNODEBYUSER.
    bool ClearUserCatalogIDs(const std::string& i_sUserID, bool i_bIsProfile = false);
    // Replaces the user's (or profile's) rows by one catalog-wide row per catalog id.
    bool UpdateUserCatalogIDs(const std::string& i_sUserID, const platform::Variant& i_aCatalogIDs,
                              bool i_bIsProfile = false);
    // Rebuilds the user's USERNODE rows from the grants in active catalogs, breadth first.
    bool PopulateUserNodes(const std::string& i_sUserID);

    // Catalog copies, creation and expiry. A copy starts inactive and marked for approval;
    // deep level 1 copies the node tree too.
    void CopyCatalog(int32_t ilngCatalogIDOrig, int16_t iintDeepCopyLevel, const std::string& istrCopyName);
    int32_t InsertCatalog(const platform::Variant& iFields, const platform::Variant& iValues);
    // Sets the catalog inactive and disables its products that no other active catalog shows.
    bool ExpireCatalog(int32_t lCatalogID);

    // Moves every user's and profile's grants, and every user's favourites, from the
    // current catalog to the new one: nodes by their path of names, favourites by part
    // number to a product the user may order.
    bool ChangeAuthorizationsForUser(int32_t lCurrentCatalogID, int32_t lNewCatalogID, bool bDelete = true);
    bool ChangeFavorites(int32_t lCurrentCatalogID, int32_t lNewCatalogID);

    // Product categories; with UNSPSCIMPLEMENTED = "Yes" the links follow the category's code.
    bool DeleteProductCategory(int32_t iCategoryID);
    bool InsertProductCategory(const platform::Variant& i_aFields, const platform::Variant& i_aValues);
    bool UpdateProductCategory(const platform::Variant& i_aFields, const platform::Variant& i_aValues);

    // Favourite folders; folder 0, the user's root, has no row and is never deleted.
    int32_t InsertFavoriteFolder(const platform::Variant& i_aFields, const platform::Variant& i_aValues);
    bool UpdateFavoriteFolderName(int32_t i_lFolderID, const std::string& i_sUserName,
                                  const std::string& i_sNewFolderName);
    bool DeleteFavoriteFolder(int32_t iFolderID, const std::string& i_sUserID);

    // Supplier bindings of a catalog (node id 0 or less) or a node; the list is "12;40;7",
    // handed back split into its parts.
    bool InsertCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId, platform::Variant& i_aBPValues);
    bool UpdateCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId, platform::Variant& i_aBPValues);
    bool DeleteCatalogNodeByBPEx(int32_t i_lNoideId, int32_t i_lCatalogId);
    // Retired: each raises -1 naming its replacement.
    [[noreturn]] void InsertCatalogNodeByBP();
    [[noreturn]] void UpdateCatalogNodeByBP();
    [[noreturn]] void DeleteCatalogNodeByBP();

    // Whether the first key's value is in use (CATEGORYID, BUSINESSPARTNERID).
    bool IReferentialIntegrity_Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                                      const platform::Variant& iValues);
    bool IReferentialIntegrity_BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                                            const platform::Variant& iValues);

private:
    // "Copy Of <name>", else "Copy (n) Of <name>" with the smallest free n from 2.
    static std::string GenerateCopyCatalogNames(const std::string& name);
    static void CopyCatalogNodes(int32_t source, int32_t target);
};

}  // namespace pellion
