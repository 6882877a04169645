// The update of an existing article: the whole product in a product update, only its
// prices in a price update.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include <optional>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

// Brings a stored product up to date. In a product update (transaction type 2) the PRODUCT row,
// features, prices and references are all rewritten. In a price update (type 3) only the prices
// are replaced.
int32_t CBMECatArticleHandler::UpdateProduct(ConnectionRef catalog, ConnectionRef)
{
    const auto& h = HeaderBefore("articles");
    // Type 1 is set by T_NEW_CATALOG: a new catalog holds nothing to update, so the article is
    // only warned about and skipped with S_OK.
    if (g_nTransactionType == 1) {
        g_uploadLog.LogId(logWarning, 146, m_supplierAid.text.c_str());
        return S_OK;
    }
    // Looked up first: an article the catalog does not hold adds no unit or manufacturer.
    if (GetProductIDfromDB(catalog) == -1) {
        g_uploadLog.LogId(logError, 147, m_supplierAid.text.c_str());
        return E_FAIL;
    }
    if (g_nTransactionType == 2)
        PrepareProductRow(catalog);
    const std::string rowCondition = " WHERE PRODUCTID=" + IdText(m_productId) + " AND VERSION = '" +
                                     EscapeSqlQuotes(h.GetCatalogVersion()) + "' ORDER BY PRODUCTID";
    // Opens the article's row with the given columns through a keyset cursor and optimistic
    // locking, so fields can be changed and saved. A failed open is logged with message 148 and
    // the error is passed on to the caller.
    auto openRow = [&](const std::string& columns) {
        auto rs = Recordset::create();
        rs->setActiveConnection(catalog);
        try {
            rs->Open(Variant("SELECT " + columns + " FROM PRODUCT" + rowCondition), Variant::missing(),
                     platform::ado::adOpenKeyset, platform::ado::adLockOptimistic, -1);
        } catch (const platform::Error&) {
            g_uploadLog.LogId(logError, 148, m_supplierAid.text.c_str());
            throw;
        }
        return rs;
    };

    if (g_nTransactionType == 2) {
        auto rs = openRow("*");
        // No row matches the product id in the header's catalog version. It is logged with message
        // 149, and S_OK lets the load go on with the next article.
        if (rs->AtEOF()) {
            g_uploadLog.LogId(logError, 149, m_supplierAid.text.c_str());
            rs->Close();
            return S_OK;
        }
        // A failure in any column or in Update is logged with the database's description and marks
        // the upload failed. Property values and features are still rewritten below.
        try {
            auto set = [&](const char* column, const Variant& value) {
                rs->GetFields()->Item(std::string_view(column))->setValue(value);
            };
            set("BUYFROMPARTNUMBER", Variant(m_supplierAid.text));
            set("PARTNUMBER", Variant(m_buyerAid.text.empty() ? m_supplierAid.text : m_buyerAid.text));
            set("PRODUCTDESCRIPTION", Variant(m_shortDescription.text));
            set("PRODUCTREMARK", Variant(m_longDescription.text));
            set("UNITCODE", Variant(m_orderUnit.text));
            set("BUSINESSPARTNERID", Variant(h.GetSupplierId()));
            set("MFRPARTNUMBER", Variant(m_mfrPartNumber.text));
            // An empty manufacturer id or commodity code leaves the stored value as it was instead
            // of blanking it.
            if (!m_manufacturerId.empty())
                set("MANUFACTURERID", Variant(m_manufacturerId));
            set("MINORDERQTY", Variant(m_minQuantity));
            set("MULTIPLEOF", Variant(m_quantityInterval));
            set("DATEUPDATED", Variant(platform::Today()));
            set("DELIVERYLEADTIME", Variant(m_deliveryTime));
            set("PRICEQUANTITY", Variant(m_priceQuantity));
            set("SUPPLIERCATALOGID", Variant(h.GetSupplierCatalogId()));
            if (!m_commodityCode.empty())
                set("COMMODITYCODE", Variant(m_commodityCode));
            set("IMAGEFILENAME", Variant(GetImageSource()));
            set("USERDEFINEDEXTENSION", Variant(m_userDefinedExtensions));
            rs->Update();
            // The id is read back from the saved row; the deletes and writes that follow use it.
            m_productId = platform::CLng(rs->GetFields()->Item(std::string_view("PRODUCTID"))->Value());
            rs->Close();
        } catch (const platform::Error& e) {
            g_uploadLog.LogId(logError, 232, m_supplierAid.text.c_str(), e.description().c_str());
            g_bUploadError = true;
        }
        // Stored property values are dropped before the features are written again, so features no
        // longer in the file disappear from the product.
        DeleteProductPropertyValues(m_productId, catalog);
        WriteFeatures(catalog);
    } else {
        auto rs = openRow("PRICEQUANTITY");
        if (rs->AtEOF()) {
            g_uploadLog.LogId(logError, 149, m_supplierAid.text.c_str());
            rs->Close();
            return S_OK;
        }
        // The stored price quantity divides the new prices; none stored counts as 1.
        Variant stored = rs->GetFields()->Item(std::string_view("PRICEQUANTITY"))->Value();
        // For example, NULL, 0 or -5 all end as 1, while 100 stays 100.
        m_priceQuantity = stored.isNull() ? 0 : platform::CLng(stored);
        if (m_priceQuantity <= 0)
            m_priceQuantity = 1;
        rs->Close();
    }

    // Prices whose dates are unusable do not replace the stored ones.
    platform::Date start;
    std::optional<platform::Date> end;
    // CheckDates fills start and end from the price details. Only when it succeeds are the old
    // prices deleted and the new ones inserted, so a failing check keeps the stored prices whole.
    if (!FAILED(m_priceDetails->CheckDates(*this, start, end))) {
        DeleteProductPrices(m_productId, catalog);
        m_priceDetails->InsertPrice(*this, catalog);
    }

    // Alternative products and references are replaced in a product update only; a price update
    // leaves them as they are.
    if (g_nTransactionType == 2) {
        DeleteAlternativeProducts(m_productId, catalog);
        for (const auto& reference : m_references)
            WriteReference(*reference, m_productId, catalog, true);
    }
    return S_OK;
}

}  // namespace feldrix
