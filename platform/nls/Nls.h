// The national-language functions of the Windows platform over our own locale data:
// locale facts by locale identifier (LCID), date, time, number and currency formatting
// with the locales' pictures, and the enumeration of the supported locales.
//
// The values are those of the Windows locales, so that what the components format the
// pages can parse back and the other way round. The formatting pictures, separators and
// currency symbols come from a table of our own (ICU's differ for many locales); English
// language and country names, the ISO currency code and month and day names come from
// ICU where ICU answers what Windows answers. Nothing depends on the machine's locale or
// time zone. Texts are UTF-8; lengths that Windows counts in characters count UTF-16
// code units. Failures answer nullopt where Windows answers 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::nls {

using LCID = uint32_t;
using LCTYPE = uint32_t;

// Special locale identifiers; each stands for the user's default locale.
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Locale information types.
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;
constexpr LCTYPE LOCALE_SLIST = 0x000C;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
constexpr LCTYPE LOCALE_IDIGITS = 0x0011;
constexpr LCTYPE LOCALE_ILZERO = 0x0012;
constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
constexpr LCTYPE LOCALE_SINTLSYMBOL = 0x0015;
constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x0016;
constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x0017;
constexpr LCTYPE LOCALE_SMONGROUPING = 0x0018;
constexpr LCTYPE LOCALE_ICURRDIGITS = 0x0019;
constexpr LCTYPE LOCALE_ICURRENCY = 0x001B;
constexpr LCTYPE LOCALE_INEGCURR = 0x001C;
constexpr LCTYPE LOCALE_SDATE = 0x001D;
constexpr LCTYPE LOCALE_STIME = 0x001E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_IDATE = 0x0021;
constexpr LCTYPE LOCALE_ILDATE = 0x0022;
constexpr LCTYPE LOCALE_ITIME = 0x0023;
constexpr LCTYPE LOCALE_ICENTURY = 0x0024;
constexpr LCTYPE LOCALE_ITLZERO = 0x0025;
constexpr LCTYPE LOCALE_IDAYLZERO = 0x0026;
constexpr LCTYPE LOCALE_IMONLZERO = 0x0027;
constexpr LCTYPE LOCALE_S1159 = 0x0028;
constexpr LCTYPE LOCALE_S2359 = 0x0029;
constexpr LCTYPE LOCALE_SDAYNAME1 = 0x002A;          // Monday; ..7 = 0x0030 Sunday
constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x0031;    // ..7 = 0x0037
constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x0038;        // ..12 = 0x0043
constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x0044;  // ..12 = 0x004F
constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
constexpr LCTYPE LOCALE_SNAME = 0x005C;
// May be combined with an information type or passed as a formatting flag; there are no
// user overrides here, so it changes nothing.
constexpr uint32_t LOCALE_NOUSEROVERRIDE = 0x80000000;

// GetDateFormat flags.
constexpr uint32_t DATE_SHORTDATE = 0x1;
constexpr uint32_t DATE_LONGDATE = 0x2;
// GetTimeFormat flags.
constexpr uint32_t TIME_NOMINUTESORSECONDS = 0x1;
constexpr uint32_t TIME_NOSECONDS = 0x2;
constexpr uint32_t TIME_NOTIMEMARKER = 0x4;
constexpr uint32_t TIME_FORCE24HOURFORMAT = 0x8;
// EnumSystemLocales flags.
constexpr uint32_t LCID_INSTALLED = 0x1;
constexpr uint32_t LCID_SUPPORTED = 0x2;

struct SystemTime {
    int year = 1601, month = 1, dayOfWeek = 0, day = 1;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// NUMBERFMT: grouping as Windows writes it in the record (3 for "3;0", 32 for "3;2;0",
// 30 for "3", 0 for none).
struct NumberFormat {
    unsigned numDigits = 2;
    unsigned leadingZero = 1;
    unsigned grouping = 3;
    std::string decimalSep = ".";
    std::string thousandSep = ",";
    unsigned negativeOrder = 1;  // 0 (1.1), 1 -1.1, 2 - 1.1, 3 1.1-, 4 1.1 -
};

// CURRENCYFMT.
struct CurrencyFormat {
    unsigned numDigits = 2;
    unsigned leadingZero = 1;
    unsigned grouping = 3;
    std::string decimalSep = ".";
    std::string thousandSep = ",";
    unsigned negativeOrder = 0;  // 0..15 as LOCALE_INEGCURR
    unsigned positiveOrder = 0;  // 0..3 as LOCALE_ICURRENCY
    std::string currencySymbol = "$";
};

// The user's (and system's) default locale: English (United States), the locale of the
// automation conversions, so that text they read agrees with text formatted here.
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

bool IsValidLocale(LCID locale, uint32_t flags = LCID_SUPPORTED);

// The locale item as text (numbers as decimal text); nullopt for a locale or item that
// does not exist.
std::optional<std::string> GetLocaleInfo(LCID locale, LCTYPE type);

// Date and time with the locale's short or long date picture or time format, or with a
// picture of its own (flags 0 for dates then). Invalid times, unknown locales and
// contradicting flags give nullopt.
std::optional<std::string> GetDateFormat(LCID locale, uint32_t flags, const SystemTime& time,
                                         std::optional<std::string_view> picture = std::nullopt);
std::optional<std::string> GetTimeFormat(LCID locale, uint32_t flags, const SystemTime& time,
                                         std::optional<std::string_view> picture = std::nullopt);

// `value` is a plain decimal text: an optional leading "-", digits and at most one "."
// (no blanks, no exponent); anything else gives nullopt. The fraction is rounded half away
// from zero to the number of decimals. Without a format the locale's default is used; with
// one, the locale is only checked.
std::optional<std::string> GetNumberFormat(LCID locale, uint32_t flags, std::string_view value,
                                           const NumberFormat* format = nullptr);
std::optional<std::string> GetCurrencyFormat(LCID locale, uint32_t flags, std::string_view value,
                                             const CurrencyFormat* format = nullptr);

// The locale's default formats, as GetNumberFormat and GetCurrencyFormat use them.
std::optional<NumberFormat> defaultNumberFormat(LCID locale);
std::optional<CurrencyFormat> defaultCurrencyFormat(LCID locale);

// Calls `callback` with each supported locale's identifier as eight hexadecimal digits
// ("00000409"), in ascending order, until it answers false. False for unknown flags.
bool EnumSystemLocales(const std::function<bool(std::string_view)>& callback, uint32_t flags);

// The supported locales in ascending order.
std::vector<LCID> supportedLocales();

// The system's ANSI code page: that of the default locale (1252).
uint32_t GetACP();
// The ANSI code page of a locale (LOCALE_IDEFAULTANSICODEPAGE); the system's for an
// unknown locale.
uint32_t ansiCodePageOf(LCID locale);
// Bytes of a Windows code page to UTF-8 text, as MultiByteToWideChar without
// MB_ERR_INVALID_CHARS reads them: a byte sequence the code page does not define becomes
// U+FFFD, bytes the single-byte pages leave unassigned read as the control characters of
// the same number. nullopt for a code page that is not known.
std::optional<std::string> MultiByteToUtf8(uint32_t codePage, std::string_view bytes);

}  // namespace platform::nls
