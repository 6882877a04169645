// The article handler: the article record, how the events of one ARTICLE fill it, the
// look-up of the article's product row and the insert of a new product.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

std::set<std::string> g_articlesInFile;

std::string ArticleKey(const std::string& supplierAid)
{
    // As the database compares part numbers: letters without case, trailing blanks ignored.
    std::string key = supplierAid;
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

namespace {

constexpr size_t kFixedText = 519;      // fixed buffers: 520 with the terminator
constexpr size_t kReferenceText = 254;  // reference texts: 255 with the terminator

// Cut as the column counts, never inside a character.
std::string cut(const std::string& text, size_t max) { return CutToWidth(text, max); }

// Leading blanks, a sign and the digits up to the first other character; none gives 0.
int32_t toInteger(const std::string& text)
{
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A plain decimal number: an optional sign, digits with an optional point and fraction, and
// nothing else (no exponent, no hexadecimal, no inf or nan, no trailing text); none when the
// text is anything else or too large for a double.
std::optional<double> plainDecimal(const std::string& text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // The point whatever the user's locale; a value beyond the double's range is refused.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    auto [end, error] = std::from_chars(first, text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string attribute(const AttributeMap& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

// Appends to a buffer, cutting silently at its capacity (in UTF-16 code units). One pass
// over what still fits: a full buffer drops the rest of the text as it arrives, so a text of
// any length costs no more than reading it.
void appendCut(ElementBuffer& buffer, const std::string& text)
{
    size_t used = TextLength(buffer.text);
    if (used >= buffer.capacity)
        return;
    buffer.text += CutToWidth(text, buffer.capacity - used);
}

bool hasRow(ConnectionRef connection, const std::string& sql)
{
    auto rs = connection->Execute(sql);
    bool found = !(rs->AtEOF() && rs->AtBOF());
    rs->Close();
    return found;
}

}  // namespace

CBMECatArticleHandler::CBMECatArticleHandler(uint32_t partNumberWidth, uint32_t descriptionWidth,
                                             uint32_t groupNameWidth, uint32_t mfrPartNumberWidth,
                                             uint32_t propertyNameWidth, uint32_t propertyValueWidth,
                                             uint32_t unitCodeWidth, uint32_t currencyWidth,
                                             uint32_t manufacturerNameWidth, uint32_t manufacturerIdWidth,
                                             uint32_t buyerAidWidth, uint32_t longDescriptionWidth)
    : m_supplierAid(partNumberWidth),
      m_shortDescription(descriptionWidth),
      m_mfrPartNumber(mfrPartNumberWidth),
      m_orderUnit(unitCodeWidth),
      m_manufacturerName(manufacturerNameWidth),
      m_manufacturerIdWidth(manufacturerIdWidth),
      m_buyerAid(buyerAidWidth),
      m_longDescription(longDescriptionWidth),
      m_groupNameWidth(groupNameWidth),
      m_propertyNameWidth(propertyNameWidth),
      m_propertyValueWidth(propertyValueWidth),
      m_currencyWidth(currencyWidth),
      m_priceDetails(std::make_unique<CBMECatArticlePriceDetails>(currencyWidth))
{
}

int32_t CBMECatArticleHandler::CollectElement(const std::string& element, const std::string& text,
                                              AttributeMap attributes)
{
    const std::string_view e = element;
    if (e == "ARTICLE") {
        // The mode is read from the ARTICLE's own start tag only, so no article inherits
        // the mode of the one before it.
        if (text == "BMECATSTARTTAG") {
            auto it = attributes.find("mode");
            m_unknownMode.clear();
            if (it == attributes.end() || EqualsNoCase(it->second, "new"))
                m_mode = 1;  // BMEcat's default
            else if (EqualsNoCase(it->second, "update"))
                m_mode = 2;
            else if (EqualsNoCase(it->second, "delete"))
                m_mode = 3;
            else {
                m_mode = 0;
                m_unknownMode = cut(it->second, kFixedText);
            }
        }
    } else if (e == "ARTICLE_FEATURES") {
        if (text == "BMECatEndArticleFeaures") {
            if (m_pendingFeatures)
                m_featureBlocks.push_back(std::move(m_pendingFeatures));
            return S_OK;
        }
        if (text == "BMECATSTARTTAG") {
            m_pendingFeatures =
                std::make_unique<CBMECatArticleFeatures>(m_groupNameWidth, m_propertyNameWidth, m_propertyValueWidth);
            m_currentFeatures = m_pendingFeatures.get();
        }
    } else if (e == "FEATURE" && text == "BMECatEndFeatures") {
        if (m_currentFeatures) {
            m_currentFeatures->features.emplace(m_currentFeatures->featureName.text,
                                                m_currentFeatures->featureValue.text);
            m_currentFeatures->featureName.text.clear();
            m_currentFeatures->featureValue.text.clear();
        }
        return S_OK;
    }

    if (e == "ARTICLE_PRICE") {
        if (text == "BMECATSTARTTAG") {
            m_priceDetails->current = std::make_unique<CBMECatArticlePrice>(m_currencyWidth);
        } else if (text == "bmeEndArticlePrice") {
            if (m_priceDetails->current)
                m_priceDetails->entries.push_back(std::move(m_priceDetails->current));
        }
        if (m_priceDetails->current) {
            std::string type = attribute(attributes, "price_type");
            if (type == "net_list")
                m_priceDetails->current->priceType = 1;
            else if (type == "gros_list")
                m_priceDetails->current->priceType = 2;
            else if (type == "net_customer")
                m_priceDetails->current->priceType = 3;
            else if (type == "nrp")
                m_priceDetails->current->priceType = 4;
        }
    }

    if (e == "ARTICLE_REFERENCE") {
        if (text == "bmeEndArticleReference") {
            if (m_pendingReference)
                m_references.push_back(std::move(m_pendingReference));
        } else if (text == "BMECATSTARTTAG") {
            m_pendingReference.reset();
            m_currentReference = nullptr;
            if (attribute(attributes, "type") != "similar")
                return S_OK;
            m_pendingReference = std::make_unique<CBMECatArticleReference>();
            m_currentReference = m_pendingReference.get();
        }
    }

    CollectText(element, text, attributes);

    if (e == "MIME_SOURCE" && m_imageFlag)
        m_imageSource = cut(text, kFixedText);

    if (e == "MIME_PURPOSE") {
        if (!m_imageFlag)
            return S_OK;
        static const char* const purposes[] = {"logo", "normal", "thumbnail", "detail", "data_sheet", "others"};
        int32_t rank = 0;
        for (int32_t i = 0; i < 6; ++i)
            if (EqualsNoCase(text, purposes[i]))
                rank = i + 1;
        if (m_imageChoice.empty() || m_imageChoice.begin()->first >= rank) {
            m_imageChoice.clear();
            m_imageChoice.emplace(rank, std::make_pair(rank, m_imageSource));
        }
        m_imageFlag = false;
    }
    return S_OK;
}

void CBMECatArticleHandler::CollectText(const std::string& element, const std::string& text,
                                        const AttributeMap& attributes)
{
    // Compared as views: most names differ in length, which settles it at once.
    const std::string_view e = element;
    auto* price = m_priceDetails->current.get();
    if (e == "SUPPLIER_AID")
        AppendElementText(m_supplierAid, text, element);
    else if (e == "DESCRIPTION_SHORT")
        AppendElementText(m_shortDescription, text, element);
    else if (e == "DESCRIPTION_LONG") {
        if (!text.empty())
            appendCut(m_longDescription, text);
    } else if (e == "MANUFACTURER_AID")
        AppendElementText(m_mfrPartNumber, text, element);
    else if (e == "ERP_GROUP_BUYER")
        m_commodityCode = cut(text, kFixedText);
    else if (e == "DELIVERY_TIME")
        m_deliveryTime = toInteger(text);
    else if (e == "REFERENCE_FEATURE_GROUP_NAME") {
        if (m_currentFeatures)
            m_currentFeatures->groupName = cut(text, m_currentFeatures->groupWidth);
    } else if (e == "FNAME") {
        if (m_currentFeatures)
            AppendElementText(m_currentFeatures->featureName, text, "FNAME");
    } else if (e == "FVALUE") {
        if (m_currentFeatures)
            AppendElementText(m_currentFeatures->featureValue, text, "FVALUE");
    } else if (e == "ORDER_UNIT")
        AppendElementText(m_orderUnit, text, element);
    else if (e == "PRICE_QUANTITY") {
        if (auto v = Number(element, text, INT32_MAX)) {
            if (*v == std::trunc(*v))
                m_priceQuantity = static_cast<int32_t>(*v);
            else
                m_badValues.push_back({1024, element, text});
        }
    } else if (e == "QUANTITY_MIN") {
        if (auto v = Number(element, text, DBL_MAX))
            m_minQuantity = *v;
    } else if (e == "QUANTITY_INTERVAL") {
        if (auto v = Number(element, text, DBL_MAX))
            m_quantityInterval = *v;
    }
    else if (e == "DATETIME") {
        std::string type = attribute(attributes, "type");
        m_dateKind = type == "valid_start_date" ? 1 : type == "valid_end_date" ? 2 : 0;
    } else if (e == "DATE")
        CollectDate(text);
    else if (e == "PRICE_AMOUNT") {
        if (price)
            if (auto v = Number(element, text, DBL_MAX))
                price->amount = *v;
    } else if (e == "PRICE_CURRENCY") {
        if (price)
            appendCut(price->currency, text);
    } else if (e == "TAX") {
        if (price)
            if (auto v = Number(element, text, FLT_MAX))
                price->tax = static_cast<float>(*v);
    } else if (e == "PRICE_FACTOR") {
        if (price)
            if (auto v = Number(element, text, FLT_MAX))
                price->priceFactor = static_cast<float>(*v);
    } else if (e == "LOWER_BOUND") {
        if (price)
            if (auto v = Number(element, text, DBL_MAX))
                price->lowerBound = *v;
    } else if (e == "TERRITORY") {
        if (price)
            price->territories.push_back(text);
    } else if (e == "ART_ID_TO") {
        if (m_currentReference)
            m_currentReference->targetArticleId = cut(text, kReferenceText);
    } else if (e == "CATALOG_ID") {
        if (m_currentReference)
            m_currentReference->catalogId = cut(text, kReferenceText);
    } else if (e == "CATALOG_VERSION") {
        if (m_currentReference)
            m_currentReference->catalogVersion = cut(text, kReferenceText);
    } else if (e == "MANUFACTURER_NAME")
        AppendElementText(m_manufacturerName, text, element);
    else if (e == "USER_DEFINED_EXTENSIONS")
        m_userDefinedExtensions += text;
    else if (e == "BUYER_AID")
        AppendElementText(m_buyerAid, text, element);
    else if (e == "MIME_TYPE")
        m_imageFlag = EqualsNoCase(text, "image/jpeg") || EqualsNoCase(text, "image/gif") ||
                      EqualsNoCase(text, "image/jpg");
}

std::optional<double> CBMECatArticleHandler::Number(const std::string& element, const std::string& text, double limit)
{
    if (text.empty())
        return std::nullopt;  // white space only: no value given
    auto value = plainDecimal(text);
    if (!value || *value > limit) {
        m_badValues.push_back({1024, element, text});
        return std::nullopt;
    }
    // Prices, taxes, factors and quantities below zero mean nothing a buyer could order at.
    if (*value < 0) {
        m_badValues.push_back({1025, element, text});
        return std::nullopt;
    }
    return value;
}

void CBMECatArticleHandler::CollectDate(const std::string& text)
{
    if ((m_dateKind != 1 && m_dateKind != 2) || text.empty())
        return;
    m_dateText = cut(text, kFixedText);
    std::vector<std::string> parts;
    std::string part;
    // The whole text is read, not only its start: anything but three numbers between
    // separators is no date.
    bool digitsOnly = true;
    for (char c : text) {
        if (c == '-' || c == '/' || c == '.') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            digitsOnly = digitsOnly && c >= '0' && c <= '9';
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    auto at = [&](size_t i) { return i < parts.size() ? static_cast<int16_t>(toInteger(parts[i])) : int16_t(0); };
    CalendarDate& date = m_dateKind == 1 ? m_priceDetails->validStart : m_priceDetails->validEnd;
    date = CalendarDate{at(0), at(1), at(2)};
    // Year 0 would read as no date at all, and the price would start today unnoticed.
    bool yearOk = !parts.empty() && parts[0].size() >= 4 && toInteger(parts[0]) >= 1000 && toInteger(parts[0]) <= 9999;
    if (!digitsOnly || parts.size() != 3 || !yearOk || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
        g_uploadLog.LogId(logError, m_dateKind == 1 ? 1018 : 1019, m_shortDescription.text.c_str());
        g_bUploadError = true;
        date.reported = true;
    }
}

void CBMECatArticleHandler::ResetCollected(int)
{
    m_mode = 0;
    m_unknownMode.clear();
    m_productId = 0;
    m_supplierAid.text.clear();
    m_shortDescription.text.clear();
    m_longDescription.text.clear();
    m_mfrPartNumber.text.clear();
    m_deliveryTime = 0;
    m_orderUnit.text.clear();
    m_priceQuantity = 0;
    m_minQuantity = 0;
    m_quantityInterval = 0;
    m_manufacturerName.text.clear();
    m_manufacturerId.clear();
    m_commodityCode.clear();
    m_dateKind = 0;
    m_featureBlocks.clear();
    m_pendingFeatures.reset();
    m_currentFeatures = nullptr;
    m_references.clear();
    m_pendingReference.reset();
    m_currentReference = nullptr;
    m_imageChoice.clear();
    m_imageFlag = false;
    m_imageSource.clear();
    m_buyerAid.text.clear();
    m_userDefinedExtensions.clear();
    m_priceDetails->Reset();
    m_badValues.clear();
}

std::string CBMECatArticleHandler::GetImageSource() const
{
    return m_imageChoice.empty() ? std::string() : m_imageChoice.begin()->second.second;
}

int CBMECatArticleHandler::CompareDates(const CalendarDate& first, const CalendarDate& second)
{
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%04d%02d%02d", first.year, first.month, first.day);
    std::snprintf(b, sizeof b, "%04d%02d%02d", second.year, second.month, second.day);
    return std::strcmp(a, b);
}

std::string CatalogProductCondition(int32_t catalogId, const std::string& supplierCatalogId)
{
    // A product of the catalog is linked to one of its nodes; one that has no link at all
    // (a catalog loaded without group maps) belongs to the catalog whose id the insert wrote.
    return " AND (EXISTS (SELECT CATALOGNODE.CATALOGID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE "
           "CATALOGNODE.CATALOGID =" +
           IdText(catalogId) +
           " AND PRODUCTSBYCATEGORY.CATEGORYID  = CATALOGNODE.CATEGORYID "
           "AND PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID) "
           "OR (PRODUCT.SUPPLIERCATALOGID = '" +
           EscapeSqlQuotes(supplierCatalogId) +
           "' AND NOT EXISTS (SELECT PRODUCTSBYCATEGORY.PRODUCTID FROM PRODUCTSBYCATEGORY "
           "WHERE PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID))) ";
}

int32_t CBMECatArticleHandler::GetProductIDfromDB(ConnectionRef catalog)
{
    const auto& h = HeaderBefore("articles");
    // By the supplier's article id, which every later file of the supplier names: a product
    // update writes the buyer's id into PARTNUMBER, never into BUYFROMPARTNUMBER.
    std::string sql = "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = '" +
                      EscapeSqlQuotes(m_supplierAid.text) + "' " + "AND BUSINESSPARTNERID=" +
                      IdText(h.GetSupplierId()) + " AND VERSION = '" + EscapeSqlQuotes(h.GetCatalogVersion()) + "' " +
                      CatalogProductCondition(h.GetCatalogId(), h.GetSupplierCatalogId()) + " ORDER BY PRODUCTID";
    m_productId = QueryScalarId(sql, catalog);
    return m_productId;
}

int32_t CBMECatArticleHandler::WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection)
{
    if (!m_badValues.empty()) {
        // The article is not written with a value it does not mean; the upload rolls back.
        for (const auto& bad : m_badValues)
            g_uploadLog.LogId(logError, bad.messageId, m_supplierAid.text.c_str(), cut(bad.text, 60).c_str(),
                              bad.element.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    int32_t mode = m_mode;
    // A price update carries no modes (the standard gives them to product updates only):
    // each of its articles updates the prices of a product the catalog holds, and none
    // ever adds a product.
    if (g_nTransactionType == 3 && mode == 1)
        mode = 2;
    // A product without the supplier's article number could never be found again: no
    // update, delete or group map names it. The upload rolls back.
    if (mode == 1 && m_supplierAid.text.empty()) {
        g_uploadLog.LogId(logError, 1045, g_documentProcessor.ArticleLine(), m_shortDescription.text.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    // A new catalog skips updates and deletes with a warning: they write nothing to repeat.
    bool writes = mode == 1 || ((mode == 2 || mode == 3) && g_nTransactionType != 1);
    if (writes) {
        // A second ARTICLE with the same number would make a second product (or write over
        // the first one's update): only the first one counts.
        if (!g_articlesInFile.insert(ArticleKey(m_supplierAid.text)).second) {
            g_uploadLog.LogId(logError, 1026, m_supplierAid.text.c_str());
            return S_OK;
        }
    }
    if (mode == 1)
        InsertProduct(catalogConnection, commonConnection);
    else if (mode == 2)
        UpdateProduct(catalogConnection, commonConnection);
    else if (mode == 3)
        DeleteArticle(catalogConnection, commonConnection);
    else
        g_uploadLog.LogId(logWarning, 1022, m_supplierAid.text.c_str(), m_unknownMode.c_str());
    return S_OK;
}

int32_t CBMECatArticleHandler::InsertProduct(ConnectionRef catalog, ConnectionRef)
{
    const auto& h = HeaderBefore("articles");
    if (g_nTransactionType == 2 && GetProductIDfromDB(catalog) > 0) {
        g_uploadLog.LogId(logError, 144, m_supplierAid.text.c_str(), static_cast<long>(h.GetCatalogId()),
                          h.GetSupplierName().c_str());
        return E_FAIL;
    }
    PrepareProductRow(catalog);

    auto rs = Recordset::create();
    rs->setActiveConnection(catalog);
    rs->Open(Variant("SELECT * FROM PRODUCT WITH(TABLOCKX, HOLDLOCK) WHERE 0=1"), Variant::missing(),
             platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
    rs->AddNew();
    auto set = [&](const char* column, const Variant& value) {
        rs->GetFields()->Item(std::string_view(column))->setValue(value);
    };
    set("BUYFROMPARTNUMBER", Variant(m_supplierAid.text));
    set("PARTNUMBER", Variant(m_supplierAid.text));
    set("PRODUCTDESCRIPTION", Variant(m_shortDescription.text));
    set("PRODUCTREMARK", Variant(m_longDescription.text));
    set("UNITCODE", Variant(m_orderUnit.text));
    set("BUSINESSPARTNERID", Variant(h.GetSupplierId()));
    set("MFRPARTNUMBER", Variant(m_mfrPartNumber.text));
    if (!m_manufacturerId.empty())
        set("MANUFACTURERID", Variant(m_manufacturerId));
    set("MINORDERQTY", Variant(m_minQuantity));
    set("MULTIPLEOF", Variant(m_quantityInterval));
    // A date value rather than locale text: the stored day is the same on every database.
    set("DATEUPDATED", Variant(platform::Today()));
    set("DELIVERYLEADTIME", Variant(m_deliveryTime));
    set("PRICEQUANTITY", Variant(m_priceQuantity));
    set("VERSION", Variant(h.GetCatalogVersion()));
    set("SUPPLIERCATALOGID", Variant(h.GetSupplierCatalogId()));
    if (!m_commodityCode.empty())
        set("COMMODITYCODE", Variant(m_commodityCode));
    if (!m_userDefinedExtensions.empty())
        set("USERDEFINEDEXTENSION", Variant(m_userDefinedExtensions));
    if (!m_imageChoice.empty())
        set("IMAGEFILENAME", Variant(GetImageSource()));
    try {
        rs->Update();
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 145, m_supplierAid.text.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    m_productId = platform::CLng(rs->GetFields()->Item(std::string_view("PRODUCTID"))->Value());
    rs->Close();
    m_priceDetails->InsertPrice(*this, catalog);
    WriteFeatures(catalog);
    for (const auto& reference : m_references)
        WriteReference(*reference, m_productId, catalog, true);
    return S_OK;
}

void CBMECatArticleHandler::PrepareProductRow(ConnectionRef catalog)
{
    if (m_mfrPartNumber.text.empty())
        m_mfrPartNumber.text = cut(m_supplierAid.text, m_mfrPartNumber.capacity);
    if (!m_manufacturerName.text.empty())
        GetManufacturerID(m_manufacturerId, m_manufacturerName.text, catalog);

    if (g_runCache.units.count(m_orderUnit.text) == 0) {
        if (hasRow(catalog, "SELECT UNITCODE FROM UNIT WHERE UNITCODE='" + EscapeSqlQuotes(m_orderUnit.text) + "'"))
            g_runCache.units.insert(m_orderUnit.text);
        else
            InsertUnitCode(m_orderUnit.text, m_orderUnit.text, catalog);
    }

    if (!m_commodityCode.empty() &&
        !hasRow(catalog, "SELECT COMMODITYCODE FROM COMMODITY WHERE COMMODITYCODE='" +
                             EscapeSqlQuotes(m_commodityCode) + "'")) {
        g_uploadLog.LogId(logError, 1020, m_commodityCode.c_str(), m_supplierAid.text.c_str());
        g_bUploadError = true;
        m_commodityCode.clear();
    }
}

void CBMECatArticleHandler::WriteFeatures(ConnectionRef catalog)
{
    // Only the first ARTICLE_FEATURES block of an article is written.
    if (m_featureBlocks.empty())
        return;
    int32_t groupId = WriteArticleFeatures(catalog, *m_featureBlocks.front());
    if (groupId != -1)
        SetProductPropertyGroup(groupId, catalog);
}


}  // namespace feldrix
