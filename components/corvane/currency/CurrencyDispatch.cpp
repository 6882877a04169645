// Currency's members in the slot order of _Currency for late binding, then the members
// of the server interfaces it also implements (all deprecated).
#include "components/corvane/currency/Currency.h"

#include "components/corvane/VariantValues.h"
#include "platform/automation/Conversions.h"

namespace corvane {

using namespace platform;

// Builds the late-binding table on the first call and returns that same table on every later call.
// It holds the seven properties first, each as a get entry followed by a put entry (fourteen
// entries), then the methods in the order written below.
const DispatchTable& Currency::dispatchTable() const
{
    using E = DispatchTable::Entry<Currency>;
    using C = Currency;
    const auto M = InvokeKind::Method;
    const auto G = InvokeKind::PropertyGet;
    const auto P = InvokeKind::PropertyPut;
    // Makes the get and put pair for one Variant member. The getter returns a copy of the member.
    // The put entry is declared with one argument and stores the last argument, a.count() - 1,
    // which is where a property put carries its new value.
    auto property = [&](const char* name, Variant C::*member) {
        return std::vector<E>{
            E{name, G, 0, [member](C& c, Args&) { return c.*member; }},
            E{name, P, 1, [member](C& c, Args& a) { c.*member = a.required(a.count() - 1); return Variant(); }},
        };
    };
    // A deprecated slot keeps its declared argument count but ignores the arguments and calls
    // Deprecated with the replacement's name. That name can differ from the member's, as with
    // Insert and BusinessRules_Insert. The explicit Variant return type is needed because
    // Deprecated never returns, so the body has no return statement.
    auto deprecated = [&](const char* member, const char* name, size_t args) {
        return E{member, M, args, [name](C&, Args&) -> Variant { Deprecated(name); }};
    };
    // The static local is initialised once, and the language makes that initialisation
    // thread-safe. The lambdas captured by reference are only used while the table is being built.
    static const DispatchTable table = [&] {
        std::vector<E> entries;
        // The order of this list fixes the order of the property slots: CurrencyCode comes first
        // and Decimals last.
        for (auto [name, member] : {std::pair{"CurrencyCode", &C::CurrencyCode}, std::pair{"CurrencyName", &C::CurrencyName},
                                    std::pair{"HomeCurrency", &C::HomeCurrency}, std::pair{"EuroCurrency", &C::EuroCurrency},
                                    std::pair{"LocaleID", &C::LocaleID}, std::pair{"EPC", &C::EPC},
                                    std::pair{"Decimals", &C::Decimals}})
            for (auto& e : property(name, member))
                entries.push_back(std::move(e));
        // Each method's position in this list follows _Currency's slot order. A new or moved entry
        // therefore changes the position of every entry after it.
        std::vector<E> methods = {
            E{"GetError", M, 0, [](C& c, Args&) { return Variant(c.GetError()); }},
            E{"SetHomeCurrencyObject", M, 1, [](C& c, Args& a) {
                  // The argument must convert to a Dictionary through as<Dictionary>() before
                  // SetHomeCurrencyObject sees it.
                  c.SetHomeCurrencyObject(a.required(0).as<Dictionary>());
                  return Variant();
              }},
            E{"GetHomeCurrencyObject", M, 0, [](C& c, Args&) { return objectOrNothing(c.GetHomeCurrencyObject()); }},
            E{"GetHomeCurrency", M, 0, [](C& c, Args&) { return objectOrNothing(c.GetHomeCurrency()); }},
            E{"GetEuroCurrency", M, 0, [](C& c, Args&) { return objectOrNothing(c.GetEuroCurrency()); }},
            E{"ConvertTo", M, 5, [](C& c, Args& a) {
                  // All five arguments are required. The price and discount go through CCur and
                  // the order date through CDate, while the target code is passed on unconverted
                  // as a Variant. A null result from ConvertTo is passed through objectOrNothing
                  // like every other dictionary or recordset return.
                  return objectOrNothing(c.ConvertTo(a.required(0).as<Dictionary>(), a.required(1), CCur(a.required(2)),
                                                     CCur(a.required(3)), CDate(a.required(4))));
              }},
            E{"ConvertAmount", M, 4, [](C& c, Args& a) {
                  // Both codes are turned into strings with CStr, so a caller may pass any value
                  // that CStr accepts.
                  return Variant(c.ConvertAmount(CStr(a.required(0)), CStr(a.required(1)), CCur(a.required(2)),
                                                 CDate(a.required(3))));
              }},
            E{"GetCurrency", M, 1, [](C& c, Args& a) { return Variant(c.GetCurrency(a.required(0))); }},
            E{"GetCurrencyRate", M, 2, [](C& c, Args& a) {
                  return objectOrNothing(c.GetCurrencyRate(a.required(0), CDate(a.required(1))));
              }},
            deprecated("AddCurrency", "AddCurrency", 0),
            deprecated("UpdateCurrency", "UpdateCurrency", 0),
            deprecated("DeleteCurrency", "DeleteCurrency", 0),
            deprecated("CurrencyDelete", "CurrencyDelete", 1),
            deprecated("AddCurrencyRate", "AddCurrencyRate", 7),
            deprecated("UpdateCurrencyRate", "UpdateCurrencyRate", 7),
            deprecated("DeleteCurrencyRate", "DeleteCurrencyRate", 2),
            E{"GetSpecificCurrencyRate", M, 2, [](C& c, Args& a) {
                  return objectOrNothing(c.GetSpecificCurrencyRate(a.required(0), CDate(a.required(1))));
              }},
            E{"GetCurrencies", M, 0, [](C& c, Args&) { return objectOrNothing(c.GetCurrencies()); }},
            E{"GetCurrenciesInDictionary", M, 0, [](C& c, Args&) { return objectOrNothing(c.GetCurrenciesInDictionary()); }},
            E{"GetCurrencyAsDict", M, 1, [](C& c, Args& a) { return objectOrNothing(c.GetCurrencyAsDict(a.required(0))); }},
            E{"Release", M, 0, [](C& c, Args&) { c.Release(); return Variant(); }},
            deprecated("InsertFromScript", "InsertFromScript", 3),
            deprecated("UpdateFromScript", "UpdateFromScript", 3),
            deprecated("DeleteFromScript", "DeleteFromScript", 3),
            E{"GetEuroCurrencyCode", M, 0, [](C& c, Args&) { return Variant(c.GetEuroCurrencyCode()); }},
            E{"GetHomeCurrencyCode", M, 0, [](C& c, Args&) { return Variant(c.GetHomeCurrencyCode()); }},
            E{"HasValidCurrencyRate", M, 2, [](C& c, Args& a) {
                  return Variant(c.HasValidCurrencyRate(CStr(a.required(0)), CDate(a.required(1))));
              }},
            E{"HasValidCurrencyRateEx", M, 3, [](C& c, Args& a) {
                  // The third argument goes through CBool and picks the strict check in
                  // HasValidCurrencyRateEx.
                  return Variant(c.HasValidCurrencyRateEx(CStr(a.required(0)), CDate(a.required(1)), CBool(a.required(2))));
              }},
            E{"CanConvertToHomeCurrency", M, 2, [](C& c, Args& a) {
                  return Variant(c.CanConvertToHomeCurrency(CStr(a.required(0)), CDate(a.required(1))));
              }},
            E{"GetCurrencyCodesHavingValidCurrencyRate", M, 1, [](C& c, Args& a) {
                  return objectOrNothing(c.GetCurrencyCodesHavingValidCurrencyRate(CDate(a.required(0))));
              }},
            E{"GetCurrencyCodesHavingAnyCurrencyRate", M, 0, [](C& c, Args&) {
                  return objectOrNothing(c.GetCurrencyCodesHavingAnyCurrencyRate());
              }},
            E{"GetCurrencyCodesHavingNoValidCurrencyRate", M, 1, [](C& c, Args& a) {
                  return objectOrNothing(c.GetCurrencyCodesHavingNoValidCurrencyRate(CDate(a.required(0))));
              }},
            E{"AreCurrencyRatesValid", M, 1, [](C& c, Args& a) { return Variant(c.AreCurrencyRatesValid(CDate(a.required(0)))); }},
            // BusinessRules and IReferentialIntegrity: the currency rules are TCurrency's.
            deprecated("Insert", "BusinessRules_Insert", 1),
            deprecated("Update", "BusinessRules_Update", 1),
            deprecated("Delete", "BusinessRules_Delete", 1),
            deprecated("GetInstance", "BusinessRules_GetInstance", 1),
            deprecated("Exists", "IReferentialIntegrity_Exists", 3),
            deprecated("BeforeDelete", "IReferentialIntegrity_BeforeDelete", 3),
        };
        // The methods are appended after the fourteen property entries, so the first method,
        // GetError, is entry fifteen.
        for (auto& e : methods)
            entries.push_back(std::move(e));
        // DispatchTable::of<Currency> receives the finished list in its final order, so nothing
        // may be added to the list after this point.
        return DispatchTable::of<Currency>(std::move(entries));
    }();
    return table;
}

}  // namespace corvane
