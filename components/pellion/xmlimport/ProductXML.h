// ProductXML: a supplier's product document (XML) read, checked against the catalog and
// the common data, and written into the catalog with its property values and buyers.
//
// Every element named "Product" is one product, named by its attribute
// "buyfrompartnumber"; its element children are the product's fields. Documents come as
// text or as a local file inside the import folder (ImportFiles.h); each reader loads its
// document anew. The class has no transaction attribute and never votes.
//
// The object keeps the multiple-buyer separator, the classification switch, its
// collaborators (Corvane's User and BusinessPartner, Pellion's Unit) and one shared
// catalog connection for its lifetime. A product's own MULTIPLEBUYERSEPARATOR field holds
// for that product only: the next product starts again from the separator that the caller
// set (or the default), so one product's separator never splits another's buyers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/DomNodeList.h"

namespace pellion {

class ProductXML : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.ProductXML";
    static constexpr const char* ClassID = "{40F36DB3-5285-4433-BAFC-F554D03843DF}";

    ProductXML();
    ~ProductXML() override;

    std::string className() const override { return "ProductXML"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The part numbers of the "Product" elements that have children, in document order.
    std::shared_ptr<platform::Collection> readBFPartNumbersFromXML(const std::string& iStringOrUrl, bool iIsUrl);
    // The fields of the first product of that part number (upper-case names); empty when
    // the document has none.
    std::shared_ptr<platform::Dictionary> readOneProductFromXML(const std::string& iStringOrUrl, bool iIsUrl,
                                                                const std::string& iBuyFromPartNr);
    // Faulty fields of one product: name -> the value that failed; required fields that
    // are missing or empty under their upper-case names with "".
    std::shared_ptr<platform::Dictionary> getErrorsInProductValues(const std::string& iStringOrUrl, bool iIsUrl,
                                                                   const std::string& iBuyFromPartNr);
    // (part number, description, valid) for each product the catalog holds already, and
    // for every product of the document.
    std::shared_ptr<platform::Collection> GetCheckedProductUpdateList(const std::string& iStringOrUrl, bool iIsUrl);
    std::shared_ptr<platform::Collection> GetCheckedProductInsertList(const std::string& iStringOrUrl, bool iIsUrl);

    // The import runs.
    void insertProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& iBuyFromPartNr,
                              bool iUpdateOnErrors);
    void updateProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& iBuyFromPartNr,
                              bool iUpdateOnErrors);
    void updateProductsFromXML(const std::string& iStringOrUrl, bool iIsUrl, const platform::Variant& iBuyFromPartNrs,
                               bool iUpdateOnErrors);
    // The time-boxed batch: "<run name>/\<document or location>"; leaves in the array the
    // part numbers it dealt with and parks the rest of the document in the rest file.
    void insertProductsFromXML(const std::string& iStringOrUrl, bool iIsUrl, platform::Variant& iBuyFromPartNrs,
                               bool iUpdateOnErrors);

    // The text between the user ids of a buyer list; empty until set.
    std::string MultipleBuyerSeparator() const { return m_separator; }
    void setMultipleBuyerSeparator(const std::string& separator);
    // Replaces the product's PRODUCTBUYER rows by the ids of the list (none when the
    // product has no MULTIPLEBUYER flag), all or nothing.
    bool InsertUpdateMultipleBuyer(const platform::Variant& i_lProductID, const platform::Variant& sUserid);

    static constexpr const char* DefaultSeparator = ";";

