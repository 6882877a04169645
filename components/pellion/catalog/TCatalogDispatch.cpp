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
using platform::CStr;
using platform::Variant;

namespace {

constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001);

// Catalog copies, categories, favourite folders, supplier bindings and moves to another
// catalog are not built yet; the call votes abort like any failing writer.
[[noreturn]] void notAvailable(const char* name)
{
    support::MTS_SetAbort();
    support::Err_Raise(platform::Error(E_NOTIMPL, "Pellion.TCatalog", "Not implemented"),
                       std::string("Pellion.TCatalog.") + name);
}

}  // namespace

const platform::DispatchTable& TCatalog::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<TCatalog>;
    using R = TCatalog;
    const auto M = platform::InvokeKind::Method;
    auto later = [M](const char* name, size_t args) {
        return E{name, M, args, [name](R&, Args&) -> Variant { notAvailable(name); }};
    };
    static const platform::DispatchTable table = platform::DispatchTable::of<TCatalog>({
        later("CopyCatalog", 3),
        later("DeleteProductCategory", 1),
        later("InsertProductCategory", 2),
        later("UpdateProductCategory", 2),
        later("InsertFavoriteFolder", 2),
        later("UpdateFavoriteFolderName", 3),
        later("DeleteFavoriteFolder", 2),
        E{"ClearUserCatalogIDs", M, 2, [](R& r, Args& a) {
              return Variant(r.ClearUserCatalogIDs(CStr(a.required(0)), a.isMissing(1) ? false : CBool(a[1])));
          }},
        E{"UpdateUserCatalogIDs", M, 3, [](R& r, Args& a) {
              return Variant(r.UpdateUserCatalogIDs(CStr(a.required(0)), a.required(1),
                                                    a.isMissing(2) ? false : CBool(a[2])));
          }},
        E{"PopulateUserNodes", M, 1, [](R& r, Args& a) { return Variant(r.PopulateUserNodes(CStr(a.required(0)))); }},
        later("InsertCatalogNodeByBP", 3),
        later("UpdateCatalogNodeByBP", 3),
        later("DeleteCatalogNodeByBP", 2),
        later("InsertCatalog", 2),
        later("ExpireCatalog", 1),
        later("ChangeAuthorizationsForUser", 3),
        later("ChangeFavorites", 2),
        later("InsertCatalogNodeByBPEx", 3),
        later("UpdateCatalogNodeByBPEx", 3),
        later("DeleteCatalogNodeByBPEx", 2),
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args& a) {
              return Variant(r.IReferentialIntegrity_Exists(a.required(0), a.required(1), a.required(2)));
          }},
        E{"BeforeDelete", M, 3, [](R& r, Args& a) {
              return Variant(r.IReferentialIntegrity_BeforeDelete(a[0], a[1], a[2]));
          }},
    });
    return table;
}

}  // namespace pellion
