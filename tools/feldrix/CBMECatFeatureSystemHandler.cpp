// The feature system handlers.
#include "tools/feldrix/CBMECatFeatureSystemHandler.h"

#include <cstdlib>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

// Keyed by property id and filled only for templates of data type 3. A property found in the
// database gets its SEQUENCEID from PROPERTYENUM, with a negative result stored as 0; a newly
// inserted property gets 0. Because emplace never overwrites, the first entry for an id in the run
// is the one that stays.
std::map<int32_t, int32_t> g_enumPropertySequences;

namespace {

// Because the query selects no rows, the keyset recordset is opened empty and AddNew starts one
// new row. The caller sets its fields and calls Update, which inserts exactly that row.
std::shared_ptr<Recordset> openEmpty(const ConnectionRef& connection, const char* sql)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(connection);
    rs->Open(Variant(sql), Variant::missing(), platform::ado::adOpenKeyset, platform::ado::adLockOptimistic, -1);
    rs->AddNew();
    return rs;
}

void setField(const std::shared_ptr<Recordset>& rs, const char* column, const Variant& value)
{
    rs->GetFields()->Item(std::string_view(column))->setValue(value);
}

// Called after Update to read a column of the row just inserted, such as its generated id,
// converted to a 32-bit integer.
int32_t get(const std::shared_ptr<Recordset>& rs, const char* column)
{
    return platform::CLng(rs->GetFields()->Item(std::string_view(column))->Value());
}

}  // namespace

// --- group ---

int32_t CBMECatFeatureGroupHandler::CollectElement(const std::string& element, const std::string& text, AttributeMap)
{
    // Only the group's id and name are kept; any other element of the group is ignored.
    if (element == "FEATURE_GROUP_ID")
        AppendElementText(m_featureId, text, element);
    else if (element == "FEATURE_GROUP_NAME")
        AppendElementText(m_name, text, element);
    return S_OK;
}

// Clears the id as well as the texts, so a group that fails to write leaves 0 rather than the
// previous group's id.
void CBMECatFeatureGroupHandler::ResetCollected(int)
{
    m_propertyGroupId = 0;
    m_featureId.text.clear();
    m_name.text.clear();
}

int32_t CBMECatFeatureGroupHandler::WriteToDatabase(ConnectionRef catalog, ConnectionRef)
{
    g_runCache.ForgetFeatures();
    try {
        // Inside the try, so a platform::Error from fetching the header is logged and flagged like
        // a database failure.
        const auto& h = HeaderBefore("feature system");
        int32_t id = QueryScalarId("SELECT PROPERTYGROUPID FROM PROPERTYGROUP WHERE PROPERTYGROUPFEATUREID = '" +
                                       EscapeSqlQuotes(m_featureId.text) + "' AND SUPPLIERID = '" +
                                       IdText(h.GetSupplierId()) + "'",
                                   catalog);
        // A group with this feature id already exists for the same supplier. Its id is reused,
        // warning 202 is logged and nothing is inserted. A result of 0 or below counts as no row.
        if (id > 0) {
            m_propertyGroupId = id;
            g_uploadLog.LogId(logWarning, 202, m_name.text.c_str(), h.GetSupplierName().c_str());
            return S_OK;
        }
        auto rs = openEmpty(catalog, "SELECT * FROM PROPERTYGROUP WHERE 0=1");
        setField(rs, "PROPERTYGROUPNAME", Variant(m_name.text));
        setField(rs, "PROPERTYGROUPFEATUREID", Variant(m_featureId.text));
        setField(rs, "SUPPLIERID", Variant(h.GetSupplierId()));
        rs->Update();
        m_propertyGroupId = get(rs, "PROPERTYGROUPID");
        rs->Close();
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 204, m_name.text.c_str());
        // Articles of this group would lose their features: the upload must not commit.
        g_bUploadError = true;
    }
    return S_OK;
}

// --- template ---

int32_t CBMECatFeatureTemplateHandler::CollectElement(const std::string& element, const std::string& text,
                                                      AttributeMap attributes)
{
    // atol turns a non-numeric FT_ORDER into 0. Any other element that carries type="free_entry"
    // sets data type 1, and it stays 1 until ResetCollected restores 3.
    if (element == "FT_NAME")
        AppendElementText(m_name, text, element);
    else if (element == "FT_ORDER")
        m_order = static_cast<int32_t>(std::atol(text.c_str()));
    else {
        auto type = attributes.find("type");
        if (type != attributes.end() && type->second == "free_entry")
            m_dataType = 1;
    }
    return S_OK;
}

void CBMECatFeatureTemplateHandler::ResetCollected(int)
{
    m_propertyId = 0;
    m_order = 0;
    m_name.text.clear();
    m_dataType = 3;
}

