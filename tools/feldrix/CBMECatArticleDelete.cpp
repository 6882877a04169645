// The delete of an article: its product's rows go when nothing else refers to the product,
// otherwise the product is only disabled; and the row deletes the update shares.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

namespace {

// Traxis.ReferentialChecker, by its class identifier as every server the loader creates.
constexpr const char* ReferentialCheckerClass = "{B9C5E91D-7184-4F36-B97C-8AF8B40FC35D}";

// Runs one statement; a failure becomes an error line naming the product id and, unless
// the caller tries again, dooms the upload.
void deleteRows(ConnectionRef catalog, const std::string& sql, int32_t productId, int messageId, bool final = true)
{
    try {
        catalog->Execute(sql + IdText(productId));
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, messageId, static_cast<long>(productId));
        if (final)
            g_bUploadError = true;
    }
}

}  // namespace

int32_t CBMECatArticleHandler::DeleteProductPrices(int32_t productId, ConnectionRef catalog)
{
    deleteRows(catalog, "DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=", productId, 165);
    return S_OK;
}

int32_t CBMECatArticleHandler::DeleteProductPropertyValues(int32_t productId, ConnectionRef catalog)
{
    deleteRows(catalog, "DELETE FROM PRODUCTPROPVALUE WHERE PRODUCTID=", productId, 163);
    return S_OK;
}

int32_t CBMECatArticleHandler::DeleteAlternativeProducts(int32_t productId, ConnectionRef catalog)
{
    deleteRows(catalog, "DELETE FROM ALTERNATIVEPRODUCTS WHERE ORIGINALPRODUCT=", productId, 164);
    return S_OK;
}

int32_t CBMECatArticleHandler::DeleteProductCategoryLinks(int32_t productId, ConnectionRef catalog, int messageId)
{
    // The first try (229) is repeated by the caller; only the second one's failure counts.
    deleteRows(catalog, "DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=", productId, messageId, messageId != 229);
    return S_OK;
}

void CBMECatArticleHandler::DisableProduct(int32_t productId, ConnectionRef catalog)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(catalog);
    rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=" + IdText(productId)), Variant::missing(),
             platform::ado::adOpenKeyset, platform::ado::adLockOptimistic, -1);
    rs->GetFields()->Item(std::string_view("DISABLED"))->setValue(Variant(int32_t(1)));
    rs->Update();
}

int32_t CBMECatArticleHandler::DeleteProduct(int32_t productId, ConnectionRef catalog)
{
    try {
        catalog->Execute("DELETE FROM PRODUCT WHERE PRODUCTID=" + IdText(productId));
        return S_OK;
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 151, m_supplierAid.text.c_str());
    }
    try {
        DisableProduct(productId, catalog);
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 151, m_supplierAid.text.c_str());
        g_bUploadError = true;
    }
    return S_OK;
}

int32_t CBMECatArticleHandler::DeleteArticle(ConnectionRef catalog, ConnectionRef)
{
    if (g_nTransactionType == 1) {
        g_uploadLog.LogId(logWarning, 150, m_supplierAid.text.c_str());
        return S_OK;
    }
    int32_t productId = GetProductIDfromDB(catalog);
    if (productId == -1) {
        g_uploadLog.LogId(logError, 152, m_supplierAid.text.c_str());
        return S_OK;
    }
    auto checker = platform::CreateObject(ReferentialCheckerClass);
    auto names = platform::SafeArray::vector({Variant("PRODUCTID")});
    auto values = platform::SafeArray::vector({Variant(productId)});
    bool mayDelete = checker->call("CheckDelete", "Pellion", "PRODUCT", Variant(names), Variant(values)).asBool();
    if (mayDelete) {
        DeleteProductPrices(productId, catalog);
        DeleteProductPropertyValues(productId, catalog);
        DeleteProductCategoryLinks(productId, catalog, 229);
        DeleteProductCategoryLinks(productId, catalog, 166);
        DeleteProduct(productId, catalog);
    } else {
        // Still in use: every row of the product stays, it is only disabled.
        try {
            DisableProduct(productId, catalog);
        } catch (const platform::Error&) {
            g_uploadLog.LogId(logError, 151, m_supplierAid.text.c_str());
            g_bUploadError = true;
        }
    }
    return S_OK;
}

}  // namespace feldrix
