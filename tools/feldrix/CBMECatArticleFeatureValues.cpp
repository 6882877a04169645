// An article's feature values: the values of the supplier's property group, the product's
// group, and the listed values of enumeration properties.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include <algorithm>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatFeatureSystemHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

int32_t CBMECatArticleHandler::WriteArticleFeatures(ConnectionRef catalog, const CBMECatArticleFeatures& features)
{
    const int32_t supplierId = HeaderBefore("articles").GetSupplierId();
    auto group = g_runCache.propertyGroups.find({supplierId, features.groupName});
    if (group == g_runCache.propertyGroups.end()) {
        int32_t id = QueryScalarId("SELECT PROPERTYGROUPID FROM PROPERTYGROUP WHERE SUPPLIERID = " + IdText(supplierId) +
                                       " AND " + " PROPERTYGROUPNAME ='" + EscapeSqlQuotes(features.groupName) + "'",
                                   catalog);
        group = g_runCache.propertyGroups.emplace(std::make_pair(supplierId, features.groupName), id).first;
    }
    const int32_t groupId = group->second;
    if (groupId == -1)
        return -1;
    for (const auto& [name, value] : features.features) {
        auto property = g_runCache.properties.find({groupId, name});
        if (property == g_runCache.properties.end()) {
            int32_t id = QueryScalarId("select PROPERTYID from PROPERTY where PROPERTYNAME ='" + EscapeSqlQuotes(name) +
                                           "' AND PROPERTYID in " +
                                           "(select PROPERTYID from PROPSBYPROPGROUP where PROPERTYGROUPID = " +
                                           IdText(groupId) + ")",
                                       catalog);
            property = g_runCache.properties.emplace(std::make_pair(groupId, name), id).first;
        }
        int32_t propertyId = property->second;
        if (propertyId == -1)
            continue;  // not a property of the group: not written, not an error
        try {
            catalog->Execute("INSERT INTO PRODUCTPROPVALUE WITH(TABLOCKX, HOLDLOCK)  (PRODUCTID,PROPERTYID,VALUE) VALUES(" +
                             IdText(m_productId) + "," + IdText(propertyId) + ",'" + EscapeSqlQuotes(value) + "')");
        } catch (const platform::Error&) {
            g_uploadLog.LogId(logError, 158, static_cast<long>(m_productId));
            g_bUploadError = true;
            continue;
        }
        AddPropertyEnumValue(propertyId, value, catalog);
    }
    return groupId;
}

int32_t CBMECatArticleHandler::SetProductPropertyGroup(int32_t propertyGroupId, ConnectionRef catalog)
{
    try {
        catalog->Execute("UPDATE PRODUCT SET PROPERTYGROUPID =" + IdText(propertyGroupId) +
                         " WHERE PRODUCTID=" + IdText(m_productId));
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 159, propertyGroupId, m_productId);
        g_bUploadError = true;
    }
    return S_OK;
}

int32_t CBMECatArticleHandler::AddPropertyEnumValue(int32_t propertyId, const std::string& value,
                                                    ConnectionRef catalog)
{
    auto sequence = g_enumPropertySequences.find(propertyId);
    if (sequence == g_enumPropertySequences.end())
        return S_OK;  // not an enumeration property
    try {
        // Looked up within the property: a value listed for another property is still
        // added to this one's list.
        if (QueryScalarId("SELECT PROPERTYID FROM PROPERTYENUM WHERE PROPERTYID=" + IdText(propertyId) +
                              " AND VALUE='" + EscapeSqlQuotes(value) + "'",
                          catalog) != -1)
            return S_OK;
        // The run's counter may start behind the stored list (a property loaded before):
        // the next number follows both. Later the stored list only grows by the run's own
        // values, which the counter has counted.
        auto stored = g_runCache.storedSequences.find(propertyId);
        if (stored == g_runCache.storedSequences.end()) {
            int32_t highest = QueryScalarId(
                "SELECT ISNULL(MAX(SEQUENCEID), 0) FROM PROPERTYENUM WHERE PROPERTYID=" + IdText(propertyId), catalog);
            stored = g_runCache.storedSequences.emplace(propertyId, highest).first;
        }
        int32_t next = std::max(sequence->second, stored->second) + 1;
        auto rs = Recordset::create();
        rs->setActiveConnection(catalog);
        rs->Open(Variant("SELECT * FROM PROPERTYENUM WITH (TABLOCKX, HOLDLOCK) WHERE 0=1"), Variant::missing(),
                 platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("PROPERTYID"))->setValue(Variant(propertyId));
        rs->GetFields()->Item(std::string_view("SEQUENCEID"))->setValue(Variant(next));
        rs->GetFields()->Item(std::string_view("VALUE"))->setValue(Variant(value));
        try {
            rs->Update();
        } catch (const platform::Error&) {
            rs->CancelUpdate();
            throw;
        }
        rs->Close();
        sequence->second = next;
    } catch (const platform::Error& e) {
        g_uploadLog.LogId(logError, 226, static_cast<long>(propertyId));
        g_uploadLog.Log(logError, "%s", e.description().c_str());  // the database's own word
        g_bUploadError = true;
    }
    return S_OK;
}

}  // namespace feldrix
