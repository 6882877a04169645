// HazardousClass: the readers of HAZARDOUSCLASS.
#include "components/pellion/catalog/HazardousClass.h"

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

ObjectPtr HazardousClass::GetAllHazardousClass()
{
    try {
        // The guard closes the connection when the scope ends, including when an exception is
        // thrown.
        ConnectionGuard cn(codes::OpenCatalogConnection());
        auto rs = ado::Recordset::create();
        // A forward-only, read-only cursor is enough for the single pass over the rows.
        rs->Open(Variant("SELECT CLASSCODE FROM HAZARDOUSCLASS"), Variant(ObjectPtr(cn.get())),
                 ado::adOpenForwardOnly, ado::adLockReadOnly);
        auto codes = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            const Variant& code = rs->GetFields()->Item(std::string_view("CLASSCODE"))->Value();
            // Each code is used as both key and value, so the dictionary serves as a set of the
            // valid codes.
            codes->Add(code, code);
        }
        // The recordset is closed before the connection that carries it.
        rs->Close();
        cn.close();
        return codes;
    } catch (...) {
        // No abort vote is cast here; the error is raised with the method's text and then
        // rethrown.
        support::Err_Raise("Pellion.HazardousClass.getAllHazardousClass");
        throw;
    }
}

std::string HazardousClass::getHazardousClassFromDescription(const std::string& iDescription)
{
    try {
        ConnectionGuard cn(codes::OpenCatalogConnection());
        // The description is matched exactly after quoting; for example, Flammable's becomes
        // N'Flammable''s'.
        auto rs = cn->Execute("SELECT CLASSCODE FROM HAZARDOUSCLASS WHERE CLASSDESCRIPTION = " +
                              codes::quoted(iDescription));
        // With no row the result is "". With several rows, the first row's CLASSCODE (column 0) is
        // used.
        std::string code = rs->AtEOF() ? "" : CStr(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        cn.close();
        return code;
    } catch (...) {
        support::Err_Raise("Pellion.HazardousClass.getHazardousClassFromDescription");
        throw;
    }
}

// Slot order of _HazardousClass.
const DispatchTable& HazardousClass::dispatchTable() const
{
    using E = DispatchTable::Entry<HazardousClass>;
    const auto M = InvokeKind::Method;
    // The table is built once. The second entry requires exactly one argument, converted with
    // CStr.
    static const DispatchTable table = DispatchTable::of<HazardousClass>({
        E{"GetAllHazardousClass", M, 0, [](HazardousClass& t, Args&) { return Variant(t.GetAllHazardousClass()); }},
        E{"getHazardousClassFromDescription", M, 1, [](HazardousClass& t, Args& a) {
              return Variant(t.getHazardousClassFromDescription(CStr(a.required(0))));
          }},
    });
    return table;
}

}  // namespace pellion
