// The catalog group system handler.
#include "tools/feldrix/CBMECatCatalogStructureHandler.h"

#include <cstdlib>
#include <strings.h>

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

namespace {

// Writes one value into the named column of the recordset's current record; every column of the
// node and category rows goes through it.
void set(const std::shared_ptr<Recordset>& rs, const char* column, const Variant& value)
{
    rs->GetFields()->Item(std::string_view(column))->setValue(value);
}

}  // namespace

// The parent id buffer takes the group id width because it holds another group's GROUP_ID.
CBMECatCatalogStructureHandler::CBMECatCatalogStructureHandler(uint32_t groupIdWidth, uint32_t nameWidth,
                                                               uint32_t descriptionWidth)
    : m_groupId(groupIdWidth), m_groupName(nameWidth), m_description(descriptionWidth), m_parentId(groupIdWidth)
{
}

int32_t CBMECatCatalogStructureHandler::CollectElement(const std::string& element, const std::string& text,
                                                       AttributeMap attributes)
{
    // Marks the handler as holding a structure. WriteToDatabase skips batch slots that never
    // received an element.
    m_inUse = true;
    // Text elements are appended, so a text the reader hands over in several chunks arrives whole.
    if (element == "GROUP_ID")
        AppendElementText(m_groupId, text, element);
    else if (element == "GROUP_NAME")
        AppendElementText(m_groupName, text, element);
    else if (element == "GROUP_DESCRIPTION")
        AppendElementText(m_description, text, element);
    else if (element == "PARENT_ID")
        AppendElementText(m_parentId, text, element);
    else if (element == "GROUP_ORDER")
        m_sequence = static_cast<int32_t>(std::atol(text.c_str()));
    else if (element == "CATALOG_STRUCTURE") {
        auto type = attributes.find("type");
        if (type != attributes.end()) {
            // root and node become node type 0 and leaf becomes 1. Any other type, or none, keeps
            // the earlier value, which is 0 after a reset.
            if (type->second == "root" || type->second == "node")
                m_nodeType = 0;
            else if (type->second == "leaf")
                m_nodeType = 1;
        }
    } else if (element == "USER_DEFINED_EXTENSIONS")
        m_extension += text;
    else if (element == "MIME_TYPE")
        m_image = EqualsNoCase(text, "image/jpeg") || EqualsNoCase(text, "image/gif") || EqualsNoCase(text, "image/jpg");
    else if (element == "MIME_SOURCE") {
        if (m_image)
            m_mimeSource = text;
    } else if (element == "MIME_PURPOSE") {
        if (m_image) {
            // The candidate is replaced when its rank is greater than or equal to the new one, so
            // the lowest rank wins and, among equal ranks, the later image. For example, ranks 3,
            // 1, 1 keep the second 1. The source used is the last MIME_SOURCE seen before this
            // purpose.
            int rank = CBMECatHeaderHandler::PurposeRank(text);
            if (!m_iconCandidate || m_iconCandidate->first >= rank)
                m_iconCandidate = std::make_pair(rank, m_mimeSource);
        }
    }
    return S_OK;
}

// The feature kind argument is ignored: a structure has only one kind of content.
void CBMECatCatalogStructureHandler::ResetCollected(int)
{
    m_groupId.text.clear();
    m_groupName.text.clear();
    m_description.text.clear();
    m_parentId.text.clear();
    m_nodeType = m_parentNodeId = m_sequence = m_categoryId = 0;
    m_inUse = false;
    m_extension.clear();
    m_mimeSource.clear();
    m_iconCandidate.reset();
}

int32_t CBMECatCatalogStructureHandler::WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef)
{
    if (!m_inUse)
        return S_OK;
    // The run cache's categories are forgotten before this node may add a category.
    g_runCache.ForgetCategories();
    auto* header = dynamic_cast<CBMECatHeaderHandler*>(g_handlerRegistry.GetHeaderHandler());
    try {
        // A missing header or connection is raised as an error so that it takes the same logging
        // path as a database failure.
        if (!header || !catalogConnection)
            throw platform::Error(E_FAIL, "Feldrix", "No catalog header was read before the catalog groups.");
        return write(catalogConnection, *header);
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 106);
        // A node that is missing leaves the tree incomplete: the upload must not commit.
        g_bUploadError = true;
        // S_OK lets the parse go on; the error flag alone keeps the upload from being committed.
        return S_OK;
    }
}

