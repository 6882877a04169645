// Product's price tiers (CATALOGPRODUCTPRICE): writing one tier from parallel arrays, and
// choosing the tier that applies on a day for a quantity, its amounts converted into the
// caller's currency by Corvane.Currency. The object's current price group (m_sGroupBy)
// narrows both to the group's tiers and the general ones.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/DecimalNumber.h"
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
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// A Null value becomes a zero Currency. Any other value goes through CCur, so text that CCur
// cannot convert fails there.
platform::Currency NullToCurrency(const Variant& value)
{
    return value.isNull() ? platform::Currency{} : platform::CCur(value);
}

// The tier's row by its key: product, effective date, quantity limit and price group. The
// general group is the empty text or Null, as the reader treats it.
std::string tierStatement(int32_t productId, platform::Date effective, double quantityTo, const std::string& group)
{
    // Each statement gets a fresh encoder, unlike the per-thread one used for product look-ups.
    support::Utilities encoder;
    std::string sql = "SELECT * FROM CATALOGPRODUCTPRICE WHERE PRODUCTID=" + std::to_string(productId) +
                      " AND PRICEEFFECTIVEDATE=" + encoder.SQLEncodeDateTime(Variant(effective)) +
                      " AND QUANTITYTO=" + platform::formatDouble(quantityTo);
    // The group is compared as the exact encoded text. An empty group must match both stored forms
    // of the general tier, because the writer below stores a cleared group as Null.
    if (group.empty())
        sql += " AND (GROUPBY =N'' OR GROUPBY IS NULL)";
    else
        sql += " AND GROUPBY =" + encoder.SQLEncodeStr(group);
    return sql;
}

// This runs on both the success and the failure paths of InsertUpdatePrice. An add or edit still
// pending is cancelled before the close. Errors while tidying up are swallowed so they cannot
// replace the error being reported. The pointer is always reset, so a second call does nothing.
void closeCancellingEdit(std::shared_ptr<Recordset>& rs) noexcept
{
    try {
        if (rs && rs->State() == adStateOpen) {
            if (rs->EditMode() == adEditAdd || rs->EditMode() == adEditInProgress)
                rs->CancelUpdate();
            rs->Close();
        }
    } catch (...) {
    }
    rs.reset();
}

}  // namespace

bool Product::InsertPrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo, const Variant& iFields,
                          const Variant& iValues)
{
    // Passes "insert" to InsertUpdatePrice, which compares the action lower-cased and also accepts
    // "insertupdate".
    return InsertUpdatePrice(iProductID, iPriceEffDate, iQuantityTo, iFields, iValues, "insert");
}

bool Product::UpdatePrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo, const Variant& iFields,
                          const Variant& iValues)
{
    return InsertUpdatePrice(iProductID, iPriceEffDate, iQuantityTo, iFields, iValues, "update");
}

