// Catalog's members in interface slot order for late binding, then the two members of
// the outside server's referential-integrity interface, which callers reach by name.
#include "components/pellion/catalog/Catalog.h"

#include "components/support/ErrorHandling.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace pellion {

using platform::Args;
using platform::CBool;
using platform::CInt;
using platform::CLng;
using platform::CStr;
using platform::Variant;

namespace {

// Turns a null pointer into Nothing rather than wrapping it. It is used for the readers whose
// answer may be no object.
template <class T>
Variant objectOrNothing(const std::shared_ptr<T>& object)
{
    return object ? Variant(object) : Variant::nothing();
}

}  // namespace

// The members run in interface slot order, so moving an entry changes a member's slot. Each
// entry's number is how many arguments the member takes. The retired members keep their interface
// count, though their C++ form takes no arguments and always raises.
const platform::DispatchTable& Catalog::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Catalog>;
    using R = Catalog;
    // Every entry is invoked as a method; none is a property.
    const auto M = platform::InvokeKind::Method;
    // Built once as a function-local static and shared by every Catalog instance. Entries that end
    // in "-> Variant" never return, because the member they call always raises.
    static const platform::DispatchTable table = platform::DispatchTable::of<Catalog>({
        E{"GetAllCatalogs", M, 0, [](R& r, Args&) { return Variant(r.GetAllCatalogs()); }},
        E{"GetProductCategoryData", M, 5, [](R& r, Args& a) {
              // The page must be passed, but anything that is not an object, such as Null, reaches
              // the method as a null pointer instead of failing here.
              const Variant& page = a.required(0);
              // The id array is forwarded as given, so a missing one stays missing. A missing sort
              // list becomes the empty text.
              return Variant(r.GetProductCategoryData(page.isObject() ? page.asObject() : nullptr, CStr(a.required(1)),
                                                      CLng(a.required(2)), a[3],
                                                      a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"GetVisibleProductCategories", M, 1, [](R& r, Args& a) {
              // The method's parameter is a non-const reference, which a.ref(0) supplies.
              return Variant(r.GetVisibleProductCategories(a.ref(0)));
          }},
        E{"GetCatalog", M, 1, [](R& r, Args& a) { return Variant(r.GetCatalog(CLng(a.required(0)))); }},
        E{"getName", M, 1, [](R& r, Args& a) { return Variant(r.getName(CLng(a.required(0)))); }},
        E{"getActive", M, 1, [](R& r, Args& a) { return Variant(r.getActive(CLng(a.required(0)))); }},
        E{"getApproval", M, 1, [](R& r, Args& a) { return Variant(r.getApproval(CLng(a.required(0)))); }},
        E{"CopyCatalog", M, 3, [](R& r, Args&) -> Variant { r.CopyCatalog(); }},
        E{"DeleteProductCategory", M, 1, [](R& r, Args&) -> Variant { r.DeleteProductCategory(); }},
        E{"InsertProductCategory", M, 2, [](R& r, Args&) -> Variant { r.InsertProductCategory(); }},
        E{"UpdateProductCategory", M, 2, [](R& r, Args&) -> Variant { r.UpdateProductCategory(); }},
        E{"GetFavoriteFolders", M, 1, [](R& r, Args& a) { return Variant(r.GetFavoriteFolders(CStr(a.required(0)))); }},
        E{"GetFavoriteFolderName", M, 2, [](R& r, Args& a) {
              return Variant(r.GetFavoriteFolderName(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"InsertFavoriteFolder", M, 2, [](R& r, Args&) -> Variant { r.InsertFavoriteFolder(); }},
        E{"UpdateFavoriteFolderName", M, 3, [](R& r, Args&) -> Variant { r.UpdateFavoriteFolderName(); }},
        E{"GetFavoriteFolderID", M, 2, [](R& r, Args& a) {
              return Variant(r.GetFavoriteFolderID(CStr(a.required(0)), CStr(a.required(1))));
          }},
        E{"DeleteFavoriteFolder", M, 2, [](R& r, Args&) -> Variant { r.DeleteFavoriteFolder(); }},
        E{"GetAllUserAuthorizedCatalogNodes", M, 2, [](R& r, Args& a) {
              // The catalog list is forwarded unconverted, so an omitted list keeps its missing
              // state.
              return Variant(r.GetAllUserAuthorizedCatalogNodes(CStr(a.required(0)), a[1]));
          }},
        E{"GetUserCatalogNodesByLevel", M, 3, [](R& r, Args& a) {
              // CInt gives the level the method's 16-bit type. A null answer, for a negative level
              // or for level 0 without a catalog-wide grant, reaches the caller as Nothing.
              return objectOrNothing(
                  r.GetUserCatalogNodesByLevel(CStr(a.required(0)), CLng(a.required(1)), CInt(a.required(2))));
          }},
        E{"IsViewOnlyCatalog", M, 2, [](R& r, Args& a) {
              return Variant(r.IsViewOnlyCatalog(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"IsViewOnlyCatalogNode", M, 2, [](R& r, Args& a) {
              // The id array goes through unconverted: catalog first, then the node's ancestors
              // from the top, then the node.
              return Variant(r.IsViewOnlyCatalogNode(CStr(a.required(0)), a.required(1)));
          }},
        E{"GetNodeLevel", M, 2, [](R& r, Args& a) {
              return Variant(r.GetNodeLevel(CLng(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetTopAuthorizedLevel", M, 2, [](R& r, Args& a) {
              return Variant(r.GetTopAuthorizedLevel(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"IsEntireCatalogAuthorized", M, 2, [](R& r, Args& a) {
              return Variant(r.IsEntireCatalogAuthorized(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"GetProfileCatalogIDs", M, 1, [](R& r, Args& a) { return Variant(r.GetProfileCatalogIDs(CStr(a.required(0)))); }},
        E{"GetUserCatalogIDs", M, 1, [](R& r, Args& a) { return Variant(r.GetUserCatalogIDs(CStr(a.required(0)))); }},
        E{"ClearUserCatalogIDs", M, 2, [](R& r, Args&) -> Variant { r.ClearUserCatalogIDs(); }},
        E{"UpdateUserCatalogIDs", M, 3, [](R& r, Args&) -> Variant { r.UpdateUserCatalogIDs(); }},
        E{"PopulateUserNodes", M, 1, [](R& r, Args&) -> Variant { r.PopulateUserNodes(); }},
        E{"GetCatalogUsers", M, 2, [](R& r, Args& a) {
              // Omitted arguments become -1 and false, the same defaults as the declaration. The
              // result is already a Variant and is returned as is.
              return r.GetCatalogUsers(a.isMissing(0) ? -1 : CLng(a[0]), a.isMissing(1) ? false : CBool(a[1]));
          }},
        E{"IsAuthorizedCatalogNode", M, 2, [](R& r, Args& a) {
              return Variant(r.IsAuthorizedCatalogNode(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"IsViewOnlyCatalogNodeEx", M, 2, [](R& r, Args& a) {
              return Variant(r.IsViewOnlyCatalogNodeEx(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"InsertCatalogNodeByBP", M, 3, [](R& r, Args&) -> Variant { r.InsertCatalogNodeByBP(); }},
        E{"GetBPFromCatalogNodeByBP", M, 2, [](R& r, Args&) -> Variant { r.GetBPFromCatalogNodeByBP(); }},
        E{"UpdateCatalogNodeByBP", M, 3, [](R& r, Args&) -> Variant { r.UpdateCatalogNodeByBP(); }},
        E{"DeleteCatalogNodeByBP", M, 2, [](R& r, Args&) -> Variant { r.DeleteCatalogNodeByBP(); }},
        E{"GetAllShopOutCatalogFolders", M, 0, [](R& r, Args&) { return r.GetAllShopOutCatalogFolders(); }},
        E{"GetShopOutFolderDetails", M, 1, [](R& r, Args&) -> Variant { r.GetShopOutFolderDetails(); }},
        E{"GetFolderAuthenticationDetails", M, 2, [](R& r, Args&) -> Variant { r.GetFolderAuthenticationDetails(); }},
        E{"GetBottomAuthorizedLevel", M, 2, [](R& r, Args& a) {
              return Variant(r.GetBottomAuthorizedLevel(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"GetUserTopLevelCatalogNodes", M, 2, [](R& r, Args& a) {
              return Variant(r.GetUserTopLevelCatalogNodes(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"UseCatalogLayOutParameter", M, 1, [](R& r, Args& a) {
              return Variant(r.UseCatalogLayOutParameter(CLng(a.required(0))));
          }},
        E{"GetCatalogByBP", M, 1, [](R& r, Args& a) { return Variant(r.GetCatalogByBP(CLng(a.required(0)))); }},
        E{"GetValidProductCatalogs", M, 3, [](R& r, Args& a) {
              // The catalog list and node flag are forwarded as given, missing or not.
              return Variant(r.GetValidProductCatalogs(a.required(0), a[1], a[2]));
          }},
        E{"GetVisibilitiesByCategories", M, 1, [](R& r, Args& a) {
              // The argument is not required here, so even a missing one reaches the method. No
              // object comes back as Nothing.
              return objectOrNothing(r.GetVisibilitiesByCategories(a[0]));
          }},
        E{"GetJoinVisibilitiesByCategories", M, 1, [](R& r, Args& a) {
              return objectOrNothing(r.GetJoinVisibilitiesByCategories(a[0]));
          }},
        E{"GetProductCategoriesByName", M, 1, [](R& r, Args& a) {
              // The answer is either an array of category ids or Null, already in Variant form.
              return r.GetProductCategoriesByName(CStr(a.required(0)));
          }},
        E{"GetVisibilityDescByID", M, 1, [](R& r, Args& a) {
              return objectOrNothing(r.GetVisibilityDescByID(a[0]));
          }},
        E{"IsOrderCatalogNodeEx", M, 2, [](R& r, Args& a) {
              return Variant(r.IsOrderCatalogNodeEx(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetCatalogNodeHierarchy", M, 1, [](R& r, Args& a) {
              return Variant(r.GetCatalogNodeHierarchy(CLng(a.required(0))));
          }},
        E{"IsOrderCatalog", M, 2, [](R& r, Args& a) {
              return Variant(r.IsOrderCatalog(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetShopOutFolderDetailsEx", M, 1, [](R& r, Args& a) {
              // The recordset is returned wrapped in a Variant.
              return Variant(r.GetShopOutFolderDetailsEx(CLng(a.required(0))));
          }},
        E{"GetBPFromCatalogNodeByBPEx", M, 2, [](R& r, Args& a) {
              // The answer looks like "12;40;7", or "" when there is no binding.
              return Variant(r.GetBPFromCatalogNodeByBPEx(CLng(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetFolderAuthenticationDetailsEx", M, 2, [](R& r, Args& a) {
              return Variant(r.GetFolderAuthenticationDetailsEx(CStr(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetAllShopOutCatalogFoldersEx", M, 0, [](R& r, Args&) { return Variant(r.GetAllShopOutCatalogFoldersEx()); }},
        E{"GetUserCatalogNodeIDs", M, 1, [](R& r, Args& a) { return Variant(r.GetUserCatalogNodeIDs(CStr(a.required(0)))); }},
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args&) -> Variant { r.IReferentialIntegrity_Exists(); }},
        E{"BeforeDelete", M, 3, [](R& r, Args&) -> Variant { r.IReferentialIntegrity_BeforeDelete(); }},
    });
    // Returned by reference: the static table outlives every call.
    return table;
}

}  // namespace pellion
