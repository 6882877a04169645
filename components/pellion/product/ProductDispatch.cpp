// Product's members in interface slot order for late binding, then IReferentialIntegrity.
// Operations this build does not carry raise the not-available error in their slot.
#include "components/pellion/product/Product.h"

#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Args;
using platform::CBool;
using platform::CDate;
using platform::CDbl;
using platform::CLng;
using platform::CStr;
using platform::InvokeKind;
using platform::Variant;

namespace {

using E = platform::DispatchTable::Entry<Product>;

// Builds an entry with the given name and argument count whose handler always calls
// raiseNotAvailable. The slot still exists, so every later entry keeps its position.
E notAvailable(const char* name, size_t maxArgs)
{
    return E{name, InvokeKind::Method, maxArgs, [name](Product&, Args&) -> Variant { raiseNotAvailable("Product", name); }};
}

}  // namespace

// The table is a function-local static, built once on the first call and shared by every Product.
// In each entry, required(i) demands an argument, while isMissing checks choose defaults for
// optional ones.
const platform::DispatchTable& Product::dispatchTable() const
{
    using R = Product;
    const auto M = InvokeKind::Method;
    // Entries must stay in interface slot order; adding or removing one shifts the slot of every
    // entry after it.
    static const platform::DispatchTable table = platform::DispatchTable::of<Product>({
        notAvailable("Disable", 1),
        notAvailable("Enable", 1),
        notAvailable("Delete", 1),
        E{"Insert20", M, 2, [](R& r, Args& a) { return Variant(r.Insert20(a.required(0), a.required(1))); }},
        E{"Insert", M, 9, [](R& r, Args& a) {
              // All nine arguments are required and converted in declaration order: text, Long,
              // three texts, Boolean, then three texts.
              return Variant(r.Insert(CStr(a.required(0)), CLng(a.required(1)), CStr(a.required(2)), CStr(a.required(3)),
                                      CStr(a.required(4)), CBool(a.required(5)), CStr(a.required(6)),
                                      CStr(a.required(7)), CStr(a.required(8))));
          }},
        E{"Update20", M, 3, [](R& r, Args& a) {
              // The id is converted to a Long; the other two arguments reach Update20 as raw
              // Variants.
              return Variant(r.Update20(CLng(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"SetUpdateDateToNow", M, 1, [](R& r, Args& a) { return r.SetUpdateDateToNow(CLng(a.required(0))); }},
        E{"Update", M, 10, [](R& r, Args& a) {
              // All ten arguments are required; the id and the third argument become Longs and the
              // seventh a Boolean.
              return Variant(r.Update(CLng(a.required(0)), CStr(a.required(1)), CLng(a.required(2)), CStr(a.required(3)),
                                      CStr(a.required(4)), CStr(a.required(5)), CBool(a.required(6)),
                                      CStr(a.required(7)), CStr(a.required(8)), CStr(a.required(9))));
          }},
        E{"GetProduct", M, 1, [](R& r, Args& a) { return Variant(r.GetProduct(CLng(a.required(0)))); }},
        E{"GetProductsAsDRecordSet", M, 7, [](R& r, Args& a) {
              // The first argument is read with a[0] and passed unconverted, unlike the six
              // required ones after it.
              return Variant(r.GetProductsAsDRecordSet(a[0], CStr(a.required(1)), CLng(a.required(2)), CStr(a.required(3)),
                                                       CStr(a.required(4)), CStr(a.required(5)), CStr(a.required(6))));
          }},
        notAvailable("GetProductsByProductCategory", 1),
        notAvailable("getManufacturerID", 1),
        notAvailable("RequisitionPropertiesPresent", 2),
        E{"CreateFavorite", M, 3, [](R& r, Args& a) {
              // A missing third argument becomes -1.
              r.CreateFavorite(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]));
              return Variant();
          }},
        E{"DeleteFavorite", M, 3, [](R& r, Args& a) {
              // As in CreateFavorite, a missing third argument becomes -1.
              r.DeleteFavorite(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]));
              return Variant();
          }},
        notAvailable("RequisitionCommodityPropertiesPresent", 2),
        notAvailable("getProductIDFromPartNum", 2),
        notAvailable("GetCatalogProductsByPartNumber", 4),
        notAvailable("GetProductIDFromSupplierPartNum", 1),
        notAvailable("countProductIDsFromPartNum", 2),
        notAvailable("GetRequisitionLineProperties", 3),
        E{"InsertPrice", M, 5, [](R& r, Args& a) {
              // Id, date and amount are converted; the last two arguments stay raw Variants.
              return Variant(r.InsertPrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)), a.required(3),
                                           a.required(4)));
          }},
        E{"UpdatePrice", M, 5, [](R& r, Args& a) {
              return Variant(r.UpdatePrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)), a.required(3),
                                           a.required(4)));
          }},
        E{"getCatalogPriceAttributes", M, 4, [](R& r, Args& a) {
              // A missing fourth argument becomes -1.0.
              return Variant(r.getCatalogPriceAttributes(CLng(a.required(0)), CDate(a.required(1)), CStr(a.required(2)),
                                                         a.isMissing(3) ? -1.0 : CDbl(a[3])));
          }},
        E{"getERPPrice", M, 9, [](R& r, Args&) { return Variant(r.getERPPrice()); }},
        notAvailable("DeleteCommodity", 1),
        E{"GetBuyerFromCommodity", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerFromCommodity(CStr(a.required(0)))); }},
        notAvailable("GetAllCommodities", 0),
        notAvailable("GetCommodityData", 5),
        notAvailable("GetCategoryName", 1),
        notAvailable("GetTaxcodeInformation", 1),
        notAvailable("GetAllTaxCodes", 0),
        E{"CheckLotSize", M, 2, [](R& r, Args& a) {
              // The id becomes a Long and the quantity a Double.
              return Variant(r.CheckLotSize(CLng(a.required(0)), CDbl(a.required(1))));
          }},
        E{"getMultipleOf", M, 1, [](R& r, Args& a) { return Variant(r.getMultipleOf(CLng(a.required(0)))); }},
        E{"getMinOrderQty", M, 1, [](R& r, Args& a) { return Variant(r.getMinOrderQty(CLng(a.required(0)))); }},
        E{"GetDefaultBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultBuyer(CStr(a.required(0)))); }},
        E{"GetDefaultProductBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultProductBuyer(CLng(a.required(0)))); }},
        E{"GetChargeType", M, 1, [](R& r, Args& a) { return Variant(r.GetChargeType(CStr(a.required(0)))); }},
        E{"GetProductProperties", M, 1, [](R& r, Args& a) { return Variant(r.GetProductProperties(CLng(a.required(0)))); }},
        E{"GetProductPriceLines", M, 1, [](R& r, Args& a) { return Variant(r.GetProductPriceLines(CLng(a.required(0)))); }},
        notAvailable("GetMaxProductId", 0),
        notAvailable("GetAllManufacturers", 0),
        notAvailable("GetManufacturerData", 5),
        notAvailable("InsertManufacturer", 2),
        E{"UpdateProductPropertyValue", M, 3, [](R& r, Args& a) {
              r.UpdateProductPropertyValue(CLng(a.required(0)), CLng(a.required(1)), CStr(a.required(2)));
              // The method returns nothing, so the call answers with an empty Variant.
              return Variant();
          }},
        E{"InsertProductPropertyValue", M, 3, [](R& r, Args& a) {
              r.InsertProductPropertyValue(CLng(a.required(0)), CLng(a.required(1)), CStr(a.required(2)));
              // As above, the call answers with an empty Variant.
              return Variant();
          }},
        notAvailable("ValidateProductAgainstUserCatalogs", 2),
        notAvailable("GetGTIN", 1),
        E{"GetPriceFromPriceLines", M, 2, [](R& r, Args& a) {
              return Variant(r.GetPriceFromPriceLines(CLng(a.required(0)), CDbl(a.required(1))));
          }},
        notAvailable("GetProductFields", 3),
        E{"GetProductEx", M, 1, [](R& r, Args& a) { return Variant(r.GetProductEx(CLng(a.required(0)))); }},
        E{"GetProductDescription", M, 1, [](R& r, Args& a) { return Variant(r.GetProductDescription(CLng(a.required(0)))); }},
        E{"GetProductsByCriteria", M, 3, [](R& r, Args& a) {
              // Supplier and commodity are passed through a[1] and a[2] unconverted. A missing one
              // stays missing and GetProductsByCriteria then drops that filter.
              return Variant(r.GetProductsByCriteria(CLng(a.required(0)), a[1], a[2]));
          }},
        E{"GetProductsByBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsByBuyer(CStr(a.required(0)))); }},
        E{"GetProductsByPartNumber", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsByPartNumber(CStr(a.required(0)))); }},
        E{"GetProductsBySupplier", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsBySupplier(CStr(a.required(0)))); }},
        E{"GetBuyersForProducts", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyersForProducts(a.required(0))); }},
        E{"GetPartNumbersForProducts", M, 1, [](R& r, Args& a) { return Variant(r.GetPartNumbersForProducts(a[0])); }},
        E{"GetProductIdFromPartNumSource", M, 3, [](R& r, Args& a) {
              // Missing flags become -1, which GetProductIdFromPartNumSource treats like a missing
              // flag and skips that filter.
              return Variant(r.GetProductIdFromPartNumSource(CStr(a.required(0)), a.isMissing(1) ? Variant(-1) : a[1],
                                                             a.isMissing(2) ? Variant(-1) : a[2]));
          }},
        E{"GetAlternativeProducts", M, 2, [](R& r, Args& a) {
              // A missing stock flag becomes -1, which GetAlternativeProducts reads as no stock
              // filter.
              return Variant(r.GetAlternativeProducts(CLng(a.required(0)), a.isMissing(1) ? Variant(-1) : a[1]));
          }},
        notAvailable("countStockProductIDsFromPartNum", 1),
        E{"InsertUpdatePrice", M, 6, [](R& r, Args& a) {
              // Six required arguments; the fourth and fifth stay raw Variants.
              return Variant(r.InsertUpdatePrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)),
                                                 a.required(3), a.required(4), CStr(a.required(5))));
          }},
        E{"GetBisItemCode", M, 1, [](R& r, Args& a) { return Variant(r.GetBisItemCode(CStr(a.required(0)))); }},
        E{"InsertMultipleBuyers", M, 2, [](R& r, Args& a) { return Variant(r.InsertMultipleBuyers(a.required(0), a.required(1))); }},
        E{"CreateFavoriteEx", M, 4, [](R& r, Args& a) {
              // A missing third argument becomes -1 but a missing fourth becomes 0.
              // DeleteFavoriteEx uses -1 for both.
              r.CreateFavoriteEx(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]),
                                 a.isMissing(3) ? 0 : CLng(a[3]));
              return Variant();
          }},
        E{"DeleteFavoriteEx", M, 4, [](R& r, Args& a) {
              // Both optional arguments default to -1.
              r.DeleteFavoriteEx(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]),
                                 a.isMissing(3) ? -1 : CLng(a[3]));
              return Variant();
          }},
        E{"InsertUpdatePriceEx", M, 7, [](R& r, Args& a) { return r.InsertUpdatePriceEx(a); }},
        E{"getCatalogPriceAttributesEx", M, 5, [](R& r, Args& a) { return r.getCatalogPriceAttributesEx(a); }},
        E{"GetPriceFromPriceLinesByGroup", M, 2, [](R& r, Args& a) {
              // The id becomes a Long and the group a text.
              return Variant(r.GetPriceFromPriceLinesByGroup(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"getAllServiceProducts", M, 0, [](R& r, Args&) { return r.getAllServiceProducts(); }},
        E{"IsServiceProduct", M, 1, [](R& r, Args& a) { return Variant(r.IsServiceProduct(CLng(a.required(0)))); }},
        E{"countProductIDsFromGivenPartNumOnly", M, 2, [](R& r, Args& a) {
              // A missing catalog string becomes "-1", which the count reads as no catalog filter.
              return Variant(r.countProductIDsFromGivenPartNumOnly(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1])));
          }},
        E{"CountProductIDsForGivenCatalogNodes", M, 3, [](R& r, Args& a) {
              // Missing catalog or node strings become "-1", and each "-1" drops its filter in the
              // count.
              return Variant(r.CountProductIDsForGivenCatalogNodes(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1]),
                                                                   a.isMissing(2) ? "-1" : CStr(a[2])));
          }},
        // IReferentialIntegrity
        notAvailable("Exists", 3),
        notAvailable("BeforeDelete", 3),
    });
    // Returns a reference to the static table, which lives until the program ends.
    return table;
}

}  // namespace pellion