bool Product::InsertUpdatePrice(int32_t iProductID, platform::Date iPriceEffDate, double iQuantityTo,
                                const Variant& iFields, const Variant& iValues, const std::string& iAction)
{
    std::shared_ptr<Recordset> rs;
    try {
        // iFields and iValues are parallel arrays: fields.at(i) names the column that values.at(i)
        // fills. For that reason both must be arrays, and the next check requires identical
        // bounds.
        if (!iFields.isArray() || !iValues.isArray())
            platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
        const platform::SafeArray& fields = iFields.asArray();
        const platform::SafeArray& values = iValues.asArray();
        if (fields.lbound() != values.lbound() || fields.ubound() != values.ubound())
            platform::raiseStandard(platform::err::SubscriptOutOfRange, "Pellion");

        {
            // The CURRENCYCODE taken from the parallel arrays is checked by the referential
            // checker before the price table is touched. A false answer refuses the write with
            // eReferenceRefused, and nothing is opened.
            auto checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
            Variant args[] = {Variant("Pellion"), Variant("CATALOGPRODUCTPRICE"),
                              Variant(platform::SafeArray::vector({Variant("CURRENCYCODE")})),
                              Variant(platform::SafeArray::vector({support::Gen_LookupValue("CURRENCYCODE", iFields, iValues)}))};
            if (!platform::CBool(checker->invoke("CheckReferences", args)))
                throw platform::Error(
                    eReferenceRefused, "Pellion.Product",
                    "The catalog product price record you are trying to insert has an invalid reference to another record");
        }

        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        const std::string action = platform::LCase(iAction);
        const bool insert = action == "insert";
        // An insert opens a statement that matches no row, giving an empty keyset recordset that
        // is used only to add a row. Every other action locates the existing tier by its key under
        // the object's current price group.
        rs->Open(Variant(insert ? std::string("SELECT * FROM CATALOGPRODUCTPRICE WHERE 0=1")
                                : tierStatement(iProductID, iPriceEffDate, iQuantityTo, m_sGroupBy)),
                 Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        // "insert" always adds a row. "insertupdate" adds when no tier matched and otherwise edits
        // the match. "update", or any other action, edits the matched tier and fails with
        // NoCurrentRecord when none exists. The key columns are set only on a new row; on an edit
        // they keep their stored values unless iFields names them.
        if (insert || (action == "insertupdate" && rs->AtEOF())) {
            rs->AddNew();
            rs->GetFields()->Item(std::string_view("PRODUCTID"))->setValue(Variant(iProductID));
            rs->GetFields()->Item(std::string_view("PRICEEFFECTIVEDATE"))->setValue(Variant(iPriceEffDate));
            rs->GetFields()->Item(std::string_view("QUANTITYTO"))->setValue(Variant(iQuantityTo));
        } else if (rs->AtEOF()) {
            throw platform::Error(hr::NoCurrentRecord, "Pellion.Product",
                                  "Product " + std::to_string(iProductID) + " has no price tier from " +
                                      platform::CStr(Variant(iPriceEffDate)) + " up to the quantity " +
                                      platform::formatDouble(iQuantityTo) + " for this price group to update");
        }

        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i) {
            const std::string name = platform::CStr(fields.at(i));
            const std::string upper = platform::UCase(name);
            Variant value = values.at(i);
            // Column names are compared upper-cased. An empty string in PRICEEXPIRYDATE becomes
            // Null, which the readers treat as never expiring. An empty GROUPBY becomes Null, the
            // general group.
            if (upper == "PRICEEXPIRYDATE" && value.isString() && value.asString().empty()) {
                value = Variant::null();
            } else if ((upper == "DISCOUNTPERC" || upper == "PRICETAXPERCENTAGE") && !value.isNull()) {
                // Percentages keep two decimals, a half going to the even neighbour: 0.125 is 0.12.
                value = Variant(DecimalNumber::fromDouble(platform::CDbl(value)).rounded(2).toDouble());
            } else if (upper == "GROUPBY" && value.isString() && value.asString().empty()) {
                value = Variant::null();
            }
            // The column is looked up by the name as given, not by its upper-cased form.
            rs->GetFields()->Item(std::string_view(name))->setValue(value);
        }
        rs->Update();
        // The recordset is closed and released before the connection is closed and the vote is
        // cast.
        closeCancellingEdit(rs);
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        // The failure path first cancels any pending row and closes the recordset, then votes to
        // abort and reports.
        closeCancellingEdit(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.InsertUpdatePrice");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::getCatalogPriceAttributes(int32_t i_lProductID, platform::Date i_dDate,
                                                                         const std::string& i_sCurrencyCode,
                                                                         double i_fQuantity)
{
    try {
        support::Utilities encoder;
        // The day is encoded once and bounds both dates. A tier applies when it took effect on or
        // before the day and expires on or after it, or has no expiry.
        const std::string day = encoder.SQLEncodeDate(Variant(i_dDate));
        std::string sql = "SELECT CURRENCYCODE, PRICE, DISCOUNTPERC, DISCOUNTAMOUNT, "
                          "PRICETAXPERCENTAGE, FREIGHTCOST FROM CATALOGPRODUCTPRICE "
                          "WHERE PRODUCTID=" +
                          std::to_string(i_lProductID) + " AND " + "(GROUPBY = " + encoder.SQLEncodeStr(m_sGroupBy) +
                          "OR GROUPBY = '' OR GROUPBY IS NULL) AND " + "PRICEEFFECTIVEDATE<=" + day + " AND " +
                          "(PRICEEXPIRYDATE>=" + day + " OR PRICEEXPIRYDATE IS NULL) ";
        // -1 means no quantity, which adds neither a quantity filter nor an ORDER BY. Otherwise
        // only tiers whose QUANTITYTO reaches the quantity are kept, smallest limit first. For
        // example, tiers up to 10, 50 and 100 with quantity 30 leave 50 and 100, and the 50 row is
        // the one read below.
        if (i_fQuantity != -1)
            sql += "AND QUANTITYTO>=" + platform::formatDouble(i_fQuantity) + " ORDER BY QUANTITYTO";

        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute(sql);
        auto result = platform::Dictionary::create();
        // With no matching tier, all five keys hold integer 0. No CURRENCYCODE key is returned in
        // either case.
        if (rs->AtEOF()) {
            for (const char* key : {"PRICE", "DISCOUNTPERC", "DISCOUNTAMOUNT", "PRICETAXPERCENTAGE", "FREIGHTCOST"})
                result->Add(Variant(key), Variant(int16_t(0)));
        } else {
            // Only the first row read is used. Its currency is the source of every conversion
            // below.
            const std::string from = platform::CStr(field(*rs, "CURRENCYCODE"));
            auto currency = support::Gen_GetComponent("Corvane.Currency");
            // The tier's currency, the caller's currency, the amount (Null as zero) and i_dDate
            // are passed to ConvertAmount, and its answer is read as Currency.
            auto convert = [&](const char* column) {
                Variant args[] = {Variant(from), Variant(i_sCurrencyCode), Variant(NullToCurrency(field(*rs, column))),
                                  Variant(i_dDate)};
                return platform::CCur(currency->invoke("ConvertAmount", args));
            };
            result->Add(Variant("PRICE"), Variant(convert("PRICE")));
            // The percentages are not converted; a Null percentage only becomes zero.
            result->Add(Variant("DISCOUNTPERC"), Variant(NullToCurrency(field(*rs, "DISCOUNTPERC"))));
            result->Add(Variant("DISCOUNTAMOUNT"), Variant(convert("DISCOUNTAMOUNT")));
            result->Add(Variant("PRICETAXPERCENTAGE"), Variant(NullToCurrency(field(*rs, "PRICETAXPERCENTAGE"))));
            result->Add(Variant("FREIGHTCOST"), Variant(convert("FREIGHTCOST")));
        }
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getCatalogPriceAttributes");
        throw;
    }
}

// Always returns null.
platform::ObjectPtr Product::getERPPrice()
{
    // Prices from the back end are not asked here: the answer is no dictionary.
    return nullptr;
}

}  // namespace pellion
