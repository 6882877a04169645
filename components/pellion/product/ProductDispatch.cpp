// Product's members in interface slot order for late binding, then IReferentialIntegrity.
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

using E = platform::DispatchTable::Entry<Product>;

const platform::DispatchTable& Product::dispatchTable() const
{
    using R = Product;
    const auto M = InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<Product>({
        E{"Disable", M, 1, [](R& r, Args& a) { r.Disable(CLng(a.required(0))); return Variant(); }},
        E{"Enable", M, 1, [](R& r, Args& a) { r.Enable(CLng(a.required(0))); return Variant(); }},
        E{"Delete", M, 1, [](R& r, Args& a) { return Variant(r.Delete(CLng(a.required(0)))); }},
        E{"Insert20", M, 2, [](R& r, Args& a) { return Variant(r.Insert20(a.required(0), a.required(1))); }},
        E{"Insert", M, 9, [](R& r, Args& a) {
              return Variant(r.Insert(CStr(a.required(0)), CLng(a.required(1)), CStr(a.required(2)), CStr(a.required(3)),
                                      CStr(a.required(4)), CBool(a.required(5)), CStr(a.required(6)),
                                      CStr(a.required(7)), CStr(a.required(8))));
          }},
        E{"Update20", M, 3, [](R& r, Args& a) {
              return Variant(r.Update20(CLng(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"SetUpdateDateToNow", M, 1, [](R& r, Args& a) { return r.SetUpdateDateToNow(CLng(a.required(0))); }},
        E{"Update", M, 10, [](R& r, Args& a) {
              return Variant(r.Update(CLng(a.required(0)), CStr(a.required(1)), CLng(a.required(2)), CStr(a.required(3)),
                                      CStr(a.required(4)), CStr(a.required(5)), CBool(a.required(6)),
                                      CStr(a.required(7)), CStr(a.required(8)), CStr(a.required(9))));
          }},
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
        E{"InsertPrice", M, 5, [](R& r, Args& a) {
              return Variant(r.InsertPrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)), a.required(3),
                                           a.required(4)));
          }},
        E{"UpdatePrice", M, 5, [](R& r, Args& a) {
              return Variant(r.UpdatePrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)), a.required(3),
                                           a.required(4)));
          }},
        E{"getCatalogPriceAttributes", M, 4, [](R& r, Args& a) {
              return Variant(r.getCatalogPriceAttributes(CLng(a.required(0)), CDate(a.required(1)), CStr(a.required(2)),
                                                         a.isMissing(3) ? -1.0 : CDbl(a[3])));
          }},
        E{"getERPPrice", M, 9, [](R& r, Args&) { return Variant(r.getERPPrice()); }},
        E{"DeleteCommodity", M, 1, [](R& r, Args& a) { return Variant(r.DeleteCommodity(CStr(a.required(0)))); }},
        E{"GetBuyerFromCommodity", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerFromCommodity(CStr(a.required(0)))); }},
        E{"GetAllCommodities", M, 0, [](R& r, Args&) -> Variant { r.GetAllCommodities(); }},
        E{"GetCommodityData", M, 5, [](R& r, Args& a) {
              return Variant(r.GetCommodityData(a[0], CStr(a.required(1)), CLng(a.required(2)), a[3],
                                                a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"GetCategoryName", M, 1, [](R& r, Args& a) { return Variant(r.GetCategoryName(CLng(a.required(0)))); }},
        E{"GetTaxcodeInformation", M, 1, [](R& r, Args& a) { return Variant(r.GetTaxcodeInformation(CStr(a.required(0)))); }},
        E{"GetAllTaxCodes", M, 0, [](R& r, Args&) { return Variant(r.GetAllTaxCodes()); }},
        E{"CheckLotSize", M, 2, [](R& r, Args& a) {
              return Variant(r.CheckLotSize(CLng(a.required(0)), CDbl(a.required(1))));
          }},
        E{"getMultipleOf", M, 1, [](R& r, Args& a) { return Variant(r.getMultipleOf(CLng(a.required(0)))); }},
        E{"getMinOrderQty", M, 1, [](R& r, Args& a) { return Variant(r.getMinOrderQty(CLng(a.required(0)))); }},
        E{"GetDefaultBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultBuyer(CStr(a.required(0)))); }},
        E{"GetDefaultProductBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultProductBuyer(CLng(a.required(0)))); }},
        E{"GetChargeType", M, 1, [](R& r, Args& a) { return Variant(r.GetChargeType(CStr(a.required(0)))); }},
        E{"GetProductProperties", M, 1, [](R& r, Args& a) { return Variant(r.GetProductProperties(CLng(a.required(0)))); }},
        E{"GetProductPriceLines", M, 1, [](R& r, Args& a) { return Variant(r.GetProductPriceLines(CLng(a.required(0)))); }},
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
        E{"UpdateProductPropertyValue", M, 3, [](R& r, Args& a) {
              r.UpdateProductPropertyValue(CLng(a.required(0)), CLng(a.required(1)), CStr(a.required(2)));
              return Variant();
          }},
        E{"InsertProductPropertyValue", M, 3, [](R& r, Args& a) {
              r.InsertProductPropertyValue(CLng(a.required(0)), CLng(a.required(1)), CStr(a.required(2)));
              return Variant();
          }},
        E{"ValidateProductAgainstUserCatalogs", M, 2, [](R& r, Args& a) {
              return Variant(r.ValidateProductAgainstUserCatalogs(CStr(a.required(0)), a.required(1)));
          }},
        E{"GetGTIN", M, 1, [](R& r, Args& a) { return Variant(r.GetGTIN(CLng(a.required(0)))); }},
        E{"GetPriceFromPriceLines", M, 2, [](R& r, Args& a) {
              return Variant(r.GetPriceFromPriceLines(CLng(a.required(0)), CDbl(a.required(1))));
          }},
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
        E{"InsertUpdatePrice", M, 6, [](R& r, Args& a) {
              return Variant(r.InsertUpdatePrice(CLng(a.required(0)), CDate(a.required(1)), CDbl(a.required(2)),
                                                 a.required(3), a.required(4), CStr(a.required(5))));
          }},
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
