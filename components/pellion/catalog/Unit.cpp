// Unit: the readers of UNIT.
#include "components/pellion/catalog/Unit.h"

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

namespace pellion {

using namespace platform;
using codes::ConnectionGuard;

// Raises the retirement error; units are deleted through TUnit.Delete instead.
bool Unit::Delete(const std::string&) { codes::raiseDeprecated("This method is depricated, Use Pellion.TUnit.Delete"); }

ObjectPtr Unit::GetAllUnits()
{
    try {
        // Unlike TUnit's checks, this opens the catalog connection with no argument.
        ConnectionGuard cn(codes::OpenCatalogConnection());
        auto rs = ado::Recordset::create();
        rs->Open(Variant("SELECT UNITCODE FROM UNIT"), Variant(ObjectPtr(cn.get())), ado::adOpenForwardOnly,
                 ado::adLockReadOnly);
        auto codes = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            const Variant& code = rs->GetFields()->Item(std::string_view("UNITCODE"))->Value();
            // Each code serves as both key and item, so the dictionary acts as the set of valid
            // codes.
            codes->Add(code, code);
        }
        rs->Close();
        cn.close();
        return codes;
    } catch (...) {
        support::Err_Raise("Pellion.Unit.getAllUnits");
        throw;
    }
}

std::string Unit::getUnitCodeFromDescription(const std::string& iUnitDescription)
{
    try {
        ConnectionGuard cn(codes::OpenCatalogConnection());
        const std::string text = codes::quoted(iUnitDescription);
        // The same quoted text is compared with both the code and the description. If one row
        // matches by code and another by name, whichever the database returns first wins.
        auto rs = cn->Execute("SELECT UNITCODE FROM UNIT WHERE UNITCODE=" + text + " OR UNITDESCRIPTION = " + text);
        // The first column is read by index. No row at all yields "" instead of an error.
        std::string code = rs->AtEOF() ? "" : CStr(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        cn.close();
        return code;
    } catch (...) {
        support::Err_Raise("Pellion.Unit.getUnitCodeFromDescription");
        throw;
    }
}

bool Unit::Exists(const Variant&, const Variant&, const Variant&)
{
    // Raises the retirement error without looking at its arguments.
    codes::raiseDeprecated("This method is depricated, Use Pellion.TUnit.Exists");
}

bool Unit::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    // Raises the retirement error; the checker gets no permission from this class.
    codes::raiseDeprecated("This method is depricated, Use Pellion.TUnit.IReferentialIntegrity_BeforeDelete");
}

// Slot order of _Unit, then IReferentialIntegrity's members, which the checker calls by name.
const DispatchTable& Unit::dispatchTable() const
{
    using E = DispatchTable::Entry<Unit>;
    const auto M = InvokeKind::Method;
    // Built once and shared. GetAllUnits takes no arguments, and the retired entries keep their
    // slots so callers that bind by position still line up.
    static const DispatchTable table = DispatchTable::of<Unit>({
        E{"Delete", M, 1, [](Unit& t, Args& a) { return Variant(t.Delete(CStr(a.required(0)))); }},
        E{"GetAllUnits", M, 0, [](Unit& t, Args&) { return Variant(t.GetAllUnits()); }},
        E{"getUnitCodeFromDescription", M, 1,
          [](Unit& t, Args& a) { return Variant(t.getUnitCodeFromDescription(CStr(a.required(0)))); }},
        E{"Exists", M, 3, [](Unit& t, Args& a) { return Variant(t.Exists(a[0], a[1], a[2])); }},
        E{"BeforeDelete", M, 3, [](Unit& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace pellion
