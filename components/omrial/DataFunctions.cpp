// DataFunctions: locale-aware conversions by Windows locale identifier.
#include "components/omrial/DataFunctions.h"

#include <cmath>
#include <limits>

#include "components/omrial/FormatFunctions.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/nls/Nls.h"

namespace omrial {

using platform::Variant;
namespace nls = platform::nls;

namespace {

// Returned as is by GetEuroSymbol, and by GetCurrencySymbol for the IDs isEuroLocale lists,
// without asking the locale.
const char* const kEuroSign = "\u20AC";
// Returned by GetCurrencySymbol for ID 2052 in place of that locale's own currency text.
const char* const kFullwidthYenSign = "\uFFE5";

// Decides whether GetCurrencySymbol answers with the euro sign. Any ID not listed here falls
// through to the locale's LOCALE_SCURRENCY text.
bool isEuroLocale(int32_t lcid)
{
    switch (lcid) {
    case 1027: case 1031: case 1032: case 1034: case 1035: case 1036: case 1040: case 1043: case 1069:
    case 2060: case 2067: case 2070: case 2077: case 3079: case 3082: case 4103: case 5132: case 6153:
        return true;
    default:
        return false;
    }
}

// Reinterprets the signed script-side ID as the unsigned identifier the national-language calls
// take. Negative IDs wrap to large unsigned values.
uint32_t lcidOf(int32_t locale) { return static_cast<uint32_t>(locale); }

// Gregorian rule: a century year is a leap year only when divisible by 400, so 1900 is not, 2000
// is, and 2024 is.
bool leapYear(int32_t y) { return y % 100 == 0 ? y % 400 == 0 : y % 4 == 0; }

// Any month outside 4, 6, 9, 11 and 2 yields 31, including invalid ones. ConvertDateString
// therefore checks the month range before calling this.
int32_t monthLength(int32_t year, int32_t month)
{
    switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leapYear(year) ? 29 : 28;
    default: return 31;
    }
}

// A result text of the national-language functions as it fits a buffer of 50 characters.
std::optional<std::string> fitted(std::optional<std::string> text)
{
    // Len + 1 leaves room for a terminator, so 49 characters pass and 50 give nullopt. Nullopt
    // from the call itself passes through unchanged.
    if (!text || platform::Len(*text) + 1 > 50)
        return std::nullopt;
    // Cuts the text at the first embedded NUL, if any.
    return TextBeforeNul(*text);
}

// Only a missing optional argument counts as absent; Null and Empty count as given and then go
// through conversion.
bool isGiven(const Variant& v) { return !v.isMissing(); }

// Compares the exact VarType, so a string such as "5" matches no numeric type.
bool hasType(const Variant& v, std::initializer_list<platform::VbVarType> types)
{
    for (auto t : types)
        if (v.type() == t)
            return true;
    return false;
}

}  // namespace

// Splits the text on the locale's date separator and orders the parts by the locale's short-date
// ordering. It then checks month and day and builds the date. Every failure, including a thrown
// conversion error, gives Null. For a locale with separator "." and ordering 1, "29.2.2023" is day
// 29, month 2, year 2023, and 2023 is not a leap year, so the result is Null.
Variant DataFunctions::ConvertDateString(const Variant& i_vDateString, const Variant& i_vLocaleID)
{
    try {
        int32_t locale = platform::CLng(i_vLocaleID);
        std::string text = platform::CStr(i_vDateString);
        std::string sep = GetDateSeparator(locale);
        // InStr returns 0 when the separator is absent, so a text such as "20230101" is Null
        // rather than a number.
        if (sep.empty() || platform::InStr(text, sep) == 0)
            return Variant::null();
        platform::SafeArray parts = platform::Split(text, sep);
        // Fewer than three parts is Null; any parts after the third are ignored.
        if (parts.size() < 3)
            return Variant::null();
        // Parts are counted from the array's lower bound. A non-numeric part makes CLng throw,
        // which the catch below turns into Null.
        auto part = [&](int k) { return platform::CLng(parts.at(parts.lbound() + k)); };
        int32_t year, month, day;
        // Only orderings 0 (month first), 1 (day first) and 2 (year first) are handled; any other
        // value is Null.
        switch (GetShortDateFormatOrdering(locale)) {
        case 0: month = part(0), day = part(1), year = part(2); break;
        case 1: day = part(0), month = part(1), year = part(2); break;
        case 2: year = part(0), month = part(1), day = part(2); break;
        default: return Variant::null();
        }
        // The day limit depends on the year, so 29 February passes only in leap years.
        if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month))
            return Variant::null();
        // Only 0 to 99 are two-digit years; below that no year is left to take.
        if (year < 0)
            return Variant::null();
        return Variant(platform::DateSerial(year, month, day));
    } catch (const std::exception&) {
        return Variant::null();
    }
}

