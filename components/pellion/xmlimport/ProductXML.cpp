// ProductXML: the object's state, the document readers, the catalog connection and the
// look-up of a stored product.
#include "components/pellion/xmlimport/ProductXML.h"

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomNode.h"

namespace pellion {

using platform::Variant;
using namespace platform::xml;

namespace {

constexpr const char* PartNumberAttribute = "buyfrompartnumber";

// Left-padded with zeros to 14 characters; longer values stay as they are.
Variant paddedGtin(const Variant& value)
{
    // Example: "12345678" is 8 characters, so six zeros go in front to give "00000012345678". A
    // value of 14 or more characters comes back as the original Variant, not as its text.
    std::string text = platform::CStr(value);
    int32_t length = platform::Len(text);
    return length < 14 ? Variant(std::string(static_cast<size_t>(14 - length), '0') + text) : value;
}

}  // namespace

ProductXML::ProductXML() = default;

// Any exception from closing the shared catalog connection is swallowed, because an exception
// leaving a destructor would end the program.
ProductXML::~ProductXML()
{
    try {
        support::Sql_CloseConnection(m_connection);
    } catch (...) {
    }
}

// Both fields are set: fillProduct restores m_separator from m_callerSeparator at the start of
// each product, so the caller's value outlives any product's own separator field.
void ProductXML::setMultipleBuyerSeparator(const std::string& separator)
{
    m_callerSeparator = separator;
    m_separator = separator;
}

const std::string& ProductXML::separatorOrDefault()
{
    // The default is used only when the current separator is empty. The caller's separator is also
    // seeded with it when empty, so products read later by fillProduct start from ";" as well.
    if (m_separator.empty()) {
        m_separator = DefaultSeparator;
        if (m_callerSeparator.empty())
            m_callerSeparator = DefaultSeparator;
    }
    return m_separator;
}

const std::string& ProductXML::classificationSwitch()
{
    // The setting is read once. An empty result is asked for again on the next call, because the
    // test also retries while m_switch is empty.
    if (!m_switchRead || m_switch.empty()) {
        auto configuration = platform::CreateObject("Traxis.Configuration");
        // The site store is loaded before GetValue is asked for the value.
        configuration->call("LoadSiteStore", false);
        // The value is upper-cased, so the "YES" test in getErrorFields matches however the stored
        // value is written.
        m_switch = platform::UCase(
            platform::CStr(configuration->call("GetValue", std::string("COMMONPARAMETERS"), std::string("UNSPSCIMPLEMENTED"))));
        m_switchRead = true;
    }
    return m_switch;
}

platform::ObjectPtr ProductXML::user()
{
    // The component is created on first use and kept for the object's lifetime. businessPartner
    // and unit follow the same pattern.
    if (!m_user)
        m_user = support::Gen_GetComponent("Corvane.User");
    return m_user;
}

platform::ObjectPtr ProductXML::businessPartner()
{
    if (!m_businessPartner)
        m_businessPartner = support::Gen_GetComponent("Corvane.BusinessPartner");
    return m_businessPartner;
}

platform::ObjectPtr ProductXML::unit()
{
    if (!m_unit)
        m_unit = support::Gen_GetComponent("Pellion.Unit");
    return m_unit;
}

// Each call gives a new connection. getProductName keeps its own in m_connection, while the buyer
// methods open and close theirs per call.
std::shared_ptr<platform::ado::Connection> ProductXML::openConnection() { return OpenCatalogConnection(); }

// ---- readers ----------------------------------------------------------------------------

DomNodeListPtr ProductXML::getProductNodeList(DomDocumentPtr& document, const std::string& iStringOrUrl, bool iIsUrl)
{
    constexpr const char* source = "Pellion.ProductXML.getProductNodeList";
    // On any failure the out-parameter is reset, so the caller never keeps a partly loaded
    // document. The error is then reported under this source.
    try {
        document = xmlimport::LoadImportDocumentOrRaise(iStringOrUrl, iIsUrl, perr::eUnableToLoadXML, source);
        return document->getElementsByTagName("Product");
    } catch (...) {
        document.reset();
        support::Err_Raise(source);
        throw;
    }
}

DomNodeListPtr ProductXML::getProductNodes(const DomNodeList& products, const std::string& partNumber)
{
    try {
        // This is a linear scan where the first element with an equal part number wins, so a later
        // duplicate is never read. When nothing matches, nullptr is returned and
        // readOneProductFromXML answers an empty dictionary.
        for (const auto& product : products) {
            auto number = product->getAttribute(PartNumberAttribute);
            if (number && *number == partNumber)
                return product->childNodes();
        }
        return nullptr;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getProductNodes");
        throw;
    }
}

DomNodeListPtr ProductXML::getProductNodeList2(const DomDocument& document)
{
    try {
        auto root = document.documentElement();
        // A document without a root element yields an empty list rather than null, so
        // getProductNodes2 can iterate without a check.
        return root ? root->selectNodes("//Product") : std::make_shared<DomNodeList>(std::vector<DomNodePtr>{});
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getProductNodeList2");
        throw;
    }
}

ProductXML::ProductIndex ProductXML::getProductNodes2(const DomDocument& document)
{
    try {
        ProductIndex index;
        auto products = getProductNodeList2(document);
        // Elements without the part-number attribute are left out. Duplicates are appended in
        // document order, so readOneProductFromXML2 takes the first one, as getProductNodes does.
        // Unlike the public readers, empty elements are kept.
        for (const auto& product : *products)
            if (auto number = product->getAttribute(PartNumberAttribute))
                index[*number].push_back(product);
        return index;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getProductNodes2");
        throw;
    }
}

void ProductXML::fillProduct(platform::Dictionary& product, const DomNodeList& children, NameCase names, bool padGtin)
{
    // Each product starts from the caller's separator; only its own field changes it.
    m_separator = m_callerSeparator;
    for (const auto& child : children) {
        // Text, comment and other non-element children are skipped.
        if (child->nodeType() != NodeType::Element)
            continue;
        std::string name = child->nodeName();
        // With AsWritten the names keep their spelling, so the renames below only catch names
        // written exactly in upper case.
        if (names == NameCase::Upper)
            name = platform::UCase(name);
        Variant value = child->nodeTypedValue();
        // Example: with padGtin set, a GTIN of "12345" becomes "00000000012345". An empty GTIN is
        // stored unpadded.
        if (name == "UNIT")
            name = "UNITCODE";
        else if (padGtin && name == "GTIN" && !platform::CStr(value).empty())
            value = paddedGtin(value);
        // A product's own separator takes effect as soon as its field is read. The value also
        // stays in the dictionary, where getErrorFields checks it.
        if (name == "MULTIPLEBUYERSEPARATOR")
            m_separator = platform::CStr(value);
        product.setItem(Variant(name), value);
    }
}

std::shared_ptr<platform::Collection> ProductXML::readBFPartNumbersFromXML(const std::string& iStringOrUrl, bool iIsUrl)
{
    try {
        DomDocumentPtr document;
        auto products = getProductNodeList(document, iStringOrUrl, iIsUrl);
        auto numbers = platform::Collection::create();
        // Empty elements are skipped as well as unnamed ones, so every number listed has fields to
        // read.
        for (const auto& product : *products) {
            auto number = product->getAttribute(PartNumberAttribute);
            // An element without a part number cannot be asked for by one.
            if (product->hasChildNodes() && number)
                numbers->Add(Variant(*number));
        }
        return numbers;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.readBFPartNumbersFromXML");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> ProductXML::readOneProductFromXML(const std::string& iStringOrUrl, bool iIsUrl,
                                                                        const std::string& iBuyFromPartNr)
{
    try {
        DomDocumentPtr document;
        auto products = getProductNodeList(document, iStringOrUrl, iIsUrl);
        // A null result means no element had that number; the dictionary then stays empty. This
        // reader pads GTINs, while readOneProductFromXML2 does not.
        auto children = getProductNodes(*products, iBuyFromPartNr);
        auto product = platform::Dictionary::create();
        if (children)
            fillProduct(*product, *children, NameCase::Upper, true);
        return product;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.readOneProductFromXML");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> ProductXML::readOneProductFromXML2(const ProductIndex& index,
                                                                         const std::string& partNumber)
{
    try {
        auto product = platform::Dictionary::create();
        auto found = index.find(partNumber);
        // A key with an empty list is treated like a missing one, which gives an empty dictionary.
        if (found != index.end() && !found->second.empty())
            fillProduct(*product, *found->second.front()->childNodes(), NameCase::Upper, false);
        return product;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.readOneProductFromXML2");
        throw;
    }
}

Variant ProductXML::getProductName(const std::string& partNumber)
{
    std::shared_ptr<platform::ado::Recordset> rs;
    try {
        // The connection is opened on first use and then reused by later look-ups until the
        // destructor closes it.
        if (!m_connection)
            m_connection = openConnection();
        // The part number goes through Gen_SqlQuote inside an N'...' literal, so it is sent as
        // Unicode text.
        rs = m_connection->Execute("SELECT PRODUCTDESCRIPTION FROM PRODUCT WHERE BUYFROMPARTNUMBER=N'" +
                                   support::Gen_SqlQuote(partNumber) + "'");
        Variant name;
        // Null (no row) is kept apart from an empty description (row found). checkedList uses Null
        // to skip products that are not stored.
        if (rs->AtEOF()) {
            name = Variant::null();
        } else {
            // A stored product without a description is still a stored product.
            const Variant& description = rs->GetFields()->Item(int32_t(0))->Value();
            name = Variant(description.isNull() ? std::string() : platform::CStr(description));
        }
        support::Sql_CloseRecordset(rs);
        return name;
    } catch (...) {
        // A failure while closing is swallowed, so the error that is reported is the original one.
        try {
            support::Sql_CloseRecordset(rs);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.getProductName");
        throw;
    }
}

}  // namespace pellion
