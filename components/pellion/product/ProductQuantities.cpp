// Product's order rules (lot multiple and minimum quantity) and the buyer and charge type a
// requisition line of a product or commodity defaults to.
#include <cmath>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/DecimalNumber.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Wraps the code as a Unicode SQL literal, N'...', with the text passed through Gen_SqlQuote;
// every commodity lookup in this file builds its WHERE clause with it.
std::string commodityLiteral(const std::string& code) { return "N'" + support::Gen_SqlQuote(code) + "'"; }

// Null and a numeric zero both mean the product sets no rule for that column, so neither one
// restricts the quantity.
bool isNullOrZero(const Variant& value) { return value.isNull() || platform::CDbl(value) == 0; }

// One column of one product as a double, 0 for no product or Null.
double productNumber(const char* column, int32_t productId)
{
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
    auto rs = cn->Execute(std::string("SELECT ") + column + " FROM PRODUCT WHERE PRODUCTID=" + std::to_string(productId));
    // A missing product and a Null column both give 0, so callers of productNumber cannot tell the
    // two apart.
    double value = rs->AtEOF() ? 0 : support::Gen_NullToZero(field(*rs, column));
    rs->Close();
    cn.close();
    return value;
}

}  // namespace

// Returns false for an unknown product, for a quantity that is not a whole number of MULTIPLEOF,
// or for one below MINORDERQTY; the minimum is checked only once the multiple has passed.
bool Product::CheckLotSize(int32_t iProductID, double iQuantity)
{
    try {
        bool result = true;
        // Decimal arithmetic throughout: 0.3 is a multiple of 0.1.
        const DecimalNumber quantity = DecimalNumber::fromDouble(iQuantity);
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT MINORDERQTY, MULTIPLEOF FROM PRODUCT WHERE PRODUCTID=" + std::to_string(iProductID));
        if (rs->AtEOF()) {
            result = false;
        } else {
            const Variant& multiple = field(*rs, "MULTIPLEOF");
            if (!isNullOrZero(multiple)) {
                const DecimalNumber m = DecimalNumber::fromDouble(platform::CDbl(multiple));
                // Example: with quantity 0.3 and multiple 0.1, the double quotient comes out near
                // 3 but not exactly 3, rounding gives 3, and 0.1 times 3 in decimal is exactly
                // 0.3, so the quantity passes. With quantity 7 and multiple 2, 3.5 rounds to 4, 8
                // differs from 7, and the quantity fails.
                const double n = std::nearbyint(quantity.toDouble() / m.toDouble());  // half to even
                DecimalNumber product;
                // The rounded count only proposes a candidate; the decision is the exact decimal
                // product compared with the quantity. A multiplication that times reports as
                // failed also refuses the quantity.
                if (!m.times(n, product) || compare(product, quantity) != 0)
                    result = false;
            }
            const Variant& minimum = field(*rs, "MINORDERQTY");
            // A quantity equal to the minimum passes; only a strictly smaller one is refused.
            if (result && !isNullOrZero(minimum) &&
                compare(quantity, DecimalNumber::fromDouble(platform::CDbl(minimum))) < 0)
                result = false;
        }
        rs->Close();
        cn.close();
        // The success vote is cast only after the recordset and the connection are closed.
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.Checklotsize");
        throw;
    }
}

double Product::getMultipleOf(int32_t iProductID)
{
    try {
        // 0 comes back both when the product does not exist and when it has no multiple;
        // CheckLotSize treats both alike as no lot rule.
        double value = productNumber("MULTIPLEOF", iProductID);
        support::MTS_SetComplete();
        return value;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getmultipleof");
        throw;
    }
}

double Product::getMinOrderQty(int32_t iProductID)
{
    try {
        // As with the multiple, 0 stands for an unknown product, a Null minimum or a stored zero.
        double value = productNumber("MINORDERQTY", iProductID);
        support::MTS_SetComplete();
        return value;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getMinOrderQty");
        throw;
    }
}

std::string Product::GetBuyerFromCommodity(const std::string& iCommodity)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT USERID FROM COMMODITY WHERE COMMODITYCODE = " + commodityLiteral(iCommodity));
        // An unknown commodity is an error here. It is raised inside the try, so it also gets the
        // abort vote and Err_Raise.
        if (rs->AtEOF())
            throw platform::Error(perr::eCommodityNotFound, "Pellion.Product",
                                  "Commodity '" + iCommodity + "' not present");
        // A Null USERID goes through Gen_NullToString and is not treated as a missing commodity.
        std::string buyer = support::Gen_NullToString(field(*rs, "USERID"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return buyer;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getbuyerfromcommodity");
        throw;
    }
}

std::string Product::GetDefaultProductBuyer(int32_t iProductID)
{
    try {
        Variant buyer, commodity, partner;
        {
            // The product row is read in its own block, so its connection is closed before any
            // commodity query opens another.
            ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
            auto rs = cn->Execute("SELECT USERID, COMMODITYCODE, BUSINESSPARTNERID FROM PRODUCT WHERE PRODUCTID=" +
                                  std::to_string(iProductID));
            if (rs->AtEOF())
                throw platform::Error(perr::eProductNotFound, "Pellion.Product.GetProduct", "Product not present");
            buyer = field(*rs, "USERID");
            commodity = field(*rs, "COMMODITYCODE");
            partner = field(*rs, "BUSINESSPARTNERID");
            rs->Close();
            cn.close();
        }
        // The product's own buyer, then its commodity's, then its supplier's.
        std::string result;
        // Any non-Null USERID wins and stops the fallback, even a blank one. Example: the
        // product's buyer is Null, commodity C has a Null buyer and the partner is 42; the
        // commodity query gives an empty string, so GetBuyer(42) decides the buyer.
        if (!buyer.isNull()) {
            result = platform::CStr(buyer);
        } else {
            if (!commodity.isNull()) {
                const std::string code = platform::CStr(commodity);
                ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
                auto rs = cn->Execute("SELECT USERID FROM COMMODITY WHERE COMMODITYCODE=" + commodityLiteral(code));
                // A commodity that the product names but the COMMODITY table lacks is an error,
                // not a reason to go on to the supplier.
                if (rs->AtEOF())
                    throw platform::Error(perr::eCommodityNotFound, "Pellion.Product",
                                          "Commodity '" + code + "' of product " + std::to_string(iProductID) +
                                              " not present");
                result = support::Gen_NullToString(field(*rs, "USERID"));
                rs->Close();
                cn.close();
            }
            // The supplier is asked only when the commodity gave no buyer text or the product has
            // no commodity.
            if (result.empty() && !partner.isNull()) {
                auto businessPartner = support::Gen_GetComponent("Corvane.BusinessPartner");
                // The partner id is passed as a long to the external component's GetBuyer, and its
                // answer is converted to text. A product with no buyer of its own, no commodity
                // buyer and no partner yields an empty string.
                result = platform::CStr(businessPartner->call("GetBuyer", platform::CLng(partner)));
            }
        }
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetDefaultProductBuyer");
        throw;
    }
}

std::string Product::GetChargeType(const std::string& iCommodityCode)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT CHARGETYPECODE FROM COMMODITY WHERE COMMODITYCODE=" + commodityLiteral(iCommodityCode));
        // Unlike GetBuyerFromCommodity, an unknown commodity is no error here. It yields an empty
        // charge type, and so does a Null CHARGETYPECODE.
        std::string chargeType = rs->AtEOF() ? std::string() : support::Gen_NullToString(field(*rs, "CHARGETYPECODE"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return chargeType;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getChargetype");
        throw;
    }
}

}  // namespace pellion
