// Product's property values (PRODUCTPROPVALUE) and price lines for the pages: the two
// lists, the single-value writers, and the price of a quantity from the price lines.
#include <set>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Utilities.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Rows numbered "1", "2", ... in the order read, each a dictionary of the named columns.
std::shared_ptr<platform::Dictionary> numberedRows(const std::string& sql, std::initializer_list<const char*> columns)
{
    // Each call opens its own connection and closes it once every row has been read.
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
    auto rs = cn->Execute(sql);
    auto rows = platform::Dictionary::create();
    // The counter is 16 bits and is checked before each row, so the 32768th row raises Overflow
    // instead of wrapping the key.
    int16_t number = 0;
    for (; !rs->AtEOF(); rs->MoveNext()) {
        if (number == INT16_MAX)  // the pages count rows in 16 bits
            platform::raiseStandard(platform::err::Overflow, "Pellion");
        auto row = platform::Dictionary::create();
        for (const char* column : columns)
            row->Add(Variant(column), field(*rs, column));
        // Keys are decimal strings starting at "1", in the order the statement returns rows. An
        // empty result gives an empty dictionary.
        rows->Add(Variant(std::to_string(++number)), Variant(row));
    }
    rs->Close();
    cn.close();
    return rows;
}

}  // namespace

std::shared_ptr<platform::Dictionary> Product::GetProductProperties(int32_t iProductID)
{
    try {
        // Rows are joined on PROPERTYID and sorted by PROPERTYNAME, so row "1" holds the
        // alphabetically first property.
        return numberedRows("SELECT PROPERTY.PROPERTYID, PROPERTYNAME, DATATYPE, VALUE FROM PROPERTY, PRODUCTPROPVALUE "
                            "WHERE PROPERTY.PROPERTYID = PRODUCTPROPVALUE.PROPERTYID AND PRODUCTPROPVALUE.PRODUCTID=" +
                                std::to_string(iProductID) + " ORDER BY PROPERTYNAME",
                            {"PROPERTYID", "PROPERTYNAME", "DATATYPE", "VALUE"});
    } catch (...) {
        support::Err_Raise("Pellion.Product.GetProductProperties");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetProductPriceLines(int32_t iProductID)
{
    try {
        // There is no ORDER BY, so the row numbers follow whatever order the database returns.
        return numberedRows("SELECT * FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=" + std::to_string(iProductID),
                            {"PRODUCTID", "PRICEEFFECTIVEDATE", "CURRENCYCODE", "PRICEEXPIRYDATE", "PRICE",
                             "DISCOUNTPERC", "DISCOUNTAMOUNT", "PRICETAXPERCENTAGE", "QUANTITYTO", "GROUPBY"});
    } catch (...) {
        support::Err_Raise("Pellion.Product.GetProductPriceLines");
        throw;
    }
}

void Product::UpdateProductPropertyValue(int32_t iProductID, int32_t iPropertyId, const std::string& iValue)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        // The value is quoted with Gen_SqlQuote inside N'...', and the ids are written as numbers.
        // When no row matches the pair, nothing changes and no error is raised here.
        cn->Execute("UPDATE PRODUCTPROPVALUE SET VALUE=N'" + support::Gen_SqlQuote(iValue) +
                    "' WHERE PRODUCTID=" + std::to_string(iProductID) + " AND PROPERTYID=" + std::to_string(iPropertyId));
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.UpdateProductPropertyValue");
        throw;
    }
}

void Product::InsertProductPropertyValue(int32_t iProductID, int32_t iPropertyId, const std::string& iValue)
{
    std::shared_ptr<Recordset> rs;
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        // An empty recordset is opened only to add one row. No check for an existing value of the
        // same product and property is made here.
        rs->Open(Variant("SELECT * FROM PRODUCTPROPVALUE WHERE 0=1"), Variant(cn.get()), adOpenDynamic, adLockOptimistic);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("PROPERTYID"))->setValue(Variant(iPropertyId));
        rs->GetFields()->Item(std::string_view("PRODUCTID"))->setValue(Variant(iProductID));
        rs->GetFields()->Item(std::string_view("VALUE"))->setValue(Variant(iValue));
        rs->Update();
        rs->Close();
        rs.reset();
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        // A pending add is cancelled and the recordset closed before the abort vote. Errors during
        // this tidying are swallowed, so the original error is the one reported.
        try {
            if (rs && rs->State() == adStateOpen) {
                if (rs->EditMode() == adEditAdd)
                    rs->CancelUpdate();
                rs->Close();
            }
        } catch (...) {
        }
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.InsertProductPropertyValue");
        throw;
    }
}

