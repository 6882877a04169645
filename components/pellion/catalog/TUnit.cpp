// TUnit: the unit delete and its integrity answers.
#include "components/pellion/catalog/TUnit.h"

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace pellion {

using namespace platform;
using codes::ConnectionGuard;

// The referential checker component is asked first, through CheckDelete with table "UNIT" and a
// one-item UNITCODE key and value list. If it refuses, or canDeleteUnit finds a product using the
// unit, the method votes abort and returns false. Otherwise the row is deleted.
bool TUnit::Delete(const std::string& iUnitCode)
{
    try {
        Variant names(SafeArray::vector({Variant("UNITCODE")}));
        Variant values(SafeArray::vector({Variant(iUnitCode)}));
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        Variant checkArgs[] = {Variant("Pellion"), Variant("UNIT"), names, values};
        // Because of the short-circuit, canDeleteUnit and its PRODUCT query run only after the
        // checker has agreed.
        if (!CBool(checker->invoke("CheckDelete", checkArgs)) || !canDeleteUnit(iUnitCode)) {
            support::MTS_SetAbort();
            return false;
        }
        ConnectionGuard cn(codes::OpenCatalogConnection());
        // executeCount reports the rows affected. Zero means no unit has this code, and the error
        // is thrown inside the try, so the catch below still casts the abort vote.
        if (codes::executeCount(cn.get(), "DELETE FROM UNIT WHERE UNITCODE = " + codes::quoted(iUnitCode)) == 0)
            throw Error(codes::eUnitNotFound, "Pellion.Unit.Delete", "Unit not found");
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        // This also catches the eUnitNotFound error raised above. The abort vote comes before
        // Err_Raise so the transaction is never completed, and the bare throw re-raises the caught
        // exception should Err_Raise return.
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Unit.Delete");
        throw;
    }
}

bool TUnit::canDeleteUnit(const std::string& iUnitCode)
{
    try {
        ConnectionGuard cn(codes::OpenCatalogConnection(true));
        // A single PRODUCT row with this code is enough to refuse. No vote is cast here; Delete
        // casts it.
        bool used = codes::returnsRow(cn.get(), "SELECT * FROM PRODUCT WHERE UNITCODE = " + codes::quoted(iUnitCode));
        cn.close();
        return !used;
    } catch (...) {
        support::Err_Raise("Pellion.Unit.canDeleteUnit");
        throw;
    }
}

bool TUnit::Exists(const Variant&, const Variant& iKeys, const Variant& iValues)
{
    try {
        bool found = false;
        std::string code;
        // Only the origin is ignored. When lookupKey finds no UNITCODE among the keys, no query
        // runs and the answer is false, yet a completion vote is still cast.
        if (codes::lookupKey(iKeys, iValues, "UNITCODE", code)) {
            ConnectionGuard cn(codes::OpenCatalogConnection(true));
            found = codes::returnsRow(cn.get(), "SELECT UNITCODE FROM UNIT WHERE UNITCODE = " + codes::quoted(code));
            cn.close();
        }
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Unit.Exists");
        throw;
    }
}

bool TUnit::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    // No check at all: deletion is always allowed from this side, with a completion vote.
    support::MTS_SetComplete();
    return true;
}

// Slot order of _TUnit, then IReferentialIntegrity's members, which the checker calls by name.
const DispatchTable& TUnit::dispatchTable() const
{
    using E = DispatchTable::Entry<TUnit>;
    const auto M = InvokeKind::Method;
    // The function-local static is built once, on first call, and shared by every instance. Entry
    // order gives the slot order and each count caps the arguments; Delete requires its one
    // argument, while the three-argument entries take them unchecked.
    static const DispatchTable table = DispatchTable::of<TUnit>({
        E{"Delete", M, 1, [](TUnit& t, Args& a) { return Variant(t.Delete(CStr(a.required(0)))); }},
        E{"Exists", M, 3, [](TUnit& t, Args& a) { return Variant(t.Exists(a[0], a[1], a[2])); }},
        E{"BeforeDelete", M, 3, [](TUnit& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace pellion