Variant DataFunctions::ConvertFloatString(const Variant& i_vDoubleString, const Variant& i_vLocaleID)
{
    try {
        int32_t locale = platform::CLng(i_vLocaleID);
        // Removes every thousands separator and then swaps the locale's decimal separator for that
        // of the user's default locale, so CDbl reads the digits in that form. With thousands "."
        // and decimal ",", " 1.234,5 " becomes "1234,5", and its "," is then replaced by the
        // default locale's decimal separator.
        std::string text = platform::Trim(platform::CStr(i_vDoubleString));
        std::string thousand = GetThousandSeparator(locale);
        // The separator is removed only when the locale reports one.
        if (!thousand.empty())
            text = platform::Replace(text, thousand, "");
        std::string decimal = GetDecimalSeparator(locale);
        if (!decimal.empty())
            text = platform::Replace(text, decimal, GetDecimalSeparator(static_cast<int32_t>(nls::GetUserDefaultLCID())));
        // Text that CDbl cannot read throws, and the catch below turns that into Null.
        return Variant(platform::CDbl(Variant(text)));
    } catch (const std::exception&) {
        return Variant::null();
    }
}

Variant DataFunctions::ConvertNumberString(const Variant& i_vLongString, const Variant& i_vLocaleID)
{
    try {
        // Reuses the float parsing, so thousands separators are accepted here too. A Null from
        // that step is returned unchanged.
        Variant value = ConvertFloatString(i_vLongString, i_vLocaleID);
        if (value.isNull())
            return value;
        // CLng turns the parsed value into a 32-bit whole number. Any exception it throws becomes
        // Null below.
        return Variant(platform::CLng(value));
    } catch (const std::exception&) {
        return Variant::null();
    }
}

// Formats the date part in the locale's short-date form and removes every space from it. With
// i_bWithTime set, it appends one space and the time formatted without user overrides. If either
// text is missing or too long for fitted, the result is Null.
Variant DataFunctions::DateTime(platform::Date i_dDateValue, const Variant& i_vLocaleID, bool i_bWithTime)
{
    try {
        uint32_t locale = lcidOf(platform::CLng(i_vLocaleID));
        platform::DateParts parts = platform::splitDate(i_dDateValue);
        nls::SystemTime time;
        // Only the date fields are set at this point, since GetDateFormat reads nothing else.
        time.year = parts.year, time.month = parts.month, time.day = parts.day;
        auto date = fitted(nls::GetDateFormat(locale, nls::DATE_SHORTDATE, time));
        if (!date)
            return Variant::null();
        // Spaces are removed from the date text only; the time text keeps its own spacing.
        std::string result = platform::Replace(*date, " ", "");
        if (i_bWithTime) {
            time.hour = parts.hour, time.minute = parts.minute, time.second = parts.second;
            auto clock = fitted(nls::GetTimeFormat(locale, nls::LOCALE_NOUSEROVERRIDE, time));
            if (!clock)
                return Variant::null();
            result += " " + *clock;
        }
        return Variant(result);
    } catch (const std::exception&) {
        return Variant::null();
    }
}

// Takes a zero-based month, so month 0 means January and is passed on as 1.
Variant DataFunctions::DateFromJava(int32_t i_lYear, int32_t i_lMonth, int32_t i_lDay, const Variant& i_vLocaleID)
{
    try {
        // Adding 1 to the largest int32 would overflow. This raises an overflow error instead, and
        // the catch turns it into Null.
        if (i_lMonth == std::numeric_limits<int32_t>::max())
            platform::raiseStandard(platform::err::Overflow);
        // The date goes through DateTime called with two arguments, so the text is whatever that
        // form of the call produces.
        return DateTime(platform::DateSerial(i_lYear, i_lMonth + 1, i_lDay), i_vLocaleID);
    } catch (const std::exception&) {
        return Variant::null();
    }
}

Variant DataFunctions::Float(double i_fDoubleValue, const Variant& i_vLocaleID)
{
    try {
        uint32_t locale = lcidOf(platform::CLng(i_vLocaleID));
        // Formats the value's plain text with the locale's own default number format.
        auto text = fitted(nls::GetNumberFormat(locale, 0, platform::formatDouble(i_fDoubleValue)));
        return text ? Variant(*text) : Variant::null();
    } catch (const std::exception&) {
        return Variant::null();
    }
}

