// The document processor and the two SAX handlers of the reader.
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CBMECatArticleHandler.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"
#include "platform/xml/SaxReader.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Progress.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

using platform::xml::SaxAttributes;

namespace {

// Element names whose texts go to a width-limited column, and that column.
const std::map<std::string, std::string>& widthTable()
{
    // Maps an element name to a TABLE.COLUMN key of g_columnWidths; CheckElementWidth uses it in
    // validate mode. GROUP_ID, PARENT_ID and CATALOG_GROUP_ID share one column. The table is built
    // once, on first use.
    static const std::map<std::string, std::string> t{
        {"LANGUAGE", "CATALOGBYLANGUAGE.LANGUAGEID"},
        {"CATALOG_ID", "CATALOG.SUPPLIERCATALOGID"},
        {"CATALOG_VERSION", "CATALOG.VERSION"},
        {"CATALOG_NAME", "CATALOG.CATALOGNAME"},
        {"duns", "BUSINESSPARTNER.DUNSNUMBER"},
        {"SUPPLIER_NAME", "BUSINESSPARTNER.NAME"},
        {"CURRENCY", "CURRENCY.CURRENCYCODE"},
        {"FT_NAME", "PROPERTY.PROPERTYNAME"},
        {"FEATURE_GROUP_ID", "PROPERTYGROUP.PROPERTYGROUPFEATUREID"},
        {"FEATURE_GROUP_NAME", "PROPERTYGROUP.PROPERTYGROUPNAME"},
        {"GROUP_ID", "CATALOGNODE.GROUPID"},
        {"GROUP_NAME", "CATALOGNODE.NODENAME"},
        {"GROUP_DESCRIPTION", "CATALOGNODE.NODEDESCRIPTION"},
        {"PARENT_ID", "CATALOGNODE.GROUPID"},
        {"ART_ID", "PRODUCT.PARTNUMBER"},
        {"CATALOG_GROUP_ID", "CATALOGNODE.GROUPID"},
        {"SUPPLIER_AID", "PRODUCT.PARTNUMBER"},
        {"DESCRIPTION_SHORT", "PRODUCT.PRODUCTDESCRIPTION"},
        {"REFERENCE_FEATURE_GROUP_NAME", "PROPERTYGROUP.PROPERTYGROUPNAME"},
        {"MANUFACTURER_AID", "PRODUCT.MFRPARTNUMBER"},
        {"FNAME", "PROPERTY.PROPERTYNAME"},
        {"FVALUE", "PRODUCTPROPVALUE.VALUE"},
        {"ORDER_UNIT", "PRODUCT.UNITCODE"},
        {"PRICE_CURRENCY", "CATALOGPRODUCTPRICE.CURRENCYCODE"},
        {"MANUFACTURER_NAME", "MANUFACTURER.MANUFACTURERNAME"},
    };
    return t;
}

// XML's white space, around an element's text and its name.
constexpr std::string_view xmlBlanks = " \t\r\n";

// Characters counted as the database counts them: UTF-16 code units.
size_t utf16Length(const std::string& text)
{
    // Counts every byte that is not a continuation byte, and counts a lead byte of 0xF0 or above
    // as 2 for its surrogate pair. For example, "a", then "é" (C3 A9), then a four-byte emoji (F0
    // ...) give 1 + 1 + 2 = 4.
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// A handler could not be made: its section's events are dropped.
template <class Get>
CBMECatElementHandler* ensure(int kind, Get get, int32_t& hr)
{
    // Returns the existing handler. Otherwise the registry creates one of that kind and it is
    // fetched again; on failure the result is null and hr holds the failure. Callers differ: the
    // header and map routes return hr, while the feature and article routes return S_OK.
    hr = S_OK;
    if (auto* h = get())
        return h;
    hr = g_handlerRegistry.CreateHandler(kind);
    return FAILED(hr) ? nullptr : get();
}

}  // namespace

// Assigning a default-constructed processor puts every member back to its initial value.
void CBMECatDocumentProcessor::Reset() { *this = CBMECatDocumentProcessor(); }

void CBMECatDocumentProcessor::readAttributes(const SaxAttributes* attributes)
{
    // The map is replaced, not merged. Of two attributes with the same name, emplace keeps the
    // first.
    m_attributes.clear();
    if (!attributes)
        return;
    for (int i = 0; i < attributes->length(); ++i)
        m_attributes.emplace(attributes->qName(i), attributes->value(i));
}

// Rebuilds the markup of one SAX event: a start tag with its attributes, the text itself, or an
// end tag. Any other event gives an empty string.
std::string CBMECatDocumentProcessor::BuildElementMarkup(const std::string& text, const AttributeMap& attributes,
                                                         int event)
{
    switch (event) {
    case eventStartElement: {
        std::string out = "<" + text;
        for (const auto& [name, value] : attributes)
            out += " " + name + "=\"" + value + "\"";
        return out + ">";
    }
    case eventCharacters: return text;
    case eventEndElement: return "</" + text + ">";
    default: return {};
    }
}

// While capturing, each event is appended as markup and true is returned, so the route skips its
// own handling. For example, the events inside USER_DEFINED_EXTENSIONS for <UDX.A x="1">v</UDX.A>
// collect exactly that string. The closing USER_DEFINED_EXTENSIONS ends the capture and hands the
// text to the handler; with no handler, the text is dropped.
bool CBMECatDocumentProcessor::capture(Capture& state, const std::string& text, const SaxAttributes* attributes,
                                       int event, CBMECatElementHandler* handler)
{
    if (!state.capturing)
        return false;
    if (event == eventEndElement && text == "USER_DEFINED_EXTENSIONS") {
        state.capturing = false;
        if (handler)
            handler->CollectElement("USER_DEFINED_EXTENSIONS", state.text, m_attributes);
        return true;
    }
    // Attributes of a captured element go into its markup, not into the collector's map.
    AttributeMap own;
    if (attributes)
        for (int i = 0; i < attributes->length(); ++i)
            own.emplace(attributes->qName(i), attributes->value(i));
    state.text += BuildElementMarkup(text, own, event);
    return true;
}

void CBMECatDocumentProcessor::StartDocument()
{
    // Per-document state is reset, so a second document on the same processor starts fresh.
    m_rootSeen = false;
    m_transactionSeen = false;
    m_article = ArticlePlace();
    g_articlesInFile.clear();
}

void CBMECatDocumentProcessor::followArticle(const std::string& text, int event)
{
    // Tracks the open ARTICLE and the text of its SUPPLIER_AID for messages. The line comes from
    // the locator, or is 0 without one.
    if (event == eventStartElement) {
        if (text == "ARTICLE")
            m_article = ArticlePlace{true, m_locator ? m_locator->lineNumber() : 0, false, {}};
        // Any other start tag clears the flag, so texts of other elements are never added to the
        // aid.
        m_article.inSupplierAid = m_article.open && text == "SUPPLIER_AID";
    } else if (event == eventCharacters) {
        if (m_article.inSupplierAid)
            m_article.supplierAid += text;
    } else if (event == eventEndElement) {
        m_article.inSupplierAid = false;
        if (text == "ARTICLE")
            m_article.open = false;
    }
}

std::string CBMECatDocumentProcessor::NameArticle(const std::string& message) const
{
    // Outside an article the message is unchanged. Before the aid has been read, message 1047
    // names the article by line only; after it, message 1046 names both the aid and the line.
    if (!m_article.open)
        return message;
    if (m_article.supplierAid.empty())
        return FormatMessage(LoadMessage(1047).c_str(), m_article.line, message.c_str());
    return FormatMessage(LoadMessage(1046).c_str(), m_article.supplierAid.c_str(), m_article.line, message.c_str());
}

int32_t CBMECatDocumentProcessor::StartElement(const std::string& name, const SaxAttributes* attributes)
{
    // This runs before the validate check, so width messages can name the article too.
    followArticle(name, eventStartElement);
    // Validate mode only checks widths: nothing is routed or written.
    if (g_bValidateMode)
        return CheckElementWidth(name, eventStartElement);
    // Compared as a view: most names differ in length, which settles it at once.
    const std::string_view n = name;
    // Only a BMEcat document with a transaction is loaded; anything else is refused before
    // its first section is written. (A check leaves the structure to the schema.)
    if (!m_rootSeen) {
        m_rootSeen = true;
        if (n != "BMECAT") {
            g_uploadLog.LogId(logError, 1027, name.c_str());
            // E_FAIL makes the content handler throw HandlerStop, which ends the parse.
            return E_FAIL;
        }
    }
    if (n == "T_NEW_CATALOG" || n == "T_UPDATE_PRODUCTS" || n == "T_UPDATE_PRICES") {
        m_transactionSeen = true;
    } else if (!m_transactionSeen && (n == "FEATURE_SYSTEM" || n == "CATALOG_GROUP_SYSTEM" ||
                                      n == "ARTICLE" || n == "ARTICLE_TO_CATALOGGROUP_MAP")) {
        g_uploadLog.LogId(logError, 1028);
        return E_FAIL;
    }
    if (n == "HEADER") {
        m_section = sectionHeader;
        RouteHeader(name, attributes, eventStartElement);
    } else if (n == "T_NEW_CATALOG") {
        g_nTransactionType = 1;
        // A new-catalog transaction is refused for a catalog that already exists, before any
        // section is written.
        if (g_bCatalogExists) {
            g_uploadLog.LogId(logError, 125);
            return E_FAIL;
        }
    } else if (n == "T_UPDATE_PRODUCTS") {
        // Only the two update transactions set g_bCommitAllowed here.
        g_bCommitAllowed = true;
        g_nTransactionType = 2;
    } else if (n == "T_UPDATE_PRICES") {
        g_bCommitAllowed = true;
        g_nTransactionType = 3;
    } else if (n == "FEATURE_SYSTEM") {
        m_section = sectionFeatureSystem;
        // Each of these section starts releases the handlers of the previous kind, so the section
        // begins with fresh handlers.
        g_handlerRegistry.ReleaseHandlers(g_handlerRegistry.GetHandlerKind());
        RouteFeatureSystem(name, attributes, eventStartElement);
    } else if (n == "CATALOG_GROUP_SYSTEM") {
        m_section = sectionCatalogGroupSystem;
        g_handlerRegistry.ReleaseHandlers(g_handlerRegistry.GetHandlerKind());
        RouteGroupSystem(name, attributes, eventStartElement);
    } else if (n == "ARTICLE") {
        m_section = sectionArticle;
        // One article handler serves consecutive articles.
        if (g_handlerRegistry.GetHandlerKind() != kindArticle)
            g_handlerRegistry.ReleaseHandlers(g_handlerRegistry.GetHandlerKind());
        RouteArticle(name, attributes, eventStartElement);
    } else if (n == "ARTICLE_TO_CATALOGGROUP_MAP") {
        m_section = sectionArticleToCatalogGroupMap;
        g_handlerRegistry.ReleaseHandlers(g_handlerRegistry.GetHandlerKind());
        RouteArticleToCatalogGroupMap(name, attributes, eventStartElement);
    } else {
        // Elements that start no section go to the section still open. Transaction elements change
        // no section and are not routed.
        switch (m_section) {
        case sectionHeader: RouteHeader(name, attributes, eventStartElement); break;
        case sectionFeatureSystem: RouteFeatureSystem(name, attributes, eventStartElement); break;
        case sectionCatalogGroupSystem: RouteGroupSystem(name, attributes, eventStartElement); break;
        case sectionArticle: RouteArticle(name, attributes, eventStartElement); break;
        case sectionArticleToCatalogGroupMap:
            RouteArticleToCatalogGroupMap(name, attributes, eventStartElement);
            break;
        default: break;
        }
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::Characters(const std::string& chunk)
{
    // Text is trimmed of XML blanks, so a chunk of only blanks becomes empty.
    std::string text(platform::trimBlanks(chunk, xmlBlanks));
    followArticle(text, eventCharacters);
    if (g_bValidateMode)
        return CheckElementWidth(text, eventCharacters);
    switch (m_section) {
    case sectionHeader:
        // The header drops empty texts; the other sections still pass them to their routes.
        if (!text.empty())
            RouteHeader(text, nullptr, eventCharacters);
        break;
    case sectionFeatureSystem: RouteFeatureSystem(text, nullptr, eventCharacters); break;
    case sectionCatalogGroupSystem: RouteGroupSystem(text, nullptr, eventCharacters); break;
    case sectionArticle: RouteArticle(text, nullptr, eventCharacters); break;
    case sectionArticleToCatalogGroupMap: RouteArticleToCatalogGroupMap(text, nullptr, eventCharacters); break;
    default: break;
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::EndElement(const std::string& rawName)
{
    std::string name(platform::trimBlanks(rawName, xmlBlanks));
    // In validate mode the width is checked before the article is closed, so a message about
    // ARTICLE's own end still names the article.
    if (g_bValidateMode) {
        int32_t hr = CheckElementWidth(name, eventEndElement);
        followArticle(name, eventEndElement);
        NoteElementEnd(name);
        return hr;
    }
    if (name == "BMECAT") {
        // The document closes without a transaction: the same message 1028 as for a section before
        // one.
        if (!m_transactionSeen) {
            g_uploadLog.LogId(logError, 1028);
            return E_FAIL;
        }
        // The end of BMECAT goes to no section; it only resolves the deferred references and skips
        // NoteElementEnd.
        ResolveDeferredReferences();
        return S_OK;
    }
    switch (m_section) {
    case sectionHeader:
        if (!name.empty())
            RouteHeader(name, nullptr, eventEndElement);
        break;
    case sectionFeatureSystem: RouteFeatureSystem(name, nullptr, eventEndElement); break;
    case sectionCatalogGroupSystem: RouteGroupSystem(name, nullptr, eventEndElement); break;
    case sectionArticle: RouteArticle(name, nullptr, eventEndElement); break;
    case sectionArticleToCatalogGroupMap: RouteArticleToCatalogGroupMap(name, nullptr, eventEndElement); break;
    default: break;
    }
    // After the article was written: its messages name it.
    followArticle(name, eventEndElement);
    NoteElementEnd(name);
    return S_OK;
}

int32_t CBMECatDocumentProcessor::RouteHeader(const std::string& text, const SaxAttributes* attributes, int event)
{
    int32_t hr;
    auto* handler = ensure(kindHeader, [] { return g_handlerRegistry.GetHeaderHandler(); }, hr);
    if (!handler)
        return hr;
    // A capture in progress takes every event until its USER_DEFINED_EXTENSIONS ends.
    if (capture(m_headerCapture, text, attributes, event, handler))
        return S_OK;
    if (event == eventStartElement) {
        m_elementName = text;
        m_attributes.clear();
        // Only SUPPLIER_ID passes attributes to the header handler; every other element gets an
        // empty map.
        if (text == "SUPPLIER_ID")
            readAttributes(attributes);
        if (text == "USER_DEFINED_EXTENSIONS")
            m_headerCapture = Capture{true, {}};
    } else if (event == eventCharacters) {
        // Texts go in under the last started element. Since the name is cleared at each end tag,
        // text between an end tag and the next start tag is dropped.
        if (!m_elementName.empty())
            handler->CollectElement(m_elementName, text, m_attributes);
    } else if (event == eventEndElement) {
        m_elementName.clear();
        // The whole header is written at once, when HEADER ends.
        if (text == "HEADER")
            FlushSection();
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::RouteFeatureSystem(const std::string& text, const SaxAttributes* attributes,
                                                     int event)
{
    int32_t hr;
    auto* handler = ensure(kindFeatureSystem, [] { return g_handlerRegistry.GetFeatureSystemHandler(); }, hr);
    // A handler that could not be made drops the event silently: S_OK, not the failure.
    if (!handler)
        return S_OK;
    if (event == eventStartElement) {
        m_elementName = text;
        if (text == "FEATURE_GROUP")
            m_featureKind = 1;
        else if (text == "FEATURE_TEMPLATE") {
            // A batch holds ten templates; a nested eleventh starts the next batch.
            if (m_templateCounter >= CatalogStructureBatch) {
                FlushSection();
                handler->ResetCollected(2);
                m_templateCounter = 0;
            }
            ++m_templateCounter;
            m_featureKind = 2;
        }
        m_attributes.clear();
        if (text == "FEATURE_TEMPLATE") {
            readAttributes(attributes);
            // The template's type must arrive even when FT_NAME follows the start tag at once.
            handler->CollectFeatureElement(text, "", m_attributes, m_featureKind, m_templateCounter - 1);
        }
    } else if (event == eventCharacters) {
        if (!m_elementName.empty())
            handler->CollectFeatureElement(m_elementName, text, m_attributes, m_featureKind, m_templateCounter - 1);
    } else if (event == eventEndElement) {
        m_elementName.clear();
        // A full batch is written and its template slots are reset when the tenth template ends.
        // The end of a feature group writes what is collected and resets the group part.
        if (text == "FEATURE_TEMPLATE" && m_templateCounter == CatalogStructureBatch) {
            m_templateCounter = 0;
            FlushSection();
            handler->ResetCollected(2);
        } else if (text == "FEATURE_GROUP") {
            m_templateCounter = 0;
            FlushSection();
            handler->ResetCollected(1);
        }
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::RouteGroupSystem(const std::string& text, const SaxAttributes* attributes, int event)
{
    int32_t hr;
    // Structures go into a list of handlers, one per CATALOG_STRUCTURE of the current batch,
    // chosen by m_structureCounter.
    auto* handlers = g_handlerRegistry.GetCatalogStructureHandlers();
    if (!handlers) {
        hr = g_handlerRegistry.CreateHandler(kindCatalogStructure);
        if (FAILED(hr))
            return hr;
        handlers = g_handlerRegistry.GetCatalogStructureHandlers();
    }
    auto current = [&]() -> CBMECatElementHandler* {
        // No structure has started while the counter is 0, so elements before the first
        // CATALOG_STRUCTURE have no handler and are dropped.
        return m_structureCounter > 0 ? (*handlers)[static_cast<size_t>(m_structureCounter - 1)].get() : nullptr;
    };
    if (capture(m_groupCapture, text, attributes, event, current()))
        return S_OK;
    if (event == eventStartElement) {
        m_elementName = text;
        if (text == "CATALOG_STRUCTURE") {
            // A nested eleventh structure writes the full batch first, never reaching past ten.
            if (m_structureCounter >= CatalogStructureBatch) {
                FlushSection();
                for (auto& h : *handlers)
                    if (h)
                        h->ResetCollected();
                m_structureCounter = 0;
            }
            ++m_structureCounter;
        }
        m_attributes.clear();
        if (text == "CATALOG_STRUCTURE") {
            readAttributes(attributes);
            // The structure's type must arrive even when GROUP_ID follows the start tag at once.
            if (auto* h = current())
                h->CollectElement(text, "", m_attributes);
        }
        if (text == "USER_DEFINED_EXTENSIONS")
            m_groupCapture = Capture{true, {}};
    } else if (event == eventCharacters) {
        if (!m_elementName.empty())
            if (auto* h = current())
                h->CollectElement(m_elementName, text, m_attributes);
    } else if (event == eventEndElement) {
        m_elementName.clear();
        // The tenth structure's end writes the batch and empties every slot. The end of the group
        // system writes the rest and resets only the slots used, 0 to counter minus 1; the unused
        // slots are skipped by their own m_inUse check.
        if (text == "CATALOG_STRUCTURE" && m_structureCounter == CatalogStructureBatch) {
            FlushSection();
            for (auto& h : *handlers)
                if (h)
                    h->ResetCollected();
            m_structureCounter = 0;
        } else if (text == "CATALOG_GROUP_SYSTEM") {
            FlushSection();
            for (int i = 0; i < m_structureCounter; ++i)
                if (auto& h = (*handlers)[static_cast<size_t>(i)])
                    h->ResetCollected();
            m_structureCounter = 0;
        }
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::RouteArticle(const std::string& text, const SaxAttributes* attributes, int event)
{
    int32_t hr;
    auto* handler = ensure(kindArticle, [] { return g_handlerRegistry.GetArticleHandler(); }, hr);
    if (!handler)
        return S_OK;
    if (capture(m_articleCapture, text, attributes, event, handler))
        return S_OK;
    const std::string_view name = text;
    if (event == eventStartElement) {
        m_elementName = text;
        // Unlike the header, every start tag reads its attributes, and they stay for that
        // element's text.
        readAttributes(attributes);
        // ARTICLE and DATETIME too: their attributes (mode, date type) must reach the
        // handler even when a child element follows the start tag at once.
        if (name == "ARTICLE" || name == "ARTICLE_FEATURES" || name == "ARTICLE_REFERENCE" ||
            name == "ARTICLE_PRICE" || name == "DATETIME")
            handler->CollectElement(text, "BMECATSTARTTAG", m_attributes);
        if (name == "USER_DEFINED_EXTENSIONS")
            m_articleCapture = Capture{true, {}};
    } else if (event == eventCharacters) {
        if (!m_elementName.empty())
            handler->CollectElement(m_elementName, text, m_attributes);
    } else if (event == eventEndElement) {
        // The ends of features, references and prices are sent with fixed marker texts, so the
        // handler can close the part it was collecting.
        if (name == "ARTICLE_FEATURES")
            handler->CollectElement(text, "BMECatEndArticleFeaures", m_attributes);
        else if (name == "FEATURE")
            handler->CollectElement(text, "BMECatEndFeatures", m_attributes);
        else if (name == "ARTICLE_REFERENCE")
            handler->CollectElement(text, "bmeEndArticleReference", m_attributes);
        else if (name == "ARTICLE_PRICE")
            handler->CollectElement(text, "bmeEndArticlePrice", m_attributes);
        m_elementName.clear();
        // One article is written as soon as it ends, and its handler is emptied for the next one.
        if (name == "ARTICLE") {
            FlushSection();
            handler->ResetCollected();
        }
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::RouteArticleToCatalogGroupMap(const std::string& text,
                                                                const SaxAttributes* attributes, int event)
{
    int32_t hr;
    auto* handler = ensure(kindArticleToCatalogGroupMap, [] { return g_handlerRegistry.GetMapHandler(); }, hr);
    // A handler that could not be made stops the parse through hr.
    if (!handler)
        return hr;
    if (event == eventStartElement) {
        m_elementName = text;
        // Only the map's own attributes are read. They are cleared at every end tag, so only texts
        // before the first child's end see them.
        if (text == "ARTICLE_TO_CATALOGGROUP_MAP")
            readAttributes(attributes);
    } else if (event == eventCharacters) {
        if (!m_elementName.empty())
            handler->CollectElement(m_elementName, text, m_attributes);
    } else if (event == eventEndElement) {
        m_elementName.clear();
        // Each map is written as soon as it ends, on its own.
        if (text == "ARTICLE_TO_CATALOGGROUP_MAP") {
            FlushSection();
            handler->ResetCollected();
        }
        m_attributes.clear();
    }
    return S_OK;
}

int32_t CBMECatDocumentProcessor::CheckElementWidth(const std::string& text, int event)
{
    if (event == eventStartElement) {
        // Only the name of the last started element is kept. At a parent's end the collected text
        // is already cleared, so only leaf texts are measured.
        m_widthElement = text;
    } else if (event == eventCharacters) {
        m_widthText += text;
    } else if (event == eventEndElement) {
        auto it = widthTable().find(m_widthElement);
        if (it != widthTable().end()) {
            auto w = g_columnWidths.find(it->second);
            // A column missing from g_columnWidths, or a negative width, counts as 0, so any text
            // at all is too long. For example, a width of 10 and 12 code units are reported.
            int32_t width = w == g_columnWidths.end() ? 0 : w->second;
            if (utf16Length(m_widthText) > static_cast<size_t>(std::max(width, 0)))
                ReportTooLong(m_widthText, m_widthElement, width);
        }
        // The text is cleared at every end tag, whether or not its element is checked.
        m_widthText.clear();
    }
    return S_OK;
}

// --- the reader's handlers ---

void BMEcatContentHandler::startElement(std::string_view, std::string_view localName, std::string_view,
                                        const SaxAttributes& attributes)
{
    int32_t hr;
    try {
        // A platform::Error or a text that did not fit becomes HandlerStop, which ends the parse;
        // so does a failed result.
        hr = g_documentProcessor.StartElement(std::string(localName), &attributes);
    } catch (const platform::Error& e) {
        throw HandlerStop(E_FAIL, "Feldrix", e.description());
    } catch (const ElementTextError&) {
        // The text that did not fit is in the protocol already.
        throw HandlerStop(E_FAIL, "Feldrix", "An element text did not fit its column.");
    }
    if (FAILED(hr))
        throw HandlerStop(hr, "Feldrix", "The document processor stopped the parse.");
}

// The processor's locator is cleared, so it is not used once this handler is gone.
BMEcatContentHandler::~BMEcatContentHandler() { g_documentProcessor.SetLocator(nullptr); }

void BMEcatContentHandler::documentLocator(const platform::xml::SaxLocator& locator)
{
    g_documentProcessor.SetLocator(&locator);
}

void BMEcatContentHandler::startDocument() { g_documentProcessor.StartDocument(); }

void BMEcatContentHandler::endElement(std::string_view, std::string_view localName, std::string_view)
{
    int32_t hr;
    try {
        hr = g_documentProcessor.EndElement(std::string(localName));
    } catch (const platform::Error& e) {
        throw HandlerStop(E_FAIL, "Feldrix", e.description());
    } catch (const ElementTextError&) {
        // The text that did not fit is in the protocol already.
        throw HandlerStop(E_FAIL, "Feldrix", "An element text did not fit its column.");
    }
    if (FAILED(hr))
        throw HandlerStop(hr, "Feldrix", "The document processor stopped the parse.");
}

void BMEcatContentHandler::characters(std::string_view text)
{
    try {
        // The result is not checked here; only exceptions stop the parse.
        g_documentProcessor.Characters(std::string(text));
    } catch (const platform::Error& e) {
        throw HandlerStop(E_FAIL, "Feldrix", e.description());
    } catch (const ElementTextError&) {
        // The text that did not fit is in the protocol already.
        throw HandlerStop(E_FAIL, "Feldrix", "An element text did not fit its column.");
    }
}

bool BMEcatErrorHandler::report(LogLevel level, const platform::xml::SaxLocator& locator, std::string_view message,
                                int32_t code)
{
    std::string text(message);
    // Trailing line breaks are stripped so the message sits on one protocol line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The reader's words for an input without a complete document follow where its
    // reading stopped; the user needs to know what the file is.
    if (level == logError) {
        if (code == platform::xml::kDocumentEmpty)
            text = LoadMessage(1042);
        else if (code == platform::xml::kDocumentNotXml)
            text = LoadMessage(1043);
        else if (code == platform::xml::kDocumentEndsEarly)
            text = FormatMessage(LoadMessage(1044).c_str(), locator.lineNumber());
    }
    // The raw message and code are kept, not the replaced text, so Reported can compare them with
    // the error the reader raises after it stops.
    m_reported = true;
    m_lastCode = code;
    m_lastMessage = std::string(message);
    // The result is true only when the log accepted the entry.
    return g_uploadLog.LogId(level, 133, locator.lineNumber(), locator.columnNumber(), code, text.c_str()) == S_OK;
}

bool BMEcatErrorHandler::Reported(const platform::Error& failure) const
{
    // True only when the last report had the same code and raw text, so the caller can avoid
    // logging the same failure twice.
    return m_reported && failure.number() == m_lastCode && failure.description() == m_lastMessage;
}

bool BMEcatErrorHandler::error(const platform::xml::SaxLocator& locator, std::string_view message, int32_t code)
{
    // Errors of the reader mark the validation as failed; a warning does not.
    g_bValidationError = true;
    return report(logError, locator, message, code);
}

bool BMEcatErrorHandler::fatalError(const platform::xml::SaxLocator& locator, std::string_view message, int32_t code)
{
    g_bValidationError = true;
    return report(logError, locator, message, code);
}

bool BMEcatErrorHandler::ignorableWarning(const platform::xml::SaxLocator& locator, std::string_view message,
                                          int32_t code)
{
    // Warnings are logged and the reader is always told to go on, whatever the log returned.
    report(logWarning, locator, message, code);
    return true;
}

}  // namespace feldrix
