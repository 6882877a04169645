// CatalogQuery's members in interface slot order for late binding.
#include "components/omrial/CatalogQuery.h"

#include "components/omrial/DRecordset.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace omrial {

using platform::Args;
using platform::CLng;
using platform::CStr;
using platform::Variant;

namespace {

platform::ObjectPtr pageArg(const Args& a) { return a[0].isObject() ? a[0].asObject() : nullptr; }
std::string textOr(const Args& a, size_t i, const char* fallback) { return a.isMissing(i) ? fallback : CStr(a[i]); }
int32_t longOr(const Args& a, size_t i, int32_t fallback) { return a.isMissing(i) ? fallback : CLng(a[i]); }
Variant variantOr(const Args& a, size_t i, Variant fallback) { return a.isMissing(i) ? fallback : a[i]; }
template <class T>
Variant objectOrNothing(std::shared_ptr<T> object)
{
    return object ? Variant(std::move(object)) : Variant::nothing();
}

}  // namespace

const platform::DispatchTable& CatalogQuery::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<CatalogQuery>;
    using R = CatalogQuery;
    using platform::CDate;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<CatalogQuery>({
        E{"GetCatalogProducts", M, 6, [](R& r, Args& a) {
              return objectOrNothing(r.GetCatalogProducts(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                          CLng(a.required(3)), CStr(a.required(4)), CDate(a.required(5))));
          }},
        E{"GetFavoriteProducts", M, 7, [](R& r, Args& a) {
              return objectOrNothing(r.GetFavoriteProducts(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                           CStr(a.required(3)), CDate(a.required(4)),
                                                           textOr(a, 5, "-1"), longOr(a, 6, -1)));
          }},
        E{"GetQuickOrderProducts", M, 6, [](R& r, Args& a) {
              return objectOrNothing(r.GetQuickOrderProducts(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                             CDate(a.required(3)), variantOr(a, 4, Variant("")),
                                                             textOr(a, 5, "-1")));
          }},
        E{"CleanupFavorites", M, 4, [](R& r, Args& a) {
              return Variant(r.CleanupFavorites(CStr(a.required(0)), textOr(a, 1, "-1"), longOr(a, 2, -1), longOr(a, 3, -1)));
          }},
        E{"GetProductData", M, 1, [](R& r, Args& a) { return objectOrNothing(r.GetProductData(CLng(a.required(0)))); }},
        E{"GetProductPropertyData", M, 1, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductPropertyData(CLng(a.required(0))));
          }},
        E{"GetProductAttachmentData", M, 1, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductAttachmentData(CLng(a.required(0))));
          }},
        E{"GetAlternativeProducts", M, 2, [](R& r, Args& a) {
              return objectOrNothing(r.GetAlternativeProducts(CLng(a.required(0)), variantOr(a, 1, Variant(int32_t(-1)))));
          }},
        E{"AlternativeProductsPresent", M, 3, [](R& r, Args& a) {
              return Variant(r.AlternativeProductsPresent(CLng(a.required(0)), CDate(a.required(1)),
                                                          variantOr(a, 2, Variant(int32_t(-1)))));
          }},
        E{"GetCategoryIDForNode", M, 1, [](R& r, Args& a) { return Variant(r.GetCategoryIDForNode(CLng(a.required(0)))); }},
        E{"GetSupplierProducts", M, 6, [](R& r, Args& a) {
              return objectOrNothing(r.GetSupplierProducts(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                           CLng(a.required(3)), textOr(a, 4, ""), textOr(a, 5, "")));
          }},
        E{"GetProductProcurementPrices", M, 4, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductProcurementPrices(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                                   CLng(a.required(3))));
          }},
        E{"GetProductPropertyValues", M, 4, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductPropertyValues(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                                CLng(a.required(3))));
          }},
        E{"GetProductPriceInfo", M, 2, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductPriceInfo(CLng(a.required(0)), CDate(a.required(1))));
          }},
        E{"GetFavoriteProductsEx", M, 8, [](R& r, Args& a) {
              return objectOrNothing(r.GetFavoriteProductsEx(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                             CStr(a.required(3)), CDate(a.required(4)),
                                                             textOr(a, 5, "-1"), longOr(a, 6, -1), longOr(a, 7, 0)));
          }},
        E{"GetProductProcurementPricesEx", M, 5, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductProcurementPricesEx(pageArg(a), CStr(a.required(1)), CLng(a.required(2)),
                                                                     CLng(a.required(3)), CStr(a.required(4))));
          }},
        E{"GetProductPriceInfoEx", M, 3, [](R& r, Args& a) {
              return objectOrNothing(r.GetProductPriceInfoEx(CLng(a.required(0)), CDate(a.required(1)), CStr(a.required(2))));
          }},
        E{"GetProductPropertyDataEx", M, 2, [](R& r, Args& a) {
              bool show = a.isMissing(1) ? false : platform::CBool(a[1]);
              return objectOrNothing(r.GetProductPropertyDataEx(CLng(a.required(0)), show));
          }},
    });
    return table;
}

}  // namespace omrial
