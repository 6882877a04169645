// Product: the product master. Reads and writes PRODUCT and the tables that hang on a
// product (category links, property values, prices, buyers, favourites, alternatives).
//
// Registered with "transaction required": every call runs in the caller's transaction or
// a new one, votes commit when it succeeds and abort when it fails, and raises through
// Err_Raise with "Pellion.Product." and the operation's name. The object lives for one
// request; besides the current price group it keeps nothing between calls. The catalog
// connection string is found once per thread (CatalogConnection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/pellion/PellionErrors.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {


class Product : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Product";
    static constexpr const char* ClassID = "{7C1D2E4A-3B5F-4A61-9E27-51C8D0A4F6B3}";

    std::string className() const override { return "Product"; }
    const platform::DispatchTable& dispatchTable() const override;

    // One product's record as a collection keyed by column name (any letter case).
    std::shared_ptr<platform::Collection> GetProduct(int32_t iProductID);
    // One page of "SELECT <fields> FROM PRODUCT [WHERE <condition>]". Field, sort and key
    // lists may name only PRODUCT's columns; the condition is refused when it holds a
    // statement separator, a comment, a subquery or a statement keyword outside literals.
    platform::ObjectPtr GetProductsAsDRecordSet(const platform::Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                                int32_t i_lPageSize, const std::string& i_sFields,
                                                const std::string& i_sSortFields, const std::string& i_sKeyFields,
                                                const std::string& i_sWhereClause);
    // The product's row under its column names (33 entries), the default buyer in place of
    // a missing USERID and the commodity's charge type. Raises eProductNotFound unwrapped.
    std::shared_ptr<platform::Dictionary> GetProductEx(int32_t i_lProductID);

    // Look-ups. The product dictionaries are keyed by PRODUCTID as a 32-bit integer.
    std::string GetProductDescription(int32_t i_lProductID);
    std::shared_ptr<platform::Dictionary> GetProductsByCriteria(int32_t i_nStockItem,
                                                                const platform::Variant& i_lSupplierID = platform::Variant::missing(),
                                                                const platform::Variant& i_lCommodityCode = platform::Variant::missing());
    std::shared_ptr<platform::Dictionary> GetProductsByBuyer(const std::string& i_sBuyerId);
    std::shared_ptr<platform::Dictionary> GetProductsByPartNumber(const std::string& i_sPartNumber);
    std::shared_ptr<platform::Dictionary> GetProductsBySupplier(const std::string& iSupplierID);
    // One buyer per product: its own, or for a product of several buyers the first listed.
    std::shared_ptr<platform::Dictionary> GetBuyersForProducts(const platform::Variant& i_aProductList);
    std::shared_ptr<platform::Dictionary> GetPartNumbersForProducts(const platform::Variant& i_aProductIDs = platform::Variant::missing());
    // -1 when no product has the part number.
    int32_t GetProductIdFromPartNumSource(const std::string& i_sPartNumber,
                                          const platform::Variant& i_lStockItemFlag = platform::Variant(-1),
                                          const platform::Variant& i_lDisabledFlag = platform::Variant(-1));
    platform::ObjectPtr GetAlternativeProducts(int32_t i_lProductID,
                                               const platform::Variant& i_lStockItemFlag = platform::Variant(-1));
    std::string GetBisItemCode(const std::string& i_lCommodity);
    // Catalog and node lists: "-1" for all, else "(id,id,...)".
    int32_t countProductIDsFromGivenPartNumOnly(const std::string& iPartNum, const std::string& iCatalogString = "-1");
    int32_t CountProductIDsForGivenCatalogNodes(const std::string& iPartNum, const std::string& iCatalogString = "-1",
                                                const std::string& iCatNodeString = "-1");

    // Buyers, favourites, price groups and service items.
    bool InsertMultipleBuyers(const platform::Variant& iFields, const platform::Variant& iValues);
    void CreateFavorite(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType = -1);
    void DeleteFavorite(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType = -1);
    // Adds the favourite unless an equal one is present; a present one is no error.
    void CreateFavoriteEx(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType = -1,
                          int32_t i_lFolderID = 0);
    void DeleteFavoriteEx(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType = -1,
                          int32_t i_lFolderID = -1);
    // The price writer and reader of this object with the price group set for one call.
    platform::Variant InsertUpdatePriceEx(platform::Args& args);
    platform::Variant getCatalogPriceAttributesEx(platform::Args& args);
    double GetPriceFromPriceLinesByGroup(int32_t i_lProductID, const std::string& i_sGroupBy);
    // The ids of the service products as an array, or Null when there are none.
    platform::Variant getAllServiceProducts();
    bool IsServiceProduct(int32_t iProductID);
    // The commodity's buyer, "" when the commodity has none.
    std::string GetDefaultBuyer(const std::string& iCommodityCode);

    // Insert and update from parallel arrays of PRODUCT column names and values, each
    // column passing its own rule. Insert20 answers -1, writing nothing, when a field is
    // refused (an empty description or part number, a long remark, a date of "-1").
    int32_t Insert20(const platform::Variant& iFields, const platform::Variant& iValues);
    int32_t Insert(const std::string& iUnitCode, int32_t iPropGroupID, const std::string& iManID,
                   const std::string& iPartNo, const std::string& iProdDescription, bool iConfigurable,
                   const std::string& iProdRemark, const std::string& iImgFile, const std::string& iURL);
    bool Update20(int32_t iProductID, const platform::Variant& iFields, const platform::Variant& iValues);
    bool Update(int32_t iProductID, const std::string& iUnitCode, int32_t iPropGroupID, const std::string& iManID,
                const std::string& iPartNo, const std::string& iProdDescription, bool iConfigurable,
                const std::string& iProdRemark, const std::string& iImgFile, const std::string& iURL);
    platform::Variant SetUpdateDateToNow(int32_t iProductID);

    // Price tiers. iAction is "insert", "update" or "insertupdate" (any case); the tier is
    // found by product, effective date, quantity limit and the current price group.
    bool InsertPrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo,
                     const platform::Variant& iFields, const platform::Variant& iValues);
    bool UpdatePrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo,
                     const platform::Variant& iFields, const platform::Variant& iValues);
    bool InsertUpdatePrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo,
                           const platform::Variant& iFields, const platform::Variant& iValues, const std::string& iAction);
    // The tier valid on the day with the smallest limit that holds the quantity (-1: any
    // valid tier), its amounts in i_sCurrencyCode; five zeros when there is none.
    std::shared_ptr<platform::Dictionary> getCatalogPriceAttributes(int32_t i_lProductID, platform::Date i_dDate,
                                                                    const std::string& i_sCurrencyCode,
                                                                    double i_fQuantity = -1);
    platform::ObjectPtr getERPPrice();

    // Order rules, default buyers and charge types.
    bool CheckLotSize(int32_t iProductID, double iQuantity);
    double getMultipleOf(int32_t iProductID);
    double getMinOrderQty(int32_t iProductID);
    std::string GetBuyerFromCommodity(const std::string& iCommodity);
    // The product's own buyer, else its commodity's, else its supplier's.
    std::string GetDefaultProductBuyer(int32_t iProductID);
    std::string GetChargeType(const std::string& iCommodityCode);

    // Property values and price lines.
    std::shared_ptr<platform::Dictionary> GetProductProperties(int32_t iProductID);
    std::shared_ptr<platform::Dictionary> GetProductPriceLines(int32_t iProductID);
    void UpdateProductPropertyValue(int32_t iProductID, int32_t iPropertyId, const std::string& iValue);
    void InsertProductPropertyValue(int32_t iProductID, int32_t iPropertyId, const std::string& iValue);
    // The price of the line with the largest limit not above the quantity, among the lines
    // valid today for the current price group or every group.
    double GetPriceFromPriceLines(int32_t i_lProductID, double i_fQuantity);

    // The statement of the paged list once its parts have passed the checks.
    static std::string productListStatement(const std::string& fields, const std::string& condition);

private:
    std::string m_sGroupBy;
    int32_t m_lManufacturerProductID = 0;
    platform::ObjectPtr m_colManufacturerProduct;
};

}  // namespace pellion
