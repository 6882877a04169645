// CatalogQuery: the buyer pages' reader of the catalog database. Paged lists (a category's
// products, favourites, quick order, a supplier's products, price lines, property values)
// come back as a key-paged DRecordset; single-product readers come back as an open ADO
// recordset on a connection of its own, which the caller closes.
//
// An object serves one page request. It asks the configuration for the catalog
// connection string once and keeps it; the price group is empty except for the length of
// one Ex price call. Every public method wraps its failure with its full name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace platform::ado {
class Connection;
class Recordset;
}  // namespace platform::ado
namespace support {
class Utilities;
}

namespace omrial {

class DRecordset;

enum FavoriteTypes : int32_t { DefaultFavorite = 0, WarehouseFavorite = 1 };

class CatalogQuery : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.CatalogQuery";
    static constexpr const char* ClassID = "{06109A84-E5FF-4772-BB4E-B9022738890A}";

    using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;
    using DRecordsetPtr = std::shared_ptr<DRecordset>;

    CatalogQuery();
    ~CatalogQuery() override;
    std::string className() const override { return "CatalogQuery"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Paged lists. i_oPage may be null: the list then reads its own connection and the
    // state text; with a page it reads the page's catalog connection and the request.
    DRecordsetPtr GetCatalogProducts(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                     int32_t i_lPageSize, int32_t i_lCategoryID, const std::string& i_sUserID,
                                     platform::Date i_dDate);
    DRecordsetPtr GetFavoriteProducts(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                      int32_t i_lPageSize, const std::string& i_sUserID, platform::Date i_dDate,
                                      const std::string& i_sCatalogList = "-1", int32_t i_lFavoriteType = -1);
    DRecordsetPtr GetQuickOrderProducts(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                        int32_t i_lPageSize, platform::Date i_dDate,
                                        const platform::Variant& i_sPartNrSearch = platform::Variant(""),
                                        const std::string& i_sCatalogList = "-1");
    int32_t CleanupFavorites(const std::string& i_sUserID, const std::string& i_sCatalogList = "-1",
                             int32_t i_lFavoriteType = -1, int32_t i_lThreshold = -1);

    // Single-product readers.
    RecordsetPtr GetProductData(int32_t i_lProductID);
    RecordsetPtr GetProductPropertyData(int32_t i_lProductID);
    RecordsetPtr GetProductAttachmentData(int32_t i_lProductID);
    RecordsetPtr GetAlternativeProducts(int32_t i_lProductID,
                                        const platform::Variant& i_lStockItemFlag = platform::Variant(int32_t(-1)));
    bool AlternativeProductsPresent(int32_t i_lProductID, platform::Date i_dDate,
                                    const platform::Variant& i_lStockItemFlag = platform::Variant(int32_t(-1)));
    int32_t GetCategoryIDForNode(int32_t i_lNodeID);

    DRecordsetPtr GetSupplierProducts(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                      int32_t i_lPageSize, int32_t i_lSupplierID, const std::string& i_sSearchField = "",
                                      const std::string& i_sSearchValue = "");
    DRecordsetPtr GetProductProcurementPrices(const platform::ObjectPtr& i_oPage,
                                              const std::string& i_sPersistedStateInfo, int32_t i_lPageSize,
                                              int32_t i_lProductID);
    DRecordsetPtr GetProductPropertyValues(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                           int32_t i_lPageSize, int32_t i_lProductID);
    RecordsetPtr GetProductPriceInfo(int32_t i_lProductID, platform::Date i_dDate);
    DRecordsetPtr GetFavoriteProductsEx(const platform::ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                        int32_t i_lPageSize, const std::string& i_sUserID, platform::Date i_dDate,
                                        const std::string& i_sCatalogList = "-1", int32_t i_lFavoriteType = -1,
                                        int32_t i_lFolderID = 0);
    DRecordsetPtr GetProductProcurementPricesEx(const platform::ObjectPtr& i_oPage,
                                                const std::string& i_sPersistedStateInfo, int32_t i_lPageSize,
                                                int32_t i_lProductID, const std::string& i_sGroup);
    RecordsetPtr GetProductPriceInfoEx(int32_t i_lProductID, platform::Date i_dDate, const std::string& i_sGroup);
    RecordsetPtr GetProductPropertyDataEx(int32_t i_lProductID, bool& i_bShowInProductList);

    // How the favourites and quick-order lists reach their rows. Sorted: the list's rows
    // gathered from its catalogs (or the user's favourites) and sorted. Indexed: products
    // read in the order of the description index, each checked against the list, so a
    // page stops after its rows. Both give the same rows in the same order.
    enum class ListOrder { Sorted, Indexed };

    // The statements the lists and readers run, as they are sent (for tests and tools).
    std::string catalogProductsSql(int32_t categoryId, const std::string& userId, platform::Date date);
    std::string favoriteProductsSql(const std::string& userId, platform::Date date, const std::string& catalogList,
                                    int32_t favoriteType, const std::string& folderCondition = "(F.PRESENT = 1)",
                                    ListOrder order = ListOrder::Sorted);
    std::string quickOrderProductsSql(platform::Date date, const platform::Variant& partNrSearch,
                                      const std::string& catalogList, ListOrder order = ListOrder::Sorted);

    // Reading in index order pays when it reads fewer rows than gathering the list does: a
    // page of it reads about (pageSize + 1) * products / listRows products, each costing
    // about a fifth of a gathered row.
    static ListOrder cheaperOrder(int64_t listRows, int64_t products, int32_t pageSize);
    std::string supplierProductsSql(int32_t supplierId, const std::string& searchField, const std::string& searchValue);
    std::string procurementPricesSql(int32_t productId);
    std::string productDataSql(int32_t productId);
    std::string alternativeProductsSql(int32_t productId, const platform::Variant& stockItemFlag);
    std::string alternativesPresentSql(int32_t productId, platform::Date date, const platform::Variant& stockItemFlag);
    std::string priceInfoSql(int32_t productId, platform::Date date);

    // Key fields of the lists whose display column repeats: the product id (or price id)
    // follows it, so a page boundary inside a run of equal values skips nothing.
    static constexpr const char* kDescriptionKeyFields = "P.PRODUCTDESCRIPTION, P.PRODUCTID";

private:
    std::string GetCatalogConnectionString();
    std::shared_ptr<platform::ado::Connection> GetCatalogConnection();
    RecordsetPtr GetCatalogRecordset(const std::string& sql);
    void CloseRecordset(RecordsetPtr& recordset);
    DRecordsetPtr GetDRecordset(const platform::ObjectPtr& page, const std::string& state, int32_t pageSize,
                                const std::string& keyFields, const std::string& sql);
    ListOrder orderForList(const platform::ObjectPtr& page, const std::string& listRows, int32_t pageSize);
    support::Utilities& GetUtilObj();

    std::string quoted(const std::string& text);
    std::string dateLiteral(platform::Date date);

    std::string m_connectionString;
    std::shared_ptr<support::Utilities> m_util;
    std::string m_priceGroup;
};

}  // namespace omrial
