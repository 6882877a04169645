// Catalog: the read side of the catalog structure. Lists of catalogs, one catalog's
// record, paged and filtered product categories, a user's favourite folders, and the
// authorisation queries: which catalogs and nodes a user may see, view only or order
// from, at which levels the user's grants lie, and to whom a catalog is granted.
//
// Joins the caller's transaction when there is one and never votes. Each reader opens
// its own connection(s) with the thread's catalog connection string and closes them
// before it returns. The only state is the catalog record remembered by getName,
// getActive and getApproval. The writers that once lived here raise -1 and name their
// replacement in TCatalog; operations not built yet raise E_NOTIMPL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

    // Kept on the interface; each raises -1 naming its replacement in TCatalog.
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
