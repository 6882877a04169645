// Locale: the Windows locales the server supports and, for one locale identifier, its
// English country and language names and its currency, with the euro in place of the
// national currency for the locales of the euro countries.
//
// Raises nothing of its own: what the system does not know answers "". Keeps nothing
// between calls but the thread's locale list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace corvane {

class Locale : public platform::Object {
public:
    static constexpr const char* ProgID = "Corvane.Locale";
    static constexpr const char* ClassID = "{278F29EC-1DF5-4477-B0DA-4DA8590974C9}";

    std::string className() const override { return "Locale"; }
    const platform::DispatchTable& dispatchTable() const override;

    // An array of Longs in the order of the system's enumeration; empty when it has none.
    platform::Variant GetSystemLocaleIDs();
    std::string GetCountryName(int32_t i_lLocaleID);
    std::string GetLanguageName(int32_t i_lLocaleID);
    std::string GetCurrencySymbol(int32_t i_lLocaleID);
    std::string GetEuroSymbol();
    std::string GetCurrencyName(int32_t i_lLocaleID);
    std::string GetEuroName();
    bool IsEuroLocale(int32_t i_lLocaleID);
};

}  // namespace corvane
