// Locale facts by identifier, the default locale and the enumeration of the locales.
#include <cstdio>
#include <string>

#include "platform/nls/IcuNames.h"
#include "platform/nls/LocaleTable.h"
#include "platform/nls/Nls.h"

namespace platform::nls {
namespace {

// LOCALE_IDATE and LOCALE_ILDATE: the order of month, day and year in a picture
// (0 month-day-year, 1 day-month-year, 2 year-month-day), read from the first of them.
int dateOrder(std::string_view picture)
{
    // The first unquoted M, y or numeric d decides the order. Text inside single quotes is
    // literal. Example: "dddd, MMMM dd, yyyy" skips the four-letter day name and answers 0 at the
    // M. "yyyy. MM. dd." answers 2, and "dd/MM/yyyy" answers 1. A picture with none of these
    // fields answers 0.
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == 'M')
            return 0;
        else if (c == 'y')
            return 2;
        else if (c == 'd') {
            // "ddd" and "dddd" are the day's name, not its number.
            size_t n = picture.find_first_not_of('d', i);
            // This gives the length of the run of d's starting at i; npos means the run reaches
            // the end of the picture.
            n = (n == std::string_view::npos ? picture.size() : n) - i;
            if (n <= 2)
                return 1;
            // The jump lands on the run's last d, so the loop's ++i moves past the whole run.
            i += n - 1;
        }
    }
    return 0;
}

// Answers true when `what` begins at an unquoted position. A match starting near the end is cut
// short by substr and so does not compare equal.
bool hasUnquoted(std::string_view picture, std::string_view what)
{
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == '\'')
            quoted = !quoted;
        else if (!quoted && picture.substr(i, what.size()) == what)
            return true;
    }
    return false;
}

std::string number(long value) { return std::to_string(value); }

}  // namespace

// 1033 is the en-US row of the locale table, which findLocale also substitutes for the special
// identifiers.
LCID GetUserDefaultLCID() { return 1033; }
LCID GetSystemDefaultLCID() { return 1033; }

bool IsValidLocale(LCID locale, uint32_t flags)
{
    // The special identifiers are rejected here even though findLocale would resolve them to the
    // default locale.
    if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED)
        return false;
    return locale != LOCALE_NEUTRAL && locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT &&
           findLocale(locale) != nullptr;
}