double Product::GetPriceFromPriceLines(int32_t i_lProductID, double i_fQuantity)
{
    bool notFound = false;
    try {
        // The line with the largest quantity limit not above the quantity, among the lines
        // valid today for the current price group or for every group; a line of the group
        // wins over a general one of the same limit.
        support::Utilities encoder;
        const std::string today = encoder.SQLEncodeDate(Variant(platform::Today()));
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        // Descending QUANTITYTO puts the chosen limit first. For example, lines up to 1, 10 and 50
        // with quantity 30 leave 10 and 1, and 10 leads.
        auto rs = cn->Execute("SELECT PRICE, QUANTITYTO, CURRENCYCODE, GROUPBY FROM CATALOGPRODUCTPRICE"
                              " WHERE PRODUCTID =" + std::to_string(i_lProductID) +
                              " AND QUANTITYTO <= " + platform::formatDouble(i_fQuantity) +
                              " AND PRICEEFFECTIVEDATE<=" + today + " AND (PRICEEXPIRYDATE>=" + today +
                              " OR PRICEEXPIRYDATE IS NULL) AND (GROUPBY = " + encoder.SQLEncodeStr(m_sGroupBy) +
                              " OR GROUPBY = '' OR GROUPBY IS NULL) ORDER BY QUANTITYTO DESC");
        // No fitting line raises eProductIdNotFound, even when the product exists. The flag lets
        // the catch pass this error through unchanged.
        if (rs->AtEOF()) {
            notFound = true;
            rs->Close();
            cn.close();
            support::MTS_SetAbort();
            throw platform::Error(perr::eProductIdNotFound, "Pellion.Product.GetPriceFromPriceLines",
                                  "ProductId not found");
        }
        // A bare price means something only when the lines that compete for it share a
        // currency: the group's lines at the chosen limit if there are any, else the general
        // ones there. Lines at lower limits never compete.
        struct Competitors {
            Variant price;
            std::set<std::string> currencies;
        } group, general;
        const double top = platform::CDbl(field(*rs, "QUANTITYTO"));
        // Only the rows sharing the top limit are read; the loop stops at the first lower limit.
        for (; !rs->AtEOF() && platform::CDbl(field(*rs, "QUANTITYTO")) == top; rs->MoveNext()) {
            // A row counts as a group line only when a group is set and GROUPBY equals it
            // upper-cased. The query returns only that group or general rows, so every other row
            // is general.
            const bool groupLine = !m_sGroupBy.empty() &&
                                   platform::UCase(support::Gen_NullToString(field(*rs, "GROUPBY"))) == platform::UCase(m_sGroupBy);
            Competitors& lines = groupLine ? group : general;
            lines.currencies.insert(platform::UCase(support::Gen_NullToString(field(*rs, "CURRENCYCODE"))));
            // Each side keeps the first price it sees. Later rows at the same limit only add their
            // currency.
            if (lines.price.isEmpty())
                lines.price = field(*rs, "PRICE");
        }
        rs->Close();
        cn.close();
        // The group side wins whenever it holds any line. For example, at limit 10, one group line
        // in EUR beside general lines in EUR and USD returns the group price. Without that group
        // line, the general side has two currencies and raises InvalidProcedureCall.
        const Competitors& chosen = group.currencies.empty() ? general : group;
        const Variant price = chosen.price;
        if (chosen.currencies.size() > 1)
            throw platform::Error(platform::err::InvalidProcedureCall, "Pellion.Product",
                                  "The price lines of product " + std::to_string(i_lProductID) +
                                      " for this quantity are in more than one currency");
        // The price is converted to double only after the currency check has passed.
        const double result = platform::CDbl(price);
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        if (notFound)
            throw;  // reaches the caller as raised, neither logged nor wrapped
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetPriceFromPriceLines");
        throw;
    }
}

}  // namespace pellion
