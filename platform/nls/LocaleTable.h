// The Windows locale data that ICU does not give as Windows has it: date and time
// pictures, separators, number and currency forms, currency symbols, code pages, and the
// English names where ICU's differ. One row per supported locale, in ascending LCID order.
#pragma once

#include <cstdint>
#include <span>

namespace platform::nls {

struct LocaleRow {
    uint16_t lcid;
    const char* name;  // BCP 47 tag, as LOCALE_SNAME and for ICU
    const char* shortDate;
    const char* longDate;
    const char* dateSep;
    const char* timeFormat;
    const char* timeSep;
    const char* am;
    const char* pm;
    const char* decimal;
    const char* thousand;
    const char* grouping;
    uint8_t digits;
    uint8_t negNumber;
    const char* currency;
    uint8_t currDigits;
    uint8_t posCurr;
    uint8_t negCurr;
    uint16_t ansiCodePage;
    const char* listSep;
    uint8_t measure;  // 0 metric, 1 US
    uint16_t countryCode;
    // Null where ICU's English name or ISO currency code is the Windows value.
    const char* englishLanguage;
    const char* englishCountry;
    const char* intlSymbol;
};

std::span<const LocaleRow> localeRows();
// The row of a locale after the default identifiers are resolved; null when unknown.
const LocaleRow* findLocale(uint32_t lcid);

}  // namespace platform::nls