std::optional<std::string> GetLocaleInfo(LCID locale, LCTYPE type)
{
    const LocaleRow* row = findLocale(locale);
    if (!row)
        return std::nullopt;
    // The flag is cleared first; otherwise a type such as 0x8000002A would miss every range below
    // and answer nullopt.
    type &= ~LOCALE_NOUSEROVERRIDE;
    // The types count from Monday, but days holds Sunday first. Adding 1 modulo 7 maps Monday
    // (offset 0) to slot 1 and Sunday (offset 6) to slot 0.
    if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7)  // Monday first
        return icuNames(*row).days[(type - LOCALE_SDAYNAME1 + 1) % 7];
    if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7)
        return icuNames(*row).abbrevDays[(type - LOCALE_SABBREVDAYNAME1 + 1) % 7];
    if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12)
        return icuNames(*row).months[type - LOCALE_SMONTHNAME1];
    if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12)
        return icuNames(*row).abbrevMonths[type - LOCALE_SABBREVMONTHNAME1];

    switch (type) {
    case LOCALE_SENGLANGUAGE: return icuNames(*row).englishLanguage;
    case LOCALE_SENGCOUNTRY: return icuNames(*row).englishCountry;
    // The result takes the form "language (country)", built from the two English names above,
    // including any overrides in the row.
    case LOCALE_SLANGUAGE: return icuNames(*row).englishLanguage + " (" + icuNames(*row).englishCountry + ")";
    case LOCALE_SCOUNTRY: return icuNames(*row).englishCountry;
    case LOCALE_SINTLSYMBOL: return icuNames(*row).intlSymbol;
    case LOCALE_SISO639LANGNAME: return icuNames(*row).isoLanguage;
    case LOCALE_SISO3166CTRYNAME: return icuNames(*row).isoCountry;
    case LOCALE_SNAME: {
        // The table's tag may carry a Unicode extension used for ICU. For example,
        // "es-ES-u-co-trad" answers "es-ES", and a tag without "-u-" is kept whole because find
        // returns npos.
        std::string name = row->name;
        return name.substr(0, name.find("-u-"));
    }
    case LOCALE_SABBREVLANGNAME: {
        // Windows' three letters: the ISO language and the country's first letter.
        std::string s = icuNames(*row).isoLanguage + icuNames(*row).isoCountry.substr(0, 1);
        for (auto& c : s)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return s;
    }
    case LOCALE_ICOUNTRY: return number(row->countryCode);
    case LOCALE_SLIST: return std::string(row->listSep);
    case LOCALE_IMEASURE: return number(row->measure);
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP: return std::string(row->decimal);
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP: return std::string(row->thousand);
    case LOCALE_SGROUPING:
    case LOCALE_SMONGROUPING: return std::string(row->grouping);
    case LOCALE_IDIGITS: return number(row->digits);
    case LOCALE_ILZERO: return std::string("1");
    case LOCALE_INEGNUMBER: return number(row->negNumber);
    case LOCALE_SCURRENCY: return std::string(row->currency);
    case LOCALE_ICURRDIGITS: return number(row->currDigits);
    case LOCALE_ICURRENCY: return number(row->posCurr);
    case LOCALE_INEGCURR: return number(row->negCurr);
    case LOCALE_SDATE: return std::string(row->dateSep);
    case LOCALE_STIME: return std::string(row->timeSep);
    case LOCALE_SSHORTDATE: return std::string(row->shortDate);
    case LOCALE_SLONGDATE: return std::string(row->longDate);
    case LOCALE_STIMEFORMAT: return std::string(row->timeFormat);
    case LOCALE_IDATE: return number(dateOrder(row->shortDate));
    case LOCALE_ILDATE: return number(dateOrder(row->longDate));
    // A single "H" also matches "HH", so any 24-hour picture answers 1. "h:mm:ss tt" answers 0.
    case LOCALE_ITIME: return std::string(hasUnquoted(row->timeFormat, "H") ? "1" : "0");
    case LOCALE_ICENTURY: return std::string(hasUnquoted(row->shortDate, "yyyy") ? "1" : "0");
    // A leading zero is reported when the hour is two letters in either the 12-hour or the 24-hour
    // form.
    case LOCALE_ITLZERO: return std::string(hasUnquoted(row->timeFormat, "hh") || hasUnquoted(row->timeFormat, "HH") ? "1" : "0");
    case LOCALE_IDAYLZERO: return std::string(hasUnquoted(row->shortDate, "dd") ? "1" : "0");
    case LOCALE_IMONLZERO: return std::string(hasUnquoted(row->shortDate, "MM") ? "1" : "0");
    case LOCALE_S1159: return std::string(row->am);
    case LOCALE_S2359: return std::string(row->pm);
    case LOCALE_IDEFAULTANSICODEPAGE: return number(row->ansiCodePage);
    default: return std::nullopt;
    }
}

bool EnumSystemLocales(const std::function<bool(std::string_view)>& callback, uint32_t flags)
{
    if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED)
        return false;
    for (const LocaleRow& row : localeRows()) {
        char text[9];
        // Nine bytes hold the eight uppercase hex digits plus the terminator. Example: 1033
        // becomes "00000409".
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(row.lcid));
        // Stopping early through the callback still answers true; only unknown flags answer false.
        if (!callback(text))
            break;
    }
    return true;
}

std::vector<LCID> supportedLocales()
{
    std::vector<LCID> out;
    // Identifiers come out in table order, which the table's static_assert keeps strictly
    // ascending.
    for (const LocaleRow& row : localeRows())
        out.push_back(row.lcid);
    return out;
}

}  // namespace platform::nls