private:
    friend class ProductXMLTestAccess;

    enum class NameCase { Upper, AsWritten };

    // Readers.
    platform::xml::DomNodeListPtr getProductNodeList(platform::xml::DomDocumentPtr& document,
                                                     const std::string& iStringOrUrl, bool iIsUrl);
    platform::xml::DomNodeListPtr getProductNodes(const platform::xml::DomNodeList& products,
                                                  const std::string& partNumber);
    platform::xml::DomNodeListPtr getProductNodeList2(const platform::xml::DomDocument& document);
    // The batch's "Product" elements by part number, in document order: built once, so a
    // batch costs the same per product however long its document is.
    using ProductIndex = std::unordered_map<std::string, std::deque<platform::xml::DomNodePtr>>;
    ProductIndex getProductNodes2(const platform::xml::DomDocument& document);
    std::shared_ptr<platform::Dictionary> readOneProductFromXML2(const ProductIndex& index,
                                                                 const std::string& partNumber);
    // Fills a product dictionary from one element's children; starts the product's
    // separator afresh from the caller's.
    void fillProduct(platform::Dictionary& product, const platform::xml::DomNodeList& children, NameCase names,
                     bool padGtin);
    std::shared_ptr<platform::ado::Connection> openConnection();
    // The stored description, Null when no PRODUCT row has that buy-from part number.
    platform::Variant getProductName(const std::string& partNumber);

    // Checks.
    std::shared_ptr<platform::Dictionary> getErrorFields(platform::Dictionary& product);
    bool isProductValid(platform::Dictionary& product);
    bool Exists(const std::string& table, const std::vector<std::string>& keyNames,
                const std::vector<platform::Variant>& keyValues, const std::vector<std::string>& keyTypes);
    std::shared_ptr<platform::Collection> checkedList(const std::string& iStringOrUrl, bool iIsUrl, bool updates);

    // Validated values.
    std::shared_ptr<platform::Dictionary> getValidatedProductValues(platform::Dictionary& product);
    std::shared_ptr<platform::Dictionary> takeProductColumnValues(platform::Dictionary& values);
    static void truncateValue(platform::Dictionary& values, const platform::Variant& name, const std::string& value,
                              int16_t length);

    // Buyers: the current separator, falling back to the default when it is empty.
    const std::string& separatorOrDefault();
    void replaceBuyers(platform::ado::Connection& connection, int32_t productId, const platform::Variant& list);
    // The buyers replaced inside the caller's transaction.
    void writeBuyers(int32_t productId, const platform::Variant& list);
    std::optional<std::string> firstBuyer(const std::string& list);

    // Product rows. Insert20 answers -1 and leaves the reason in m_abandoned when a field
    // makes the product unfit to insert; the entry procedures answer the product's id
    // (-1: none written or found).
    // The PRODUCTID of the part number (-1: none), read under a lock that only one
    // transaction holds at a time, to the end of the caller's transaction.
    int32_t lockedProductId(const std::string& partNumber);
    int32_t insertProductValues(platform::Dictionary& columns, const std::string& partNumber);
    int32_t updateProductValues(platform::Dictionary& columns, const std::string& partNumber);
    int32_t Insert20(const platform::Dictionary& columns);
    bool Update20(int32_t productId, const platform::Dictionary& columns);
    static void nullIfBlank(platform::Variant& value);
    void linkClassification(int32_t productId, const std::string& oldCode, const std::string& newCode,
                            bool newProduct);

    // Property values: each value is inserted or replaced, never written twice.
    void insertProductProperties(platform::Dictionary& properties, int32_t productId);
    void updateProductProperties(platform::Dictionary& properties, int32_t productId);
    void writeProperties(platform::Dictionary& properties, int32_t productId);
    static std::string convertPropertyValue(const platform::Variant& value, int16_t dataType);

    // The upper-cased "UNSPSCIMPLEMENTED" of the site store's "COMMONPARAMETERS".
    const std::string& classificationSwitch();
    platform::ObjectPtr user();
    platform::ObjectPtr businessPartner();
    platform::ObjectPtr unit();

    // Import runs (filled in by the import files).
    bool updateInsertProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& partNumber,
                                    bool updateOnErrors, bool update);
    bool updateInsertProductFromXML2(ProductIndex& index, const std::string& partNumber, bool updateOnErrors,
                                     bool update);
    // Validates and writes one product in a transaction of its own. Answers why the
    // product was not written ("" when it was, or when it had nothing to write);
    // `abandoned` tells a product that a field made unfit to insert.
    std::string importProduct(platform::Dictionary& product, const std::string& partNumber, bool updateOnErrors,
                              bool stored, bool& abandoned);

    // The separator the caller set (or the default once fallen back to); a product's own
    // separator field replaces m_separator until the next product is read.
    std::string m_callerSeparator;
    std::string m_separator;
    bool m_switchRead = false;
    std::string m_switch;
    platform::ObjectPtr m_user;
    platform::ObjectPtr m_businessPartner;
    platform::ObjectPtr m_unit;
    std::shared_ptr<platform::ado::Connection> m_connection;
    std::string m_abandoned;
};

}  // namespace pellion