// Builds an explicit number format from the locale's items, so only the count of decimals can
// differ from the locale. That count comes from the argument when given, otherwise from
// LOCALE_IDIGITS. The format then goes to GetNumberFormat with the neutral locale, because every
// field is already filled in.
Variant DataFunctions::FloatEx(double i_fDoubleValue, const Variant& i_vLocaleID, const Variant& i_vNumDecimals)
{
    try {
        int32_t locale = platform::CLng(i_vLocaleID);
        auto item = [&](uint32_t type) { return platform::CLng(Variant(GetLocaleText(lcidOf(locale), type))); };
        nls::NumberFormat format;
        format.numDigits = static_cast<unsigned>(isGiven(i_vNumDecimals) ? platform::CLng(i_vNumDecimals)
                                                                          : item(nls::LOCALE_IDIGITS));
        format.leadingZero = static_cast<unsigned>(item(nls::LOCALE_ILZERO));
        // Only the first character of the grouping text is kept: "3;0" gives 3, and "3;2;0" also
        // gives 3, so every group has the same size.
        format.grouping = static_cast<unsigned>(
            platform::CLng(Variant(platform::Left(GetLocaleText(lcidOf(locale), nls::LOCALE_SGROUPING), 1))));
        format.decimalSep = GetDecimalSeparator(locale);
        format.thousandSep = GetThousandSeparator(locale);
        format.negativeOrder = static_cast<unsigned>(item(nls::LOCALE_INEGNUMBER));
        auto text = fitted(nls::GetNumberFormat(nls::LOCALE_NEUTRAL, 0, platform::formatDouble(i_fDoubleValue), &format));
        return text ? Variant(*text) : Variant::null();
    } catch (const std::exception&) {
        return Variant::null();
    }
}

Variant DataFunctions::Number(int32_t i_lLongValue, const Variant& i_vLocaleID)
{
    try {
        uint32_t locale = lcidOf(platform::CLng(i_vLocaleID));
        // The locale's own number form without decimals: the same text as cutting the
        // decimals off the default form, for any number of decimals and negative form.
        auto format = nls::defaultNumberFormat(locale);
        if (!format)
            return Variant::null();
        format->numDigits = 0;
        // std::to_string gives plain digits with a leading "-" for negatives, which is the input
        // text GetNumberFormat reads.
        auto text = fitted(nls::GetNumberFormat(locale, 0, std::to_string(i_lLongValue), &*format));
        return text ? Variant(*text) : Variant::null();
    } catch (const std::exception&) {
        return Variant::null();
    }
}

