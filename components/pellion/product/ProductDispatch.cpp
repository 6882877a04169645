// Product's members in interface slot order for late binding, then IReferentialIntegrity.
// Operations this build does not carry raise the not-available error in their slot.
#include "components/pellion/product/Product.h"

#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Args;
using platform::CLng;
using platform::CStr;
using platform::InvokeKind;
using platform::Variant;

namespace {

using E = platform::DispatchTable::Entry<Product>;

E notAvailable(const char* name, size_t maxArgs)
{
    return E{name, InvokeKind::Method, maxArgs, [name](Product&, Args&) -> Variant { raiseNotAvailable("Product", name); }};
}

}  // namespace

const platform::DispatchTable& Product::dispatchTable() const
{
    using R = Product;
    const auto M = InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<Product>({
        E{"Disable", M, 1, [](R& r, Args& a) { r.Disable(CLng(a.required(0))); return Variant(); }},
        E{"Enable", M, 1, [](R& r, Args& a) { r.Enable(CLng(a.required(0))); return Variant(); }},
        E{"Delete", M, 1, [](R& r, Args& a) { return Variant(r.Delete(CLng(a.required(0)))); }},
        notAvailable("Insert20", 2),
        notAvailable("Insert", 9),
        notAvailable("Update20", 3),
        notAvailable("SetUpdateDateToNow", 1),
        notAvailable("Update", 10),
        E{"GetProduct", M, 1, [](R& r, Args& a) { return Variant(r.GetProduct(CLng(a.required(0)))); }},
        E{"GetProductsAsDRecordSet", M, 7, [](R& r, Args& a) {
              return Variant(r.GetProductsAsDRecordSet(a[0], CStr(a.required(1)), CLng(a.required(2)), CStr(a.required(3)),
                                                       CStr(a.required(4)), CStr(a.required(5)), CStr(a.required(6))));
          }},
        E{"GetProductsByProductCategory", M, 1,
          [](R& r, Args& a) { return Variant(r.GetProductsByProductCategory(CLng(a.required(0)))); }},
        E{"getManufacturerID", M, 1, [](R& r, Args& a) { return Variant(r.getManufacturerID(CLng(a.required(0)))); }},
        E{"RequisitionPropertiesPresent", M, 2, [](R& r, Args& a) {
              return Variant(r.RequisitionPropertiesPresent(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"CreateFavorite", M, 3, [](R& r, Args& a) {
              r.CreateFavorite(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]));
              return Variant();
          }},
        E{"DeleteFavorite", M, 3, [](R& r, Args& a) {
              r.DeleteFavorite(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]));
              return Variant();
          }},
        E{"RequisitionCommodityPropertiesPresent", M, 2, [](R& r, Args& a) {
              return Variant(r.RequisitionCommodityPropertiesPresent(CStr(a.required(0)), CStr(a.required(1))));
          }},
        E{"getProductIDFromPartNum", M, 2, [](R& r, Args& a) {
              return Variant(r.getProductIDFromPartNum(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1])));
          }},
        E{"GetCatalogProductsByPartNumber", M, 4, [](R& r, Args& a) {
              a.required(2);
              return Variant(r.GetCatalogProductsByPartNumber(CStr(a.required(0)), CLng(a.required(1)), a.ref(2),
                                                              a.isMissing(3) ? "-1" : CStr(a[3])));
          }},
        E{"GetProductIDFromSupplierPartNum", M, 1,
          [](R& r, Args& a) { return Variant(r.GetProductIDFromSupplierPartNum(CStr(a.required(0)))); }},
        E{"countProductIDsFromPartNum", M, 2, [](R& r, Args& a) {
              return Variant(r.countProductIDsFromPartNum(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1])));
          }},
        E{"GetRequisitionLineProperties", M, 3, [](R& r, Args& a) {
              return Variant(r.GetRequisitionLineProperties(CStr(a.required(0)), CStr(a.required(1)), CLng(a.required(2))));
          }},
        notAvailable("InsertPrice", 5),
        notAvailable("UpdatePrice", 5),
        notAvailable("getCatalogPriceAttributes", 4),
        notAvailable("getERPPrice", 9),
        E{"DeleteCommodity", M, 1, [](R& r, Args& a) { return Variant(r.DeleteCommodity(CStr(a.required(0)))); }},
        notAvailable("GetBuyerFromCommodity", 1),
        E{"GetAllCommodities", M, 0, [](R& r, Args&) -> Variant { r.GetAllCommodities(); }},
        E{"GetCommodityData", M, 5, [](R& r, Args& a) {
              return Variant(r.GetCommodityData(a[0], CStr(a.required(1)), CLng(a.required(2)), a[3],
                                                a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"GetCategoryName", M, 1, [](R& r, Args& a) { return Variant(r.GetCategoryName(CLng(a.required(0)))); }},
        E{"GetTaxcodeInformation", M, 1, [](R& r, Args& a) { return Variant(r.GetTaxcodeInformation(CStr(a.required(0)))); }},
        E{"GetAllTaxCodes", M, 0, [](R& r, Args&) { return Variant(r.GetAllTaxCodes()); }},
        notAvailable("CheckLotSize", 2),
        notAvailable("getMultipleOf", 1),
        notAvailable("getMinOrderQty", 1),
        E{"GetDefaultBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultBuyer(CStr(a.required(0)))); }},
        notAvailable("GetDefaultProductBuyer", 1),
        notAvailable("GetChargeType", 1),
        notAvailable("GetProductProperties", 1),
        notAvailable("GetProductPriceLines", 1),
        E{"GetMaxProductId", M, 0, [](R& r, Args&) { return Variant(r.GetMaxProductId()); }},
        E{"GetAllManufacturers", M, 0, [](R& r, Args&) -> Variant { r.GetAllManufacturers(); }},
        E{"GetManufacturerData", M, 5, [](R& r, Args& a) {
              return Variant(r.GetManufacturerData(a[0], CStr(a.required(1)), CLng(a.required(2)), a[3],
                                                   a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"InsertManufacturer", M, 2, [](R& r, Args& a) {
              r.InsertManufacturer(CStr(a.required(0)), CStr(a.required(1)));
              return Variant();
          }},
        notAvailable("UpdateProductPropertyValue", 3),
        notAvailable("InsertProductPropertyValue", 3),
        E{"ValidateProductAgainstUserCatalogs", M, 2, [](R& r, Args& a) {
              return Variant(r.ValidateProductAgainstUserCatalogs(CStr(a.required(0)), a.required(1)));
          }},
        E{"GetGTIN", M, 1, [](R& r, Args& a) { return Variant(r.GetGTIN(CLng(a.required(0)))); }},
        notAvailable("GetPriceFromPriceLines", 2),
        E{"GetProductFields", M, 3, [](R& r, Args& a) {
              return Variant(r.GetProductFields(a.required(0), a.isMissing(1) ? -1 : CLng(a[1]),
                                                a.isMissing(2) ? std::string() : CStr(a[2])));
          }},
        E{"GetProductEx", M, 1, [](R& r, Args& a) { return Variant(r.GetProductEx(CLng(a.required(0)))); }},
        E{"GetProductDescription", M, 1, [](R& r, Args& a) { return Variant(r.GetProductDescription(CLng(a.required(0)))); }},
        E{"GetProductsByCriteria", M, 3, [](R& r, Args& a) {
              return Variant(r.GetProductsByCriteria(CLng(a.required(0)), a[1], a[2]));
          }},
        E{"GetProductsByBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsByBuyer(CStr(a.required(0)))); }},
        E{"GetProductsByPartNumber", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsByPartNumber(CStr(a.required(0)))); }},
        E{"GetProductsBySupplier", M, 1, [](R& r, Args& a) { return Variant(r.GetProductsBySupplier(CStr(a.required(0)))); }},
        E{"GetBuyersForProducts", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyersForProducts(a.required(0))); }},
        E{"GetPartNumbersForProducts", M, 1, [](R& r, Args& a) { return Variant(r.GetPartNumbersForProducts(a[0])); }},
        E{"GetProductIdFromPartNumSource", M, 3, [](R& r, Args& a) {
              return Variant(r.GetProductIdFromPartNumSource(CStr(a.required(0)), a.isMissing(1) ? Variant(-1) : a[1],
                                                             a.isMissing(2) ? Variant(-1) : a[2]));
          }},
        E{"GetAlternativeProducts", M, 2, [](R& r, Args& a) {
              return Variant(r.GetAlternativeProducts(CLng(a.required(0)), a.isMissing(1) ? Variant(-1) : a[1]));
          }},
        E{"countStockProductIDsFromPartNum", M, 1,
          [](R& r, Args& a) { return Variant(r.countStockProductIDsFromPartNum(CStr(a.required(0)))); }},
        notAvailable("InsertUpdatePrice", 6),
        E{"GetBisItemCode", M, 1, [](R& r, Args& a) { return Variant(r.GetBisItemCode(CStr(a.required(0)))); }},
        E{"InsertMultipleBuyers", M, 2, [](R& r, Args& a) { return Variant(r.InsertMultipleBuyers(a.required(0), a.required(1))); }},
        E{"CreateFavoriteEx", M, 4, [](R& r, Args& a) {
              r.CreateFavoriteEx(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]),
                                 a.isMissing(3) ? 0 : CLng(a[3]));
              return Variant();
          }},
        E{"DeleteFavoriteEx", M, 4, [](R& r, Args& a) {
              r.DeleteFavoriteEx(CStr(a.required(0)), CLng(a.required(1)), a.isMissing(2) ? -1 : CLng(a[2]),
                                 a.isMissing(3) ? -1 : CLng(a[3]));
              return Variant();
          }},
        E{"InsertUpdatePriceEx", M, 7, [](R& r, Args& a) { return r.InsertUpdatePriceEx(a); }},
        E{"getCatalogPriceAttributesEx", M, 5, [](R& r, Args& a) { return r.getCatalogPriceAttributesEx(a); }},
        E{"GetPriceFromPriceLinesByGroup", M, 2, [](R& r, Args& a) {
              return Variant(r.GetPriceFromPriceLinesByGroup(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"getAllServiceProducts", M, 0, [](R& r, Args&) { return r.getAllServiceProducts(); }},
        E{"IsServiceProduct", M, 1, [](R& r, Args& a) { return Variant(r.IsServiceProduct(CLng(a.required(0)))); }},
        E{"countProductIDsFromGivenPartNumOnly", M, 2, [](R& r, Args& a) {
              return Variant(r.countProductIDsFromGivenPartNumOnly(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1])));
          }},
        E{"CountProductIDsForGivenCatalogNodes", M, 3, [](R& r, Args& a) {
              return Variant(r.CountProductIDsForGivenCatalogNodes(CStr(a.required(0)), a.isMissing(1) ? "-1" : CStr(a[1]),
                                                                   a.isMissing(2) ? "-1" : CStr(a[2])));
          }},
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args& a) {
              return Variant(r.Exists(std::string(), a.required(1), a.required(2)));
          }},
        E{"BeforeDelete", M, 3, [](R& r, Args& a) {
              return Variant(r.BeforeDelete(std::string(), a.required(1), a.required(2)));
          }},
    });
    return table;
}

}  // namespace pellion
