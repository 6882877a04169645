// The Windows values of the supported locales (Windows XP / Server 2003 national-language
// data, the platform the pages were written for).
#include "platform/nls/LocaleTable.h"

#include <algorithm>

#include "platform/nls/Nls.h"

namespace platform::nls {
namespace {

// This is the UTF-8 no-break space. As a macro it joins the table rows as a string literal. It is
// undefined right after the table so the name does not leak into the rest of the file.
#define NBSP "\u00A0"

// lcid, name, short date, long date, date sep, time format, time sep, AM, PM,
// decimal, thousand, grouping, digits, negative number, currency, currency digits,
// positive currency, negative currency, ANSI code page, list sep, measure, country code,
// English language, English country, international symbol (null: ICU's).
constexpr LocaleRow kRows[] = {
    {1027, "ca-ES", "dd/MM/yyyy", "dddd, d' / 'MMMM' / 'yyyy", "/", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 34, nullptr, nullptr, nullptr},
    {1029, "cs-CZ", "d.M.yyyy", "d. MMMM yyyy", ".", "H:mm:ss", ":", "dop.", "odp.", ",", NBSP, "3;0", 2, 1,
     "K\u010D", 2, 3, 8, 1250, ";", 0, 420, nullptr, "Czech Republic", nullptr},
    {1030, "da-DK", "dd-MM-yyyy", "d. MMMM yyyy", "-", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "kr", 2, 2, 12, 1252, ";", 0, 45, nullptr, nullptr, nullptr},
    {1031, "de-DE", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 49, nullptr, nullptr, nullptr},
    {1032, "el-GR", "d/M/yyyy", "dddd, d MMMM yyyy", "/", "h:mm:ss tt", ":", "\u03C0\u03BC", "\u03BC\u03BC", ",",
     ".", "3;0", 2, 1, "\u20AC", 2, 3, 8, 1253, ";", 0, 30, nullptr, nullptr, nullptr},
    {1033, "en-US", "M/d/yyyy", "dddd, MMMM dd, yyyy", "/", "h:mm:ss tt", ":", "AM", "PM", ".", ",", "3;0", 2, 1,
     "$", 2, 0, 0, 1252, ",", 1, 1, nullptr, nullptr, nullptr},
    {1034, "es-ES-u-co-trad", "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", "/", "H:mm:ss", ":", "", "", ",", ".",
     "3;0", 2, 1, "\u20AC", 2, 3, 8, 1252, ";", 0, 34, nullptr, nullptr, nullptr},
    {1035, "fi-FI", "d.M.yyyy", "d. MMMM'ta 'yyyy", ".", "H:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 358, nullptr, nullptr, nullptr},
    {1036, "fr-FR", "dd/MM/yyyy", "dddd d MMMM yyyy", "/", "HH:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 33, nullptr, nullptr, nullptr},
    {1038, "hu-HU", "yyyy. MM. dd.", "yyyy. MMMM d.", ".", "H:mm:ss", ":", "de.", "du.", ",", NBSP, "3;0", 2, 1,
     "Ft", 2, 3, 8, 1250, ";", 0, 36, nullptr, nullptr, nullptr},
    {1040, "it-IT", "dd/MM/yyyy", "dddd d MMMM yyyy", "/", "H.mm.ss", ".", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 2, 9, 1252, ";", 0, 39, nullptr, nullptr, nullptr},
    {1041, "ja-JP", "yyyy/MM/dd", "yyyy'\u5E74'M'\u6708'd'\u65E5'", "/", "H:mm:ss", ":", "\u5348\u524D",
     "\u5348\u5F8C", ".", ",", "3;0", 2, 1, "\u00A5", 0, 0, 1, 932, ",", 0, 81, nullptr, nullptr, nullptr},
    {1042, "ko-KR", "yyyy-MM-dd", "yyyy'\uB144' M'\uC6D4' d'\uC77C' dddd", "-", "tt h:mm:ss", ":", "\uC624\uC804",
     "\uC624\uD6C4", ".", ",", "3;0", 2, 1, "\u20A9", 0, 0, 1, 949, ",", 0, 82, nullptr, "Korea", nullptr},
    {1043, "nl-NL", "d-M-yyyy", "dddd d MMMM yyyy", "-", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 2, 12, 1252, ";", 0, 31, nullptr, nullptr, nullptr},
    {1044, "nb-NO", "dd.MM.yyyy", "d. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "kr", 2, 2, 12, 1252, ";", 0, 47, "Norwegian (Bokm\u00E5l)", nullptr, nullptr},
    {1045, "pl-PL", "yyyy-MM-dd", "d MMMM yyyy", "-", "HH:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "z\u0142", 2, 3, 8, 1250, ";", 0, 48, nullptr, nullptr, nullptr},
    {1046, "pt-BR", "d/M/yyyy", "dddd, d' de 'MMMM' de 'yyyy", "/", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "R$", 2, 2, 9, 1252, ";", 0, 55, nullptr, nullptr, nullptr},
    {1049, "ru-RU", "dd.MM.yyyy", "d MMMM yyyy '\u0433.'", ".", "H:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "\u0440.", 2, 1, 5, 1251, ";", 0, 7, nullptr, nullptr, nullptr},
    {1053, "sv-SE", "yyyy-MM-dd", "'den 'd MMMM yyyy", "-", "HH:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "kr", 2, 3, 8, 1252, ";", 0, 46, nullptr, nullptr, nullptr},
    {1069, "eu-ES", "yyyy/MM/dd", "dddd, yyyy.'eko' MMMM'k 'd", "/", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 34, nullptr, nullptr, nullptr},
    {2052, "zh-CN", "yyyy-M-d", "yyyy'\u5E74'M'\u6708'd'\u65E5'", "-", "H:mm:ss", ":", "\u4E0A\u5348",
     "\u4E0B\u5348", ".", ",", "3;0", 2, 1, "\u00A5", 2, 0, 2, 936, ",", 0, 86, nullptr,
     "People's Republic of China", nullptr},
    {2055, "de-CH", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ".", "'", "3;0", 2, 1,
     "SFr.", 2, 2, 2, 1252, ";", 0, 41, nullptr, nullptr, nullptr},
    {2057, "en-GB", "dd/MM/yyyy", "dd MMMM yyyy", "/", "HH:mm:ss", ":", "AM", "PM", ".", ",", "3;0", 2, 1,
     "\u00A3", 2, 0, 1, 1252, ",", 0, 44, nullptr, nullptr, nullptr},
    {2058, "es-MX", "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", "/", "hh:mm:ss tt", ":", "a.m.", "p.m.", ".", ",",
     "3;0", 2, 1, "$", 2, 0, 1, 1252, ",", 0, 52, nullptr, nullptr, nullptr},
    {2060, "fr-BE", "d/MM/yyyy", "dddd d MMMM yyyy", "/", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 32, nullptr, nullptr, nullptr},
    {2067, "nl-BE", "d/MM/yyyy", "dddd d MMMM yyyy", "/", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 2, 12, 1252, ";", 0, 32, nullptr, nullptr, nullptr},
    {2070, "pt-PT", "dd-MM-yyyy", "dddd, d' de 'MMMM' de 'yyyy", "-", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 351, nullptr, nullptr, nullptr},
    {2077, "sv-FI", "d.M.yyyy", "'den 'd MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ",", NBSP, "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 358, nullptr, nullptr, nullptr},
    {3079, "de-AT", "dd.MM.yyyy", "dddd, dd. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 2, 9, 1252, ";", 0, 43, nullptr, nullptr, nullptr},
    {3081, "en-AU", "d/MM/yyyy", "dddd, d MMMM yyyy", "/", "h:mm:ss tt", ":", "AM", "PM", ".", ",", "3;0", 2, 1,
     "$", 2, 0, 1, 1252, ",", 0, 61, nullptr, nullptr, nullptr},
    {3082, "es-ES", "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", "/", "H:mm:ss", ":", "", "", ",", ".", "3;0", 2,
     1, "\u20AC", 2, 3, 8, 1252, ";", 0, 34, nullptr, nullptr, nullptr},
    {4103, "de-LU", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 352, nullptr, nullptr, nullptr},
    {4105, "en-CA", "dd/MM/yyyy", "MMMM d, yyyy", "/", "h:mm:ss tt", ":", "AM", "PM", ".", ",", "3;0", 2, 1,
     "$", 2, 0, 1, 1252, ",", 0, 2, nullptr, nullptr, nullptr},
    {4108, "fr-CH", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ".", "HH:mm:ss", ":", "", "", ".", "'", "3;0", 2, 1,
     "SFr.", 2, 2, 2, 1252, ";", 0, 41, nullptr, nullptr, nullptr},
    {5132, "fr-LU", "dd/MM/yyyy", "dddd d MMMM yyyy", "/", "HH:mm:ss", ":", "", "", ",", ".", "3;0", 2, 1,
     "\u20AC", 2, 3, 8, 1252, ";", 0, 352, nullptr, nullptr, nullptr},
    {6153, "en-IE", "dd/MM/yyyy", "dd MMMM yyyy", "/", "HH:mm:ss", ":", "", "", ".", ",", "3;0", 2, 1,
     "\u20AC", 2, 0, 1, 1252, ",", 0, 353, nullptr, nullptr, nullptr},
};

#undef NBSP

// This check runs at compile time and needs each LCID to be strictly greater than the one before.
// Strict order also rules out duplicate LCIDs. findLocale's binary search depends on this, and so
// does the ICU name cache, which is keyed by LCID alone and would otherwise give two rows one set
// of names.
constexpr bool ascending()
{
    for (size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].lcid >= kRows[i].lcid)
            return false;
    return true;
}
// Adding a row out of order, or repeating an LCID, stops the build here instead of making lookups
// silently miss.
static_assert(ascending(), "locale rows must stay in ascending LCID order");

}  // namespace

// The span covers the whole static array, so it stays valid for the program's lifetime. Callers
// receive the rows in ascending LCID order.
std::span<const LocaleRow> localeRows() { return kRows; }

const LocaleRow* findLocale(uint32_t lcid)
{
    // The three special identifiers resolve to the user default (1033) before searching. For
    // example, findLocale(LOCALE_USER_DEFAULT) returns the en-US row and never null.
    if (lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT)
        lcid = GetUserDefaultLCID();
    // The comparator finds the first row whose LCID is not less than the one asked for, which is
    // valid only because the rows are sorted. Example: asking for 1037, which has no row, lands on
    // the 1038 row. An identifier above every row, including one beyond the 16-bit range of the
    // field, lands on the end.
    auto it = std::lower_bound(std::begin(kRows), std::end(kRows), lcid,
                               [](const LocaleRow& row, uint32_t id) { return row.lcid < id; });
    // The end check comes before the dereference. The equality check turns a near miss such as
    // 1037 landing on 1038 into null.
    return it != std::end(kRows) && it->lcid == lcid ? &*it : nullptr;
}

}  // namespace platform::nls
