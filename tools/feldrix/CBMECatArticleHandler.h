// CBMECatArticleHandler: collects one ARTICLE element at a time into an article record and,
// when the ARTICLE ends, writes it as a product of the catalog. The record is reused for
// every ARTICLE of the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/feldrix/CBMECatArticleParts.h"
#include "tools/feldrix/CBMECatArticleReferences.h"
#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

// The condition (" AND (...) ") that a PRODUCT row belongs to the catalog: linked to one of
// its nodes, or without any link and written for its supplier catalog id.
std::string CatalogProductCondition(int32_t catalogId, const std::string& supplierCatalogId);

// The article numbers written (or refused) in this file, by ArticleKey.
extern std::set<std::string> g_articlesInFile;
// An article number as the database compares it.
std::string ArticleKey(const std::string& supplierAid);

class CBMECatArticleHandler : public CBMECatElementHandler {
public:
    // The widths in the registry's order for articles.
    CBMECatArticleHandler(uint32_t partNumberWidth, uint32_t descriptionWidth, uint32_t groupNameWidth,
                          uint32_t mfrPartNumberWidth, uint32_t propertyNameWidth, uint32_t propertyValueWidth,
                          uint32_t unitCodeWidth, uint32_t currencyWidth, uint32_t manufacturerNameWidth,
                          uint32_t manufacturerIdWidth, uint32_t buyerAidWidth, uint32_t longDescriptionWidth);

    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    void ResetCollected(int = 0) override;

    // The key of the article's product row (supplier, version, linked to this catalog), or -1.
    int32_t GetProductIDfromDB(ConnectionRef catalogConnection);
    int32_t InsertProduct(ConnectionRef catalogConnection, ConnectionRef commonConnection);
    // Applies an update article as the file's transaction type allows: nothing in a new
    // catalog, the whole product in a product update, only the prices in a price update.
    int32_t UpdateProduct(ConnectionRef catalogConnection, ConnectionRef commonConnection);
    // Writes the block's values for the features that are properties of the supplier's
    // group of that name; the group's id, or -1 when the supplier has no such group.
    int32_t WriteArticleFeatures(ConnectionRef catalogConnection, const CBMECatArticleFeatures& features);
    int32_t SetProductPropertyGroup(int32_t propertyGroupId, ConnectionRef catalogConnection);
    // Adds the value to the listed values of an enumeration property that lacks it.
    int32_t AddPropertyEnumValue(int32_t propertyId, const std::string& value, ConnectionRef catalogConnection);
    // Adds the unit; a failure is a protocol line only.
    int32_t InsertUnitCode(const std::string& code, const std::string& description, ConnectionRef catalogConnection);
    // The id of the named manufacturer, found by name or key, added when missing; "" when the add fails.
    int32_t GetManufacturerID(std::string& id, const std::string& name, ConnectionRef catalogConnection);
    int32_t DeleteArticle(ConnectionRef catalogConnection, ConnectionRef commonConnection);
    int32_t DeleteProductPrices(int32_t productId, ConnectionRef catalogConnection);
    int32_t DeleteProductPropertyValues(int32_t productId, ConnectionRef catalogConnection);
    int32_t DeleteAlternativeProducts(int32_t productId, ConnectionRef catalogConnection);
    // messageId: 229 on the first try, 166 on the second.
    int32_t DeleteProductCategoryLinks(int32_t productId, ConnectionRef catalogConnection, int messageId = 229);
    int32_t DeleteProduct(int32_t productId, ConnectionRef catalogConnection);
    // Raises the database's error when the row cannot be disabled.
    void DisableProduct(int32_t productId, ConnectionRef catalogConnection);

    int32_t GetProductID() const { return m_productId; }
    const std::string& GetSupplierAid() const { return m_supplierAid.text; }
    const std::string& GetShortDescription() const { return m_shortDescription.text; }
    double GetMinimumQuantity() const { return m_minQuantity; }
    int32_t GetPriceQuantity() const { return m_priceQuantity; }
    int32_t GetMode() const { return m_mode; }
    const CBMECatArticlePriceDetails& GetPriceDetails() const { return *m_priceDetails; }
    const std::vector<std::unique_ptr<CBMECatArticleFeatures>>& GetFeatureBlocks() const { return m_featureBlocks; }
    const std::vector<std::unique_ptr<CBMECatArticleReference>>& GetReferences() const { return m_references; }
    // The source of the chosen image, "" when there is none.
    std::string GetImageSource() const;

    // Compares "%04d%02d%02d" texts: positive when the first date is later.
    static int CompareDates(const CalendarDate& first, const CalendarDate& second);

private:
    void CollectText(const std::string& element, const std::string& text, const AttributeMap& attributes);
    void CollectDate(const std::string& text);
    // The value of a number element no greater than `limit`, or none: white space gives
    // none, anything but a plain non-negative decimal number is noted as a bad value.
    std::optional<double> Number(const std::string& element, const std::string& text, double limit);
    // What insert and update share before the row: manufacturer part number, manufacturer,
    // order unit and commodity code.
    void PrepareProductRow(ConnectionRef catalogConnection);
    // The first feature block's values and the product's property group.
    void WriteFeatures(ConnectionRef catalogConnection);

    int32_t m_productId = 0;
    ElementBuffer m_supplierAid;
    ElementBuffer m_shortDescription;
    ElementBuffer m_mfrPartNumber;
    int32_t m_deliveryTime = 0;
    ElementBuffer m_orderUnit;
    int32_t m_priceQuantity = 0;
    double m_minQuantity = 0;
    double m_quantityInterval = 0;
    ElementBuffer m_manufacturerName;
    std::string m_manufacturerId;
    uint32_t m_manufacturerIdWidth;
    std::string m_userDefinedExtensions;
    std::string m_imageSource;
    bool m_imageFlag = false;
    ElementBuffer m_buyerAid;
    ElementBuffer m_longDescription;
    int32_t m_mode = 0;        // 0 none (or unknown), 1 new, 2 update, 3 delete
    std::string m_unknownMode;  // the mode attribute when it named no known mode
    uint32_t m_groupNameWidth;
    uint32_t m_propertyNameWidth;
    uint32_t m_propertyValueWidth;
    uint32_t m_currencyWidth;
    int32_t m_dateKind = 0;  // 1 valid start date, 2 valid end date
    std::string m_commodityCode;
    std::unique_ptr<CBMECatArticlePriceDetails> m_priceDetails;
    std::vector<std::unique_ptr<CBMECatArticleReference>> m_references;
    CBMECatArticleReference* m_currentReference = nullptr;
    std::unique_ptr<CBMECatArticleReference> m_pendingReference;  // current, not yet appended
    std::vector<std::unique_ptr<CBMECatArticleFeatures>> m_featureBlocks;
    CBMECatArticleFeatures* m_currentFeatures = nullptr;
    std::unique_ptr<CBMECatArticleFeatures> m_pendingFeatures;
    std::map<int32_t, std::pair<int32_t, std::string>> m_imageChoice;
    std::string m_dateText;
    struct BadValue {
        int messageId;
        std::string element;
        std::string text;
    };
    std::vector<BadValue> m_badValues;  // reported when the article is written
};

}  // namespace feldrix
