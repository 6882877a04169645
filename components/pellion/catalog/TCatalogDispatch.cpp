// TCatalog's members in interface slot order for late binding, then the two members of
// the outside server's referential-integrity interface, which callers reach by name.
#include "components/pellion/catalog/TCatalog.h"

#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace pellion {

using platform::Args;
using platform::CBool;
using platform::CInt;
using platform::CLng;
using platform::CStr;
using platform::Variant;

// The table is a function-local static, so it is built on the first call and then shared by every
// TCatalog; an entry's position is its slot, so a new member goes at the end or the slots of the
// members after it move.
const platform::DispatchTable& TCatalog::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<TCatalog>;
    using R = TCatalog;
    const auto M = platform::InvokeKind::Method;
    // The third field of each entry is the member's declared argument count; for the optional
    // flags below it includes the argument a caller may leave out.
    static const platform::DispatchTable table = platform::DispatchTable::of<TCatalog>({
        E{"CopyCatalog", M, 3, [](R& r, Args& a) {
              // required() is used for each argument the member has no default for; CInt narrows
              // the deep copy level to the 16 bits CopyCatalog takes.
              r.CopyCatalog(CLng(a.required(0)), CInt(a.required(1)), CStr(a.required(2)));
              // CopyCatalog returns nothing, so callers always get an empty Variant back.
              return Variant();
          }},
        E{"DeleteProductCategory", M, 1, [](R& r, Args& a) { return Variant(r.DeleteProductCategory(CLng(a.required(0)))); }},
        E{"InsertProductCategory", M, 2, [](R& r, Args& a) {
              // Fields and values are handed on as raw Variants; the member itself unpacks the two
              // arrays.
              return Variant(r.InsertProductCategory(a.required(0), a.required(1)));
          }},
        E{"UpdateProductCategory", M, 2, [](R& r, Args& a) {
              return Variant(r.UpdateProductCategory(a.required(0), a.required(1)));
          }},
        E{"InsertFavoriteFolder", M, 2, [](R& r, Args& a) {
              return Variant(r.InsertFavoriteFolder(a.required(0), a.required(1)));
          }},
        E{"UpdateFavoriteFolderName", M, 3, [](R& r, Args& a) {
              return Variant(r.UpdateFavoriteFolderName(CLng(a.required(0)), CStr(a.required(1)), CStr(a.required(2))));
          }},
        E{"DeleteFavoriteFolder", M, 2, [](R& r, Args& a) {
              return Variant(r.DeleteFavoriteFolder(CLng(a.required(0)), CStr(a.required(1))));
          }},
        E{"ClearUserCatalogIDs", M, 2, [](R& r, Args& a) {
              // A missing profile flag becomes false, matching the member's default, so
              // two-argument and one-argument calls both reach the user's rows.
              return Variant(r.ClearUserCatalogIDs(CStr(a.required(0)), a.isMissing(1) ? false : CBool(a[1])));
          }},
        E{"UpdateUserCatalogIDs", M, 3, [](R& r, Args& a) {
              // The catalog id list goes through as a Variant; as in ClearUserCatalogIDs, leaving
              // out the flag means a user, not a profile.
              return Variant(r.UpdateUserCatalogIDs(CStr(a.required(0)), a.required(1),
                                                    a.isMissing(2) ? false : CBool(a[2])));
          }},
        E{"PopulateUserNodes", M, 1, [](R& r, Args& a) { return Variant(r.PopulateUserNodes(CStr(a.required(0)))); }},
        E{"InsertCatalogNodeByBP", M, 3, [](R& r, Args&) -> Variant { r.InsertCatalogNodeByBP(); }},
        E{"UpdateCatalogNodeByBP", M, 3, [](R& r, Args&) -> Variant { r.UpdateCatalogNodeByBP(); }},
        E{"DeleteCatalogNodeByBP", M, 2, [](R& r, Args&) -> Variant { r.DeleteCatalogNodeByBP(); }},
        E{"InsertCatalog", M, 2, [](R& r, Args& a) { return Variant(r.InsertCatalog(a.required(0), a.required(1))); }},
        E{"ExpireCatalog", M, 1, [](R& r, Args& a) { return Variant(r.ExpireCatalog(CLng(a.required(0)))); }},
        E{"ChangeAuthorizationsForUser", M, 3, [](R& r, Args& a) {
              // A missing third argument becomes true, the same default the member declares.
              return Variant(r.ChangeAuthorizationsForUser(CLng(a.required(0)), CLng(a.required(1)),
                                                           a.isMissing(2) ? true : CBool(a[2])));
          }},
        E{"ChangeFavorites", M, 2, [](R& r, Args& a) {
              // Both ids are converted with CLng before the call, so a value that does not fit in
              // 32 bits fails in the conversion rather than in the member.
              return Variant(r.ChangeFavorites(CLng(a.required(0)), CLng(a.required(1))));
          }},
        E{"InsertCatalogNodeByBPEx", M, 3, [](R& r, Args& a) {
              // ref(2) passes the caller's own argument, so the member's write to i_aBPValues (the
              // list split into its parts) reaches the caller.
              return Variant(r.InsertCatalogNodeByBPEx(CLng(a.required(0)), CLng(a.required(1)), a.ref(2)));
          }},
        E{"UpdateCatalogNodeByBPEx", M, 3, [](R& r, Args& a) {
              // As with the insert, the third argument is passed by reference so the split list is
              // handed back.
              return Variant(r.UpdateCatalogNodeByBPEx(CLng(a.required(0)), CLng(a.required(1)), a.ref(2)));
          }},
        E{"DeleteCatalogNodeByBPEx", M, 2, [](R& r, Args& a) {
              // Delete takes no list, so only the node id and catalog id are converted.
              return Variant(r.DeleteCatalogNodeByBPEx(CLng(a.required(0)), CLng(a.required(1))));
          }},
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args& a) {
              // Exists insists on all three arguments being present.
              return Variant(r.IReferentialIntegrity_Exists(a.required(0), a.required(1), a.required(2)));
          }},
        E{"BeforeDelete", M, 3, [](R& r, Args& a) {
              // Unlike Exists, BeforeDelete reads its arguments with a[] rather than required(),
              // so a missing one is passed on instead of failing the call.
              return Variant(r.IReferentialIntegrity_BeforeDelete(a[0], a[1], a[2]));
          }},
    });
    // Every call returns the same table.
    return table;
}

}  // namespace pellion
