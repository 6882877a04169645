// Catalog: the read side of the catalog structure. Lists of catalogs, one catalog's
// record, paged and filtered product categories, a user's favourite folders, and the
// authorisation queries: which catalogs and nodes a user may see, view only or order
// from, at which levels the user's grants lie, and to whom a catalog is granted; the
// supplier bindings and shop-out folders; the look-ups of products' catalogs, FAQ
// visibilities, categories by name and node paths.
//
// Joins the caller's transaction when there is one and never votes. Each reader opens
// its own connection(s) with the thread's catalog connection string and closes them
// before it returns. The only state is the catalog record remembered by getName,
// getActive and getApproval. The writers that once lived here raise -1 and name their
// replacement in TCatalog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class Catalog : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Catalog";
    static constexpr const char* ClassID = "{3C5A0E57-1F0B-4D3E-9B6C-7A1E2D84C0F1}";

    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;
    using CollectionPtr = std::shared_ptr<platform::Collection>;
    using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;

    std::string className() const override { return "Catalog"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Catalog and category readers.
    DictionaryPtr GetAllCatalogs();
    platform::ObjectPtr GetProductCategoryData(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                               int32_t i_iPageSize,
                                               const platform::Variant& i_asProductCategoryIDs = platform::Variant::missing(),
                                               const std::string& i_sSortTableFieldNames = "");
    DictionaryPtr GetVisibleProductCategories(platform::Variant& iVisibility);
    CollectionPtr GetCatalog(int32_t iCatalogID);
    std::string getName(int32_t iCatalogID);
    bool getActive(int32_t iCatalogID);
    bool getApproval(int32_t iCatalogID);

    // Favourite folders (folder 0, the root, has no row).
    DictionaryPtr GetFavoriteFolders(const std::string& i_sUserName);
    std::string GetFavoriteFolderName(int32_t i_lFolderID, const std::string& i_sUserName);
    int32_t GetFavoriteFolderID(const std::string& i_sFolderName, const std::string& i_sUserName);

    // Authorisation queries: only the user's own rows (ISPROFILE = 0) count.
    DictionaryPtr GetAllUserAuthorizedCatalogNodes(const std::string& i_sUserID,
                                                   const platform::Variant& i_aCatalogIDs = platform::Variant::missing());
    // Null for a negative level, or for level 0 without a catalog-wide grant.
    DictionaryPtr GetUserCatalogNodesByLevel(const std::string& i_sUserID, int32_t i_lCatalogId, int16_t i_iLevel);
    bool IsViewOnlyCatalog(const std::string& i_sUserID, int32_t i_lCatalogId);
    // i_aIDs: the catalog, the node's ancestors from the top, the node.
    bool IsViewOnlyCatalogNode(const std::string& i_sUserID, const platform::Variant& i_aIDs);
    int16_t GetNodeLevel(int32_t i_lCatalogId, int32_t i_lNodeId);
    int16_t GetTopAuthorizedLevel(int32_t i_lCatalogId, const std::string& i_sUserID);
    bool IsEntireCatalogAuthorized(int32_t i_lCatalogId, const std::string& i_sUserID);
    std::string GetProfileCatalogIDs(const std::string& i_sProfileID);
    std::string GetUserCatalogIDs(const std::string& i_sUserID);
    platform::Variant GetCatalogUsers(int32_t i_lCatalogId = -1, bool i_bIsProfile = false);
    bool IsAuthorizedCatalogNode(const std::string& i_sUserID, int32_t i_lNodeId);
    bool IsViewOnlyCatalogNodeEx(const std::string& i_sUserID, int32_t i_lNodeId);
    int16_t GetBottomAuthorizedLevel(int32_t i_lCatalogId, const std::string& i_sUserID);
    DictionaryPtr GetUserTopLevelCatalogNodes(const std::string& i_sUserID, int32_t i_lCatalogId);
    bool IsOrderCatalogNodeEx(const std::string& i_sUserID, int32_t i_lNodeId);
    bool IsOrderCatalog(const std::string& i_sUserID, int32_t i_lCatalogId);
    std::string GetUserCatalogNodeIDs(const std::string& i_sUserID);

    // Supplier bindings and shop-out folders (SHOPOUT = 1). A node id of 0 or less stands
    // for the binding of the whole catalog.
    platform::Variant GetAllShopOutCatalogFolders();
    DictionaryPtr GetAllShopOutCatalogFoldersEx();
    RecordsetPtr GetShopOutFolderDetailsEx(int32_t i_lNodeId);
    // SHAREDID and SHAREDPWD of the user's rows for the node, as stored.
    RecordsetPtr GetFolderAuthenticationDetailsEx(const std::string& i_sUserID, int32_t i_lNodeId);
    // "12;40;7"; "" for no binding.
    std::string GetBPFromCatalogNodeByBPEx(int32_t i_lNodeId, int32_t i_lCatalogNodeId);

    // Look-ups. The visibility readers answer no object when nothing qualifies.
    bool UseCatalogLayOutParameter(int32_t iCatalogID);
    DictionaryPtr GetCatalogByBP(int32_t i_lBusinessPartnerID);
    DictionaryPtr GetValidProductCatalogs(const platform::Variant& i_aProductIDs,
                                          const platform::Variant& i_aCatalogIDs = platform::Variant::missing(),
                                          const platform::Variant& bCatalogNode = platform::Variant::missing());
    DictionaryPtr GetVisibilitiesByCategories(const platform::Variant& i_aCatergoryIDs);
    DictionaryPtr GetJoinVisibilitiesByCategories(const platform::Variant& i_aCatergoryIDs);
    DictionaryPtr GetVisibilityDescByID(const platform::Variant& i_aVisibilityIDs);
    // An array of category ids, or Null; "*" in the name matches any run of characters.
    platform::Variant GetProductCategoriesByName(const std::string& i_sCategoryName);
    std::string GetCatalogNodeHierarchy(int32_t lNodeID);

    // Kept on the interface; each raises -1 naming its replacement.
    [[noreturn]] void InsertCatalogNodeByBP();
    [[noreturn]] void GetBPFromCatalogNodeByBP();
    [[noreturn]] void UpdateCatalogNodeByBP();
    [[noreturn]] void DeleteCatalogNodeByBP();
    [[noreturn]] void GetShopOutFolderDetails();
    [[noreturn]] void GetFolderAuthenticationDetails();
    [[noreturn]] void CopyCatalog();
    [[noreturn]] void DeleteProductCategory();
    [[noreturn]] void InsertProductCategory();
    [[noreturn]] void UpdateProductCategory();
    [[noreturn]] void InsertFavoriteFolder();
    [[noreturn]] void UpdateFavoriteFolderName();
    [[noreturn]] void DeleteFavoriteFolder();
    [[noreturn]] void ClearUserCatalogIDs();
    [[noreturn]] void UpdateUserCatalogIDs();
    [[noreturn]] void PopulateUserNodes();
    [[noreturn]] void IReferentialIntegrity_Exists();
    [[noreturn]] void IReferentialIntegrity_BeforeDelete();

private:
    const platform::Variant& rememberedItem(int32_t iCatalogID, const char* key);

    bool m_haveCatalog = false;
    int32_t m_catalogID = 0;
    CollectionPtr m_catalog;
};

}  // namespace pellion