int32_t CBMECatCatalogStructureHandler::write(ConnectionRef catalogConnection, const CBMECatHeaderHandler& header)
{
    // The catalog id is compared as unsigned decimal text; for example, id 12 gives '12'.
    const std::string catalogId = std::to_string(static_cast<uint32_t>(header.GetCatalogId()));
    // An empty parent id, or 0, makes a top node: m_parentNodeId stays 0 and PARENTNODEID is not
    // set.
    if (!m_parentId.text.empty() && m_parentId.text != "0") {
        int32_t parent = QueryScalarId("SELECT NODEID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1))  WHERE "
                                       "CATALOGID = '" +
                                           catalogId + "'" + " AND GROUPID = '" + EscapeSqlQuotes(m_parentId.text) + "'",
                                       catalogConnection);
        // The parent must already be a row of this catalog. Otherwise message 102 is logged and
        // the node is not written at all.
        if (parent == -1) {
            g_uploadLog.LogId(logError, 102, m_groupId.text.c_str(), m_parentId.text.c_str(), m_groupId.text.c_str());
            g_bUploadError = true;
            return S_OK;
        }
        m_parentNodeId = parent;
    }
    // A leaf gets its category before the node row, so m_categoryId can be stored in CATEGORYID.
    // If the insert failed, the id stays 0 and the column is left unset.
    if (m_nodeType == 1)
        InsertProductCategory(catalogConnection, header);

    auto rs = Recordset::create();
    rs->setActiveConnection(catalogConnection);
    // WHERE 0=1 opens an empty set only to add one row, with the table locked for the insert.
    rs->Open(Variant("SELECT * FROM CATALOGNODE WITH(TABLOCKX,HOLDLOCK) WHERE 0=1"), Variant::missing(),
             platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
    rs->AddNew();
    set(rs, "CATALOGID", Variant(header.GetCatalogId()));
    if (m_parentNodeId != 0)
        set(rs, "PARENTNODEID", Variant(m_parentNodeId));
    if (m_categoryId > 0)
        set(rs, "CATEGORYID", Variant(m_categoryId));
    set(rs, "NODENAME", Variant(m_groupName.text));
    set(rs, "SEQUENCE", Variant(m_sequence));
    set(rs, "NODETYPE", Variant(m_nodeType));
    set(rs, "NODEDESCRIPTION", Variant(m_description.text));
    set(rs, "GROUPID", Variant(m_groupId.text));
    if (!m_extension.empty())
        set(rs, "USERDEFINEDEXTENSION", Variant(m_extension));

    int32_t iconId = -1;
    // The catalog's icon is used only when the node offered no image at all. A node image that
    // does not resolve to a positive id falls straight to the default icon.
    if (m_iconCandidate) {
        int32_t id = GetIconId(m_iconCandidate->second, catalogConnection);
        if (id > 0)
            iconId = id;
    } else if (header.GetCatalogIconId() > 0) {
        iconId = header.GetCatalogIconId();
    }
    if (iconId < 0) {
        iconId = GetDefaultIconId(catalogConnection);
        // Without even a default icon, message 234 is logged and the upload is marked failed, but
        // the row is still written.
        if (iconId < 0) {
            g_uploadLog.LogId(logError, 234);
            g_bUploadError = true;
        }
    }
    set(rs, "ICONID", Variant(iconId));
    rs->UpdateBatch(platform::ado::adAffectAll);
    return S_OK;
}

// Adds the PRODUCTCATEGORY row of a leaf and keeps its CATEGORYID. The name joins the group name,
// the group id and the supplier name, for example "Tools-100-Supplier". On failure the upload is
// marked failed, m_categoryId keeps its value, and S_OK is returned.
int32_t CBMECatCatalogStructureHandler::InsertProductCategory(ConnectionRef catalogConnection,
                                                              const CBMECatHeaderHandler& header)
{
    std::shared_ptr<Recordset> rs;
    try {
        rs = Recordset::create();
        rs->setActiveConnection(catalogConnection);
        rs->Open(Variant("SELECT * FROM PRODUCTCATEGORY WITH(TABLOCKX, HOLDLOCK) WHERE 0=1"), Variant::missing(),
                 platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
        rs->AddNew();
        set(rs, "CATEGORYNAME", Variant(m_groupName.text + "-" + m_groupId.text + "-" + header.GetSupplierName()));
        set(rs, "CATEGORYCLASSIFICATION", Variant(std::string()));
        set(rs, "UNSPSCCODE", Variant(std::string()));
        set(rs, "VERSION", Variant(header.GetCatalogVersion()));
        set(rs, "BUSINESSPARTNERID", Variant(header.GetSupplierId()));
        set(rs, "SUPPLIERCATALOGID", Variant(header.GetSupplierCatalogId()));
        rs->Update();
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 107, m_groupName.text.c_str());
        g_bUploadError = true;
        return S_OK;
    }
    m_categoryId = platform::CLng(rs->GetFields()->Item(std::string_view("CATEGORYID"))->Value());
    return S_OK;
}

}  // namespace feldrix
