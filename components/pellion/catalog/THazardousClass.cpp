// THazardousClass: the class delete and its integrity answers.
#include "components/pellion/catalog/THazardousClass.h"

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace pellion {

using namespace platform;
using codes::ConnectionGuard;

bool THazardousClass::Delete(const std::string& iClassCode)
{
    try {
        // A class still used by a product is refused as an answer, not an error: False with an
        // abort vote, so the caller's transaction is undone.
        if (!canDeleteHazardousClass(iClassCode)) {
            support::MTS_SetAbort();
            return false;
        }
        // The delete gets its own connection; the product check has already closed its read
        // connection.
        ConnectionGuard cn(codes::OpenCatalogConnection());
        // executeCount gives the rows deleted; zero means no class has the code, and the raise
        // goes through the catch below, which also votes abort.
        if (codes::executeCount(cn.get(), "DELETE FROM HAZARDOUSCLASS WHERE CLASSCODE = " +
                                              codes::quoted(iClassCode)) == 0)
            throw Error(codes::eHazardousClassNotFound, "Pellion.THazardousClass.Delete", "HazardousClass not found");
        cn.close();
        // The complete vote comes only after the row is gone and the connection is closed.
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        // Err_Raise is given this method's name as the source; the bare throw rethrows the caught
        // error should Err_Raise return.
        support::Err_Raise("Pellion.THazardousClass.Delete");
        throw;
    }
}

bool THazardousClass::canDeleteHazardousClass(const std::string& iClassCode)
{
    try {
        // Opened with true, unlike the delete's connection, for the read-only check.
        ConnectionGuard cn(codes::OpenCatalogConnection(true));
        bool used =
            codes::returnsRow(cn.get(), "SELECT * FROM PRODUCT WHERE CLASSCODE = " + codes::quoted(iClassCode));
        cn.close();
        // Any PRODUCT row carrying the code counts as a use.
        return !used;
    } catch (...) {
        // No vote here; Delete's catch votes abort for it.
        support::Err_Raise("Pellion.THazardousClass.canDeleteHazardousClass");
        throw;
    }
}

// Answered from the data, as TUnit does for units, so a checker asking whether a product's
// class exists gets the truth.
bool THazardousClass::Exists(const Variant&, const Variant& iKeys, const Variant& iValues)
{
    try {
        bool found = false;
        std::string code;
        // When the keys hold no CLASSCODE, no query runs and the answer is False.
        if (codes::lookupKey(iKeys, iValues, "CLASSCODE", code)) {
            ConnectionGuard cn(codes::OpenCatalogConnection(true));
            found = codes::returnsRow(cn.get(),
                                      "SELECT CLASSCODE FROM HAZARDOUSCLASS WHERE CLASSCODE = " + codes::quoted(code));
            cn.close();
        }
        // Not found is still an answer, so it also votes complete.
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.THazardousClass.Exists");
        throw;
    }
}

// Casts no vote either way.
bool THazardousClass::BeforeDelete(const Variant&, const Variant&, const Variant&) { return false; }

// Slot order of _THazardousClass, then IReferentialIntegrity's members.
const DispatchTable& THazardousClass::dispatchTable() const
{
    using E = DispatchTable::Entry<THazardousClass>;
    const auto M = InvokeKind::Method;
    // Exists and BeforeDelete read their three arguments with a[], so none of them is required.
    static const DispatchTable table = DispatchTable::of<THazardousClass>({
        E{"Delete", M, 1, [](THazardousClass& t, Args& a) { return Variant(t.Delete(CStr(a.required(0)))); }},
        E{"Exists", M, 3, [](THazardousClass& t, Args& a) { return Variant(t.Exists(a[0], a[1], a[2])); }},
        E{"BeforeDelete", M, 3,
          [](THazardousClass& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace pellion
