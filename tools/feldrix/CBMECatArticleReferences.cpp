// References to similar articles: an ALTERNATIVEPRODUCTS row when the target is loaded,
// otherwise kept until the file ends.
#include "tools/feldrix/CBMECatArticleReferences.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

// WriteReference adds to it only when called with defer and the target look-up gave -1;
// ResolveDeferredReferences empties it.
std::vector<CBMECatArticleReference> g_deferredReferences;

int32_t GetalternativeProductIDfromDB(const std::string& partNumber, const std::string& catalogVersion,
                                      int32_t catalogId, const std::string& supplierCatalogId, ConnectionRef catalog)
{
    const auto& h = HeaderBefore("articles");
    // A reference without its own catalog version is looked up in the header's version.
    const std::string& version = catalogVersion.empty() ? h.GetCatalogVersion() : catalogVersion;
    // ART_ID_TO names the supplier's article id, as the article look-up does.
    std::string sql = "SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER = '" + EscapeSqlQuotes(partNumber) +
                      "' " + "AND BUSINESSPARTNERID=" + IdText(h.GetSupplierId()) + " AND VERSION = '" +
                      EscapeSqlQuotes(version) + "' " + CatalogProductCondition(catalogId, supplierCatalogId) +
                      " ORDER BY PRODUCTID";
    // A failing query is logged with message 161 and answered with -1, the same value as no match,
    // so the caller may defer the reference.
    try {
        return QueryScalarId(sql, catalog);
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 161, partNumber.c_str());
        return -1;
    }
}

int32_t WriteReference(const CBMECatArticleReference& reference, int32_t productId, ConnectionRef catalog, bool defer)
{
    int32_t target;
    // A reference that names a catalog first resolves that catalog's id from its supplier catalog
    // id and version.
    if (!reference.catalogId.empty()) {
        int32_t catalogId = QueryScalarId("SELECT CATALOGID FROM CATALOG WHERE SUPPLIERCATALOGID = '" +
                                              EscapeSqlQuotes(reference.catalogId) + "' AND VERSION ='" +
                                              EscapeSqlQuotes(reference.catalogVersion) +
                                              "' ORDER BY SUPPLIERCATALOGID,CATALOGID",
                                          catalog);
        // A catalog that cannot be found gives target 0, which is neither written nor deferred,
        // unlike the -1 of a missing article.
        target = catalogId == -1 ? 0
                                 : GetalternativeProductIDfromDB(reference.targetArticleId, reference.catalogVersion,
                                                                 catalogId, reference.catalogId, catalog);
    } else {
        // Without a catalog in the reference, the header's catalog is searched.
        target = GetalternativeProductIDfromDB(reference.targetArticleId, reference.catalogVersion,
                                               HeaderBefore("articles").GetCatalogId(), HeaderBefore("articles").GetSupplierCatalogId(), catalog);
    }
    if (target != 0 && target != -1) {
        auto rs = Recordset::create();
        rs->setActiveConnection(catalog);
        // The empty keyset recordset serves only for AddNew; the hints lock ALTERNATIVEPRODUCTS
        // for the insert.
        rs->Open(Variant("SELECT * FROM ALTERNATIVEPRODUCTS WITH (TABLOCKX, HOLDLOCK) WHERE 0=1"), Variant::missing(),
                 platform::ado::adOpenKeyset, platform::ado::adLockPessimistic, -1);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("ORIGINALPRODUCT"))->setValue(Variant(productId));
        rs->GetFields()->Item(std::string_view("ALTERNATIVEPRODUCT"))->setValue(Variant(target));
        // A failed Update is logged with both product ids and flags the run as failed; the method
        // still returns S_OK.
        try {
            rs->Update();
        } catch (const platform::Error&) {
            g_uploadLog.LogId(logError, 160, productId, target);
            g_bUploadError = true;
        }
    } else if (target == -1 && defer) {
        // The copy keeps the referring product id, so the reference can be written later without
        // the article that made it.
        CBMECatArticleReference copy = reference;
        copy.referringProductId = productId;
        g_deferredReferences.push_back(copy);
    }
    return S_OK;
}

void ResolveDeferredReferences()
{
    // Moving the list out and clearing it leaves the global empty even when a write throws.
    // WriteReference runs with defer false, so nothing is added back during the loop.
    auto pending = std::move(g_deferredReferences);
    g_deferredReferences.clear();
    // Without an open catalog connection, the pending references are dropped.
    if (pending.empty() || !g_catalogConnection)
        return;
    try {
        // The first error thrown ends the loop, so the references after it are not attempted.
        for (const auto& reference : pending)
            WriteReference(reference, reference.referringProductId, g_catalogConnection, false);
    } catch (const platform::Error& e) {
        // A failing look-up leaves references unwritten: the upload must not commit.
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_bUploadError = true;
    }
}

}  // namespace feldrix
