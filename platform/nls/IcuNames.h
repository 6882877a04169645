// The locale texts taken from ICU: English language and country names, the ISO currency
// code, and month, day and era names. Read once per locale and kept for the process.
#pragma once

#include <array>
#include <string>

#include "platform/nls/LocaleTable.h"

namespace platform::nls {

struct IcuNames {
    std::string englishLanguage, englishCountry, intlSymbol, isoLanguage, isoCountry;
    std::array<std::string, 12> months, monthsGenitive, abbrevMonths;
    std::array<std::string, 7> days, abbrevDays;  // Sunday first
    std::string era, eraShort;
};

const IcuNames& icuNames(const LocaleRow& row);

}  // namespace platform::nls
