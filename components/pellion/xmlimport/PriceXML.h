// PriceXML: a supplier's price list, given as XML text or as a file of the import folder:
// the checks the administration pages show before an import (which part numbers load
// cleanly, which fields of a price fail) and the time-boxed import into
// CATALOGPRODUCTPRICE, which hands back the part numbers it dealt with and keeps the
// prices it did not import in a rest file for the next run.
//
// Every "ProductPrice" element is one price of the product whose BUYFROMPARTNUMBER its
// attribute "buyfrompartnumber" names; its element children are the price's columns.
// The object keeps one catalog connection for its product look-ups, opened on the first
// and closed with the object, and the currency codes of the common database, loaded by
// GetCheckedPriceList (or by the first operation that needs them). It never votes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/xml/DomDocument.h"

namespace pellion {

class PriceXML : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.PriceXML";
    static constexpr const char* ClassID = "{808F8649-471E-4867-8BF0-50ADED8F9ACC}";
    // A run stops taking part numbers once this much time has passed since its start.
    static constexpr std::chrono::duration<double> TimeBox{180.0};
    // The quantity limit of a price without one.
    static constexpr double NoQuantityLimit = 999999999.0;

    ~PriceXML() override;

    std::string className() const override { return "PriceXML"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Part number -> Collection(part number, description, every price valid), for the
    // part numbers with a catalog product, each at the position of its last price.
    std::shared_ptr<platform::Dictionary> GetCheckedPriceList(const std::string& iStringOrUrl, bool iIsUrl);
    // "PRICE n" -> price record (child name as written -> typed value), in document order.
    std::shared_ptr<platform::Dictionary> readProductPriceFromXML(const std::string& iStringOrUrl, bool iIsUrl,
                                                                  const std::string& iBuyFromPartNr);
    // "PRICE n" -> error record (field name -> the value that failed).
    std::shared_ptr<platform::Dictionary> GetErrorsInPriceValues(const std::string& iStringOrUrl, bool iIsUrl,
                                                                 const std::string& iBuyFromPartNr);
    // "name/\document" (or "name/\location"): imports the prices of the part numbers in
    // order until the time box is used; the array is cut to those dealt with, and the
    // prices left are written to the rest file "remaining_prices_<name>.xml".
    void UpdateInsertPricesFromXML(const std::string& iStringOrUrl, bool iIsUrl, platform::Variant& iBuyFromPartNrs);

    // The checks of one price record; reading an absent one of the six compared names
    // adds it empty, as the import relies on.
    std::shared_ptr<platform::Dictionary> getTypeAndRangeErrors(platform::Dictionary& price);
    std::shared_ptr<platform::Dictionary> GetPriceRuleErrors(platform::Dictionary& price);
    std::shared_ptr<platform::Dictionary> getErrorFields(platform::Dictionary& price);
    bool isPriceValid(platform::Dictionary& price);

private:
    using ElementList = std::vector<platform::xml::DomNodePtr>;
    struct Product {
        bool found = false;
        platform::Variant id;     // PRODUCTID
        std::string description;  // PRODUCTDESCRIPTION ("" when Null)
    };

    // Loads the document or raises "Unable to load XML" with `source`.
    std::shared_ptr<platform::xml::DomDocument> loadDocument(const std::string& textOrLocation, bool isLocation,
                                                             const char* source);
    ElementList getPriceNodeList(const platform::xml::DomDocument& document);
    // The price elements of one part number, in document order.
    static ElementList pricesOf(const ElementList& elements, const std::string& partNr);
    static std::shared_ptr<platform::Dictionary> priceRecord(const platform::xml::DomNode& element);
    // Opens the object's connection and its product query when not yet open.
    void openProductQuery();
    Product getProductNameOrID(const std::string& partNr);
    // A date field read the US way (month before day), as the date check reads it; Empty
    // (an absent field) and a text that is no such date give the zero date.
    static platform::Date usDate(const platform::Variant& value);
    void loadCurrencies();
    platform::Dictionary& currencies();

    // The run's pieces (PriceXMLImport.cpp).
    class PriceWriter;
    using PriceIndex = std::unordered_map<std::string, ElementList>;
    void updateInsertPriceFromXMLFile2(PriceWriter& writer, PriceIndex& prices, const std::string& partNr);
    bool InsertUpdatePrice(PriceWriter& writer, const platform::Variant& productId, platform::Date effectiveDate,
                           double quantityLimit, const platform::Dictionary& price);

    std::shared_ptr<platform::ado::Connection> m_connection;
    std::shared_ptr<platform::ado::Command> m_productQuery;
    std::shared_ptr<platform::Dictionary> m_currencies;
};

}  // namespace pellion
