// The section-handler registry.
#include "tools/feldrix/CBMECatHandlerRegistry.h"

#include <new>

#include "platform/automation/Error.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"

namespace feldrix {

namespace {

// Every error this file raises goes through here, so all of them carry E_FAIL and the source
// "Feldrix" whatever the cause was.
platform::Error failure(const std::string& what)
{
    return platform::Error(E_FAIL, "Feldrix", what);
}

}  // namespace

// Each list gives, in order, the column-width keys whose widths a kind's factory receives; a kind
// outside the five named ones gets the empty list and so an empty width vector.
const std::vector<std::string>& CBMECatHandlerRegistry::WidthKeys(int kind)
{
    static const std::vector<std::string> none;
    // The order matches the header handler's constructor: language, catalog id, version, name,
    // DUNS, supplier name, currency.
    static const std::vector<std::string> header{
        "CATALOGBYLANGUAGE.LANGUAGEID", "CATALOG.SUPPLIERCATALOGID", "CATALOG.VERSION", "CATALOG.CATALOGNAME",
        "BUSINESSPARTNER.DUNSNUMBER", "BUSINESSPARTNER.NAME", "CURRENCY.CURRENCYCODE"};
    static const std::vector<std::string> featureSystem{
        "PROPERTYGROUP.PROPERTYGROUPFEATUREID", "PROPERTYGROUP.PROPERTYGROUPNAME", "PROPERTY.PROPERTYNAME"};
    static const std::vector<std::string> article{
        "PRODUCT.PARTNUMBER", "PRODUCT.PRODUCTDESCRIPTION", "PROPERTYGROUP.PROPERTYGROUPNAME",
        "PRODUCT.MFRPARTNUMBER", "PROPERTY.PROPERTYNAME", "PRODUCTPROPVALUE.VALUE", "PRODUCT.UNITCODE",
        "CATALOGPRODUCTPRICE.CURRENCYCODE", "MANUFACTURER.MANUFACTURERNAME", "MANUFACTURER.MANUFACTURERID",
        "PRODUCT.PRODUCTREMARK", "PRODUCT.PRODUCTREMARK"};
    static const std::vector<std::string> catalogStructure{
        "CATALOGNODE.GROUPID", "CATALOGNODE.NODENAME", "CATALOGNODE.NODEDESCRIPTION"};
    static const std::vector<std::string> map{"PRODUCT.PARTNUMBER", "CATALOGNODE.GROUPID"};
    switch (kind) {
    case kindHeader: return header;
    case kindFeatureSystem: return featureSystem;
    case kindArticle: return article;
    case kindCatalogStructure: return catalogStructure;
    case kindArticleToCatalogGroupMap: return map;
    default: return none;
    }
}

void CBMECatHandlerRegistry::SetFactory(int kind, HandlerFactory factory)
{
    // Only kinds in this closed range are stored; a call with any other kind is ignored without a
    // report.
    if (kind >= kindFeatureSystem && kind <= kindArticleToCatalogGroupMap)
        m_factories[static_cast<size_t>(kind)] = std::move(factory);
}

std::unique_ptr<CBMECatElementHandler> CBMECatHandlerRegistry::make(int kind)
{
    // The factory is looked up first, so a kind that has no factory returns null before any width
    // is read.
    const auto& factory = m_factories[static_cast<size_t>(kind)];
    if (!factory)
        return nullptr;
    std::vector<int32_t> widths;
    for (const auto& key : WidthKeys(kind))
        widths.push_back(g_columnWidths.emplace(key, 0).first->second);  // a missing key reads 0
    try {
        return factory(widths);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t CBMECatHandlerRegistry::CreateHandler(int kind)
{
    switch (kind) {
    case kindHeader:
        // Assigning the new handler destroys the one held before, so a second header replaces the
        // first.
        if (!(m_header = make(kind)))
            return E_OUTOFMEMORY;
        break;
    case kindFeatureSystem:
        if (!(m_featureSystem = make(kind)))
            return E_OUTOFMEMORY;
        break;
    case kindArticle:
        if (!(m_article = make(kind)))
            return E_OUTOFMEMORY;
        break;
    case kindCatalogStructure:
        // Every slot of the batch is filled; if one cannot be made, all slots are emptied again,
        // so the batch is either complete or empty.
        for (auto& slot : m_catalogStructures) {
            if (!(slot = make(kind))) {
                for (auto& made : m_catalogStructures)
                    made.reset();
                return E_OUTOFMEMORY;
            }
        }
        break;
    case kindArticleToCatalogGroupMap:
        if (!(m_map = make(kind)))
            return E_OUTOFMEMORY;
        break;
    default: return E_FAIL;
    }
    // The current kind changes only on success, so after a failure the getters still answer for
    // the kind that came before.
    m_currentKind = kind;
    return S_OK;
}

void CBMECatHandlerRegistry::ReleaseHandlers(int kind)
{
    switch (kind) {
    case kindFeatureSystem: m_featureSystem.reset(); break;
    // Releasing the article kind also drops the catalog-structure batch and the map handler; the
    // header is never released here.
    case kindArticle:
        m_article.reset();
        for (auto& slot : m_catalogStructures)
            slot.reset();
        m_map.reset();
        break;
    case kindCatalogStructure:
        for (auto& slot : m_catalogStructures)
            slot.reset();
        m_map.reset();
        break;
    case kindArticleToCatalogGroupMap: m_map.reset(); break;
    default: break;
    }
}

void CBMECatHandlerRegistry::ReleaseAll()
{
    // The article case already clears articles, catalog structures and the map, so only the
    // feature system and the header are left to reset.
    ReleaseHandlers(kindArticle);
    m_featureSystem.reset();
    m_header.reset();
    m_currentKind = kindNone;
}

int32_t CBMECatHandlerRegistry::FlushHandlers(ConnectionRef catalogConnection, ConnectionRef commonConnection)
{
    std::vector<CBMECatElementHandler*> list;
    switch (m_currentKind) {
    case kindCatalogStructure:
        for (auto& slot : m_catalogStructures) {
            // The batch is written in slot order and stops at the first empty slot, so slots after
            // a gap are not written.
            if (!slot)
                break;
            list.push_back(slot.get());
        }
        break;
    case kindArticle: list.push_back(m_article.get()); break;
    case kindFeatureSystem: list.push_back(m_featureSystem.get()); break;
    case kindHeader: list.push_back(m_header.get()); break;
    case kindArticleToCatalogGroupMap: list.push_back(m_map.get()); break;
    default: break;
    }
    for (auto* handler : list) {
        // A kind whose handler was never made adds a null pointer, which is passed over without a
        // write.
        if (!handler)
            continue;
        try {
            handler->WriteToDatabase(catalogConnection, commonConnection);
        } catch (const platform::Error& e) {
            // The handler's own description is kept but its error number is replaced by E_FAIL.
            throw failure(e.description());
        } catch (...) {
            throw failure("A section handler failed.");
        }
    }
    return S_OK;
}

CBMECatElementHandler* CBMECatHandlerRegistry::GetFeatureSystemHandler() const
{
    // Each getter below hands out its handler only while that kind is current; at other times it
    // returns null even if the handler still exists.
    return m_currentKind == kindFeatureSystem ? m_featureSystem.get() : nullptr;
}

CBMECatElementHandler* CBMECatHandlerRegistry::GetArticleHandler() const
{
    return m_currentKind == kindArticle ? m_article.get() : nullptr;
}

std::array<std::unique_ptr<CBMECatElementHandler>, CatalogStructureBatch>*
CBMECatHandlerRegistry::GetCatalogStructureHandlers()
{
    return m_currentKind == kindCatalogStructure ? &m_catalogStructures : nullptr;
}

CBMECatElementHandler* CBMECatHandlerRegistry::GetMapHandler() const
{
    return m_currentKind == kindArticleToCatalogGroupMap ? m_map.get() : nullptr;
}

void FlushSection()
{
    try {
        // FlushHandlers' result is not checked, since it returns S_OK whenever it does not throw.
        g_handlerRegistry.FlushHandlers(g_catalogConnection, g_commonConnection);
    } catch (const platform::Error& e) {
        // An error thrown by FlushHandlers is raised again with its description, again as E_FAIL
        // from "Feldrix".
        throw platform::Error(E_FAIL, "Feldrix", e.description());
    } catch (...) {
        throw failure("Writing a section failed.");
    }
}

}  // namespace feldrix
