// PriceXML: loading price lists, reading their prices, the field checks and the checked
// price list that the pages show before an import.
#include "components/pellion/xmlimport/PriceXML.h"

#include <algorithm>
#include <unordered_map>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/product/Util.h"
#include "components/pellion/xmlimport/ColumnRanges.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/ParseError.h"

namespace pellion {

using namespace platform;
using platform::xml::DomDocument;
using platform::xml::DomNode;
using platform::xml::NodeType;

namespace {

std::optional<double> toNumber(const Variant& value)
{
    try {
        return CDbl(value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool isPercentage(const Variant& value)
{
    auto number = toNumber(value);
    return number && *number >= 0.0 && *number <= 100.0;
}

// Text of a field value; Null reads as "".
std::string textOf(const Variant& value) { return value.isNull() ? std::string() : CStr(value); }

std::string priceKey(size_t position) { return "PRICE " + std::to_string(position); }

}  // namespace

Date PriceXML::usDate(const Variant& value)
{
    if (value.isEmpty())
        return Date{};
    if (value.type() == vbDate)
        return value.asDate();
    Variant date = GetDataFunctions()->call("ConvertDateString", textOf(value), int32_t(1033));
    return date.isNull() ? Date{} : date.asDate();
}

PriceXML::~PriceXML()
{
    if (m_connection) {
        try {
            m_connection->Close();
        } catch (...) {
        }
    }
}

// ---- documents and prices --------------------------------------------------------------

std::shared_ptr<DomDocument> PriceXML::loadDocument(const std::string& textOrLocation, bool isLocation,
                                                    const char* source)
{
    auto document = DomDocument::create();
    document->async = false;
    document->setProperty("ServerHTTPRequest", Variant(true));
    if (!xmlimport::LoadImportDocument(*document, textOrLocation, isLocation)) {
        const std::string reason = document->parseError()->reason;
        try {
            throw Error(perr::eUnableToLoadXML, source, "Unable to load XML");
        } catch (...) {
            // The parser's reason goes to the log with the error; the page sees the number.
            support::Err_Raise(source, reason.empty() ? support::Info() : support::Info(Variant(reason)));
            throw;
        }
    }
    return document;
}

PriceXML::ElementList PriceXML::getPriceNodeList(const DomDocument& document)
{
    auto list = document.getElementsByTagName("ProductPrice");
    return ElementList(list->begin(), list->end());
}

PriceXML::ElementList PriceXML::pricesOf(const ElementList& elements, const std::string& partNr)
{
    ElementList prices;
    for (const auto& element : elements)
        if (element->getAttribute("buyfrompartnumber") == partNr)
            prices.push_back(element);
    return prices;
}

std::shared_ptr<Dictionary> PriceXML::priceRecord(const DomNode& element)
{
    auto price = Dictionary::create();
    auto children = element.childNodes();
    for (const auto& child : *children)
        if (child->nodeType() == NodeType::Element)
            price->Add(Variant(child->nodeName()), child->nodeTypedValue());
    return price;
}

std::shared_ptr<Dictionary> PriceXML::readProductPriceFromXML(const std::string& iStringOrUrl, bool iIsUrl,
                                                              const std::string& iBuyFromPartNr)
{
    try {
        auto document = loadDocument(iStringOrUrl, iIsUrl, "Pellion.PriceXML.getPriceNodeList");
        auto prices = Dictionary::create();
        size_t position = 0;
        for (const auto& element : pricesOf(getPriceNodeList(*document), iBuyFromPartNr))
            prices->Add(Variant(priceKey(++position)), Variant(priceRecord(*element)));
        return prices;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.readProductPriceFromXML");
        throw;
    }
}

// ---- the catalog and the common data ------------------------------------------------

void PriceXML::openProductQuery()
{
    if (m_connection)
        return;
    m_connection = OpenCatalogConnection(CatalogConnectionString(), true);
    m_productQuery = ado::Command::create();
    m_productQuery->setActiveConnection(m_connection);
    m_productQuery->setCommandText("SELECT PRODUCTID, PRODUCTDESCRIPTION FROM PRODUCT WHERE BUYFROMPARTNUMBER=?");
    m_productQuery->setCommandType(ado::adCmdText);
    m_productQuery->GetParameters()->Append(
        m_productQuery->CreateParameter("BUYFROMPARTNUMBER", ado::adVarWChar, ado::adParamInput, 4000));
}

PriceXML::Product PriceXML::getProductNameOrID(const std::string& partNr)
{
    try {
        openProductQuery();
        m_productQuery->GetParameters()->Item(Variant(int32_t(0)))->setValue(Variant(partNr));
        auto rs = m_productQuery->Execute();
        Product product;
        if (!rs->AtEOF()) {
            product.found = true;
            product.id = rs->GetFields()->Item(std::string_view("PRODUCTID"))->Value();
            product.description = textOf(rs->GetFields()->Item(std::string_view("PRODUCTDESCRIPTION"))->Value());
        }
        rs->Close();
        return product;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.getProductNameOrID");
        throw;
    }
}

void PriceXML::loadCurrencies()
{
    auto currency = support::Gen_GetComponent("Corvane.Currency");
    Variant codes = currency->call("GetCurrenciesInDictionary");
    m_currencies = codes.as<Dictionary>();
    if (!m_currencies)
        m_currencies = Dictionary::create();
}

Dictionary& PriceXML::currencies()
{
    // A page may ask for errors or import without checking the list first; the codes are
    // then read now rather than every currency failing.
    if (!m_currencies)
        loadCurrencies();
    return *m_currencies;
}

// ---- checks ---------------------------------------------------------------------------

std::shared_ptr<Dictionary> PriceXML::getTypeAndRangeErrors(Dictionary& price)
{
    try {
        auto errors = Dictionary::create();
        auto fail = [&](const Variant& name, const Variant& value) {
            if (!errors->Exists(name))
                errors->Add(name, value);
        };
        bool numbersComparable = true;
        bool datesComparable = true;
        const auto fields = price.entries();  // the comparisons below add to the record
        for (const auto& [name, value] : fields) {
            const std::string column = UCase(CStr(name));
            // A value its column cannot hold (MONEY, DATETIME) fails here, so the price
            // stays in the rest file instead of stopping the import at the write.
            if (column == "DISCOUNTAMOUNT" || column == "PRICE" || column == "QUANTITYTO") {
                if (!toNumber(value) || (column == "DISCOUNTAMOUNT" && !xmlimport::fitsMoney(value))) {
                    fail(name, value);
                    numbersComparable = false;
                }
            } else if (column == "FREIGHTCOST") {
                if (!toNumber(value) || !xmlimport::fitsMoney(value))
                    fail(name, value);
            } else if (column == "DISCOUNTPERC" || column == "PRICETAXPERCENTAGE") {
                if (!isPercentage(value))
                    fail(name, value);
            } else if (column == "PRICEEFFECTIVEDATE" || column == "PRICEEXPIRYDATE") {
                if (!IsValidUSDate(textOf(value)) || !xmlimport::fitsDateTime(textOf(value))) {
                    fail(name, value);
                    datesComparable = false;
                }
            } else if (column == "PRODUCTID" || column == "PRICEID") {
                // The row's identity comes from the part number, never from the document.
                fail(name, value);
            }
        }
        if (datesComparable) {
            Variant effective = price.Item(Variant("PriceEffectiveDate"));
            Variant expiry = price.Item(Variant("PriceExpiryDate"));
            if (!(usDate(expiry).serial > usDate(effective).serial)) {
                fail(Variant("PriceEffectiveDate"), effective);
                fail(Variant("PriceExpiryDate"), expiry);
            }
        }
        if (numbersComparable) {
            Variant discount = price.Item(Variant("DiscountAmount"));
            Variant amount = price.Item(Variant("Price"));
            if (!(toNumber(amount).value_or(0.0) > toNumber(discount).value_or(0.0))) {
                fail(Variant("DiscountAmount"), discount);
                fail(Variant("Price"), amount);
            }
        }
        return errors;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.getTypeAndRangeErrors");
        throw;
    }
}

std::shared_ptr<Dictionary> PriceXML::GetPriceRuleErrors(Dictionary& price)
{
    try {
        auto errors = Dictionary::create();
        Variant code(textOf(price.Item(Variant("CurrencyCode"))));
        if (!currencies().Exists(code))
            errors->Add(Variant("CurrencyCode"), code);
        return errors;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.GetPriceRuleErrors");
        throw;
    }
}

std::shared_ptr<Dictionary> PriceXML::getErrorFields(Dictionary& price)
{
    try {
        auto errors = GetPriceRuleErrors(price);
        auto typeErrors = getTypeAndRangeErrors(price);
        for (const auto& [name, value] : typeErrors->entries())
            if (!errors->Exists(name))
                errors->Add(name, value);
        return errors;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.getErrorFields");
        throw;
    }
}

bool PriceXML::isPriceValid(Dictionary& price)
{
    if (getTypeAndRangeErrors(price)->Count() > 0)
        return false;
    return GetPriceRuleErrors(price)->Count() == 0;
}

std::shared_ptr<Dictionary> PriceXML::GetErrorsInPriceValues(const std::string& iStringOrUrl, bool iIsUrl,
                                                             const std::string& iBuyFromPartNr)
{
    try {
        auto document = loadDocument(iStringOrUrl, iIsUrl, "Pellion.PriceXML.getPriceNodeList");
        auto result = Dictionary::create();
        size_t position = 0;
        for (const auto& element : pricesOf(getPriceNodeList(*document), iBuyFromPartNr)) {
            auto price = priceRecord(*element);
            result->Add(Variant(priceKey(++position)), Variant(getErrorFields(*price)));
        }
        return result;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.GetErrorsInPriceValues");
        throw;
    }
}

std::shared_ptr<Dictionary> PriceXML::GetCheckedPriceList(const std::string& iStringOrUrl, bool iIsUrl)
{
    try {
        auto document = loadDocument(iStringOrUrl, iIsUrl, "Pellion.PriceXML.getPriceNodeList");
        const ElementList elements = getPriceNodeList(*document);
        if (elements.empty())
            return Dictionary::create();
        loadCurrencies();

        // One entry per part number with a product, ANDing the flags of its prices, placed
        // where its last listed price stands.
        struct Entry {
            std::string partNr;
            std::string description;
            bool valid = true;
            size_t last = 0;
        };
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> entryOf;
        std::unordered_map<std::string, Product> products;  // one look-up per part number
        size_t slot = 0;
        for (const auto& element : elements) {
            if (!element->hasChildNodes())
                continue;
            // An element without a part number belongs to no product.
            auto partNr = element->getAttribute("buyfrompartnumber");
            if (!partNr)
                continue;
            auto known = products.find(*partNr);
            if (known == products.end())
                known = products.emplace(*partNr, getProductNameOrID(*partNr)).first;
            if (known->second.description.empty())
                continue;
            bool valid = isPriceValid(*priceRecord(*element));
            auto [it, added] = entryOf.emplace(*partNr, entries.size());
            if (added)
                entries.push_back(Entry{*partNr, known->second.description, valid, slot});
            else {
                entries[it->second].valid = entries[it->second].valid && valid;
                entries[it->second].last = slot;
            }
            ++slot;
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.last < b.last; });
        auto result = Dictionary::create();
        for (const auto& entry : entries) {
            auto item = Collection::create();
            item->Add(Variant(entry.partNr));
            item->Add(Variant(entry.description));
            item->Add(Variant(entry.valid));
            result->Add(Variant(entry.partNr), Variant(ObjectPtr(item)));
        }
        return result;
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.GetCheckedPriceList");
        throw;
    }
}

}  // namespace pellion