int32_t CBMECatFeatureTemplateHandler::WriteToDatabase(ConnectionRef catalog, ConnectionRef)
{
    g_runCache.ForgetFeatures();
    try {
        // Templates are matched by name alone, not by supplier, so two suppliers naming a feature
        // alike share one PROPERTY row.
        int32_t id = QueryScalarId("SELECT PROPERTYID FROM PROPERTY WHERE PROPERTYNAME = '" +
                                       EscapeSqlQuotes(m_name.text) + "'",
                                   catalog);
        if (id > 0) {
            m_propertyId = id;
            // An existing property of listed values still gets a g_enumPropertySequences entry, so
            // later code that looks up the id finds its next value number.
            if (m_dataType == 3) {
                int32_t sequence =
                    QueryScalarId("SELECT SEQUENCEID FROM PROPERTYENUM WHERE PROPERTYID=" + IdText(id), catalog);
                g_enumPropertySequences.emplace(id, sequence < 0 ? 0 : sequence);
            }
            g_uploadLog.LogId(logWarning, 230, m_name.text.c_str());
            return S_OK;
        }
        auto rs = openEmpty(catalog, "SELECT * FROM PROPERTY WHERE 0=1");
        setField(rs, "PROPERTYNAME", Variant(m_name.text));
        setField(rs, "DATATYPE", Variant(m_dataType));
        rs->Update();
        m_propertyId = get(rs, "PROPERTYID");
        rs->Close();
        if (m_dataType == 3)
            g_enumPropertySequences.emplace(m_propertyId, 0);
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 167, m_name.text.c_str());
        g_bUploadError = true;
    }
    return S_OK;
}

// --- container ---

CBMECatFeatureSystemHandler::CBMECatFeatureSystemHandler(uint32_t featureIdWidth, uint32_t groupNameWidth,
                                                         uint32_t templateNameWidth)
    : m_group(featureIdWidth, groupNameWidth)
{
    // All ten template handlers are created once here and reused for every feature group;
    // ResetCollected empties them between groups.
    for (auto& t : m_templates)
        t = std::make_unique<CBMECatFeatureTemplateHandler>(templateNameWidth);
}

int32_t CBMECatFeatureSystemHandler::CollectFeatureElement(const std::string& element, const std::string& text,
                                                           AttributeMap attributes, int featureKind, int templateIndex)
{
    // Kind 1 goes to the group. Kind 2 with an index from 0 to 9 goes to that template and sets
    // the count to index+1; for example, index 3 gives a count of 4, so templates 0 to 3 are
    // written. Other kinds and indexes are dropped.
    if (featureKind == 1)
        return m_group.CollectElement(element, text, std::move(attributes));
    if (featureKind == 2 && templateIndex >= 0 && templateIndex < static_cast<int>(m_templates.size())) {
        m_templateCount = templateIndex + 1;
        return m_templates[static_cast<size_t>(templateIndex)]->CollectElement(element, text, std::move(attributes));
    }
    return S_OK;
}

void CBMECatFeatureSystemHandler::ResetCollected(int featureKind)
{
    // Kind 1 resets the group and all templates. Kind 2 resets only the templates, keeping the
    // group's id for linking.
    if (featureKind != 1 && featureKind != 2)
        return;
    if (featureKind == 1)
        m_group.ResetCollected();
    for (auto& t : m_templates)
        t->ResetCollected();
    m_templateCount = 0;
}

int32_t CBMECatFeatureSystemHandler::WriteToDatabase(ConnectionRef catalog, ConnectionRef common)
{
    // The group is written first so that its id exists before any template is linked to it. Every
    // handler shown here returns S_OK even when it fails, so these FAILED checks pass and errors
    // surface only through g_bUploadError.
    int32_t hr = m_group.WriteToDatabase(catalog, common);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < m_templateCount; ++i) {
        auto& t = *m_templates[static_cast<size_t>(i)];
        if (FAILED(hr = t.WriteToDatabase(catalog, common)))
            return hr;
        if (FAILED(hr = MapPropertyToGroup(catalog, t)))
            return hr;
    }
    return S_OK;
}

int32_t CBMECatFeatureSystemHandler::MapPropertyToGroup(ConnectionRef catalog, const CBMECatFeatureTemplateHandler& t)
{
    try {
        // Looks for a link between the group and a property of this template's name. If one
        // exists, warning 168 is logged and no second link is inserted.
        int32_t id = QueryScalarId("SELECT PROPERTYID FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID = '" +
                                       IdText(m_group.GetPropertyGroupId()) +
                                       "' AND PROPERTYID IN ( SELECT PROPERTYID FROM PROPERTY WHERE "
                                       " PROPERTYID = PROPSBYPROPGROUP.PROPERTYID AND PROPERTYNAME = '" +
                                       EscapeSqlQuotes(t.GetFeatureName()) + "' )",
                                   catalog);
        if (id > 0) {
            g_uploadLog.LogId(logWarning, 168, t.GetFeatureName().c_str());
            return S_OK;
        }
        // TABLOCK with HOLDLOCK keeps the table locked until the transaction ends. SEQUENCE takes
        // the template's FT_ORDER value.
        auto rs = openEmpty(catalog, "SELECT * FROM PROPSBYPROPGROUP WITH(TABLOCK, HOLDLOCK) WHERE 0=1");
        setField(rs, "PROPERTYID", Variant(t.GetPropertyId()));
        setField(rs, "PROPERTYGROUPID", Variant(m_group.GetPropertyGroupId()));
        setField(rs, "SEQUENCE", Variant(t.GetFeatureOrder()));
        rs->Update();
        rs->Close();
    } catch (const platform::Error& e) {
        // Logged at warning level, yet g_bUploadError is still set, so the run rolls back.
        g_uploadLog.Log(logWarning, "%s", e.description().c_str());
        g_uploadLog.LogId(logWarning, 171);
        g_bUploadError = true;
    }
    return S_OK;
}

}  // namespace feldrix
