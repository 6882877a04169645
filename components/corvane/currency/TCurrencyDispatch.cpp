// TCurrency's members in the slot order of _TCurrency for late binding, then those of the
// server interfaces it implements (BusinessRules, IReferentialIntegrity), which the
// referential checker and the server call by name.
#include "components/corvane/currency/TCurrency.h"

#include "components/corvane/VariantValues.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using namespace platform;

const DispatchTable& TCurrency::dispatchTable() const
{
    using E = DispatchTable::Entry<TCurrency>;
    using T = TCurrency;
    const auto M = InvokeKind::Method;
    // Built once on first use and shared by every instance; each entry gives the name, the invoke
    // kind, the argument count and the call.
    static const DispatchTable table = DispatchTable::of<TCurrency>({
        E{"AddCurrency", M, 7, [](T& t, Args& a) {
              // The seven positional arguments pass unconverted, so null or empty checks happen
              // inside the writer, and its bool goes back as a Variant.
              return Variant(t.AddCurrency(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
          }},
        E{"UpdateCurrency", M, 7, [](T& t, Args& a) {
              return Variant(t.UpdateCurrency(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
          }},
        E{"DeleteCurrency", M, 1, [](T& t, Args& a) { return Variant(t.DeleteCurrency(a[0])); }},
        E{"CurrencyDelete", M, 1, [](T& t, Args& a) { return Variant(t.CurrencyDelete(CStr(a.required(0)))); }},
        E{"AddCurrencyRate", M, 7, [](T& t, Args& a) {
              return Variant(t.AddCurrencyRate(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
          }},
        E{"UpdateCurrencyRate", M, 7, [](T& t, Args& a) {
              return Variant(t.UpdateCurrencyRate(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
          }},
        E{"DeleteCurrencyRate", M, 2, [](T& t, Args& a) { return Variant(t.DeleteCurrencyRate(a[0], a[1])); }},
        E{"InsertFromScript", M, 3, [](T& t, Args& a) {
              // The table name is converted to a string, while the key and value arrays pass on as
              // Variants.
              return objectOrNothing(t.InsertFromScript(CStr(a.required(0)), a[1], a[2]));
          }},
        E{"UpdateFromScript", M, 3, [](T& t, Args& a) {
              return objectOrNothing(t.UpdateFromScript(CStr(a.required(0)), a[1], a[2]));
          }},
        E{"DeleteFromScript", M, 3, [](T& t, Args& a) {
              return objectOrNothing(t.DeleteFromScript(CStr(a.required(0)), a[1], a[2]));
          }},
        E{"Release", M, 0, [](T& t, Args&) { t.Release(); return Variant(); }},
        // BusinessRules.
        E{"Insert", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Insert(record(a))); }},
        E{"Update", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Update(record(a))); }},
        E{"Delete", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Delete(record(a))); }},
        E{"GetInstance", M, 1, [](T& t, Args& a) { return t.GetInstance(a[0]); }},
        // IReferentialIntegrity.
        E{"Exists", M, 3, [](T& t, Args& a) { return Variant(t.Exists(a[0], a.required(1), a.required(2))); }},
        E{"BeforeDelete", M, 3, [](T& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace corvane