// Compares date serial numbers, and both bounds are inclusive, so a value equal to a bound passes.
// A missing bound is not checked. Any conversion failure gives false.
bool DataFunctions::ValidateDateTime(const Variant& i_vDateValue, const Variant& i_vMinDateValue,
                                     const Variant& i_vMaxDateValue)
{
    try {
        // CDate on a value that is not a date throws, and the catch below turns that into false.
        double value = platform::CDate(i_vDateValue).serial;
        if (isGiven(i_vMinDateValue) && value < platform::CDate(i_vMinDateValue).serial)
            return false;
        if (isGiven(i_vMaxDateValue) && value > platform::CDate(i_vMaxDateValue).serial)
            return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Checks the Variant's type before its value, so numeric text such as "1.5" fails. A given bound
// must also be numeric, and bounds are inclusive.
bool DataFunctions::ValidateFloat(const Variant& i_vDoubleValue, const Variant& i_vMinDoubleValue,
                                  const Variant& i_vMaxDoubleValue)
{
    using namespace platform;
    try {
        auto numeric = [](const Variant& v) {
            return hasType(v, {vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbDecimal, vbByte});
        };
        if (!numeric(i_vDoubleValue))
            return false;
        double value = CDbl(i_vDoubleValue);
        if (isGiven(i_vMinDoubleValue) && (!numeric(i_vMinDoubleValue) || value < CDbl(i_vMinDoubleValue)))
            return false;
        if (isGiven(i_vMaxDoubleValue) && (!numeric(i_vMaxDoubleValue) || value > CDbl(i_vMaxDoubleValue)))
            return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Accepts only whole-number types, so a Double holding 5.0 fails. Given bounds must also be
// whole-number types, and comparison is inclusive.
bool DataFunctions::ValidateNumber(const Variant& i_vLongValue, const Variant& i_vMinLongValue,
                                   const Variant& i_vMaxLongValue)
{
    using namespace platform;
    try {
        auto whole = [](const Variant& v) { return hasType(v, {vbInteger, vbLong, vbByte}); };
        if (!whole(i_vLongValue))
            return false;
        int32_t value = CLng(i_vLongValue);
        if (isGiven(i_vMinLongValue) && (!whole(i_vMinLongValue) || value < CLng(i_vMinLongValue)))
            return false;
        if (isGiven(i_vMaxLongValue) && (!whole(i_vMaxLongValue) || value > CLng(i_vMaxLongValue)))
            return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Checks the euro list first, then the single ID 2052. Every other ID gets the locale's own
// currency text.
std::string DataFunctions::GetCurrencySymbol(int32_t i_lLocaleID)
{
    if (isEuroLocale(i_lLocaleID))
        return GetEuroSymbol();
    if (i_lLocaleID == 2052)
        return kFullwidthYenSign;
    return GetLocaleText(lcidOf(i_lLocaleID), nls::LOCALE_SCURRENCY);
}

std::string DataFunctions::GetEuroSymbol() { return kEuroSign; }

std::string DataFunctions::GetDateSeparator(int32_t i_lLocaleID)
{
    return GetLocaleText(lcidOf(i_lLocaleID), nls::LOCALE_SDATE);
}

// Converts the locale's LOCALE_IDATE text to a number. ConvertDateString accepts only 0, 1 or 2.
int32_t DataFunctions::GetShortDateFormatOrdering(int32_t i_lLocaleID)
{
    return platform::CLng(Variant(GetLocaleText(lcidOf(i_lLocaleID), nls::LOCALE_IDATE)));
}

std::string DataFunctions::GetThousandSeparator(int32_t i_lLocaleID)
{
    return GetLocaleText(lcidOf(i_lLocaleID), nls::LOCALE_STHOUSAND);
}

std::string DataFunctions::GetDecimalSeparator(int32_t i_lLocaleID)
{
    // Only this getter maps ID 0 to the user's default locale; the other getters pass 0 on
    // unchanged.
    if (i_lLocaleID == 0)
        i_lLocaleID = static_cast<int32_t>(nls::GetUserDefaultLCID());
    return GetLocaleText(lcidOf(i_lLocaleID), nls::LOCALE_SDECIMAL);
}

const platform::DispatchTable& DataFunctions::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<DataFunctions>;
    using R = DataFunctions;
    using platform::Args;
    using platform::CLng;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<DataFunctions>({
        E{"ConvertDateString", M, 2, [](R& r, Args& a) { return r.ConvertDateString(a.required(0), a.required(1)); }},
        E{"ConvertFloatString", M, 2, [](R& r, Args& a) { return r.ConvertFloatString(a.required(0), a.required(1)); }},
        E{"ConvertNumberString", M, 2, [](R& r, Args& a) { return r.ConvertNumberString(a.required(0), a.required(1)); }},
        E{"DateTime", M, 3, [](R& r, Args& a) {
              // The third argument is optional: when it is missing, DateTime formats the date
              // without the time.
              bool withTime = a[2].isMissing() ? false : platform::CBool(a[2]);
              return r.DateTime(platform::CDate(a.required(0)), a.required(1), withTime);
          }},
        E{"DateFromJava", M, 4, [](R& r, Args& a) {
              return r.DateFromJava(CLng(a.required(0)), CLng(a.required(1)), CLng(a.required(2)), a.required(3));
          }},
        E{"Float", M, 2, [](R& r, Args& a) { return r.Float(platform::CDbl(a.required(0)), a.required(1)); }},
        E{"FloatEx", M, 3, [](R& r, Args& a) { return r.FloatEx(platform::CDbl(a.required(0)), a.required(1), a[2]); }},
        E{"Number", M, 2, [](R& r, Args& a) { return r.Number(CLng(a.required(0)), a.required(1)); }},
        E{"ValidateDateTime", M, 3, [](R& r, Args& a) { return Variant(r.ValidateDateTime(a.required(0), a[1], a[2])); }},
        E{"ValidateFloat", M, 3, [](R& r, Args& a) { return Variant(r.ValidateFloat(a.required(0), a[1], a[2])); }},
        E{"ValidateNumber", M, 3, [](R& r, Args& a) { return Variant(r.ValidateNumber(a.required(0), a[1], a[2])); }},
        E{"GetCurrencySymbol", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrencySymbol(CLng(a.required(0)))); }},
        E{"GetEuroSymbol", M, 0, [](R& r, Args&) { return Variant(r.GetEuroSymbol()); }},
        E{"GetDateSeparator", M, 1, [](R& r, Args& a) { return Variant(r.GetDateSeparator(CLng(a.required(0)))); }},
        E{"GetShortDateFormatOrdering", M, 1, [](R& r, Args& a) {
              return Variant(r.GetShortDateFormatOrdering(CLng(a.required(0))));
          }},
        E{"GetThousandSeparator", M, 1, [](R& r, Args& a) { return Variant(r.GetThousandSeparator(CLng(a.required(0)))); }},
        E{"GetDecimalSeparator", M, 1, [](R& r, Args& a) { return Variant(r.GetDecimalSeparator(CLng(a.required(0)))); }},
    });
    return table;
}

}  // namespace omrial
