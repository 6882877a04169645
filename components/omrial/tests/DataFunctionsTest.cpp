// DataFunctions: the conversions, checks and locale facts, and the round trip of every
// date and number formatted for a locale back through the parser of that locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale>

#include "components/omrial/DataFunctions.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/nls/Nls.h"

using omrial::DataFunctions;
using platform::Variant;

namespace {

// Kept as a UTF-8 std::string, because the currency and euro symbol calls are compared against it
// as text.
const std::string EURO = "\u20AC";
// An omitted optional argument, which is not the same as Null: a missing FloatEx decimals count
// gives the two decimals that Float gives, and a missing ValidateDateTime bound skips that check,
// while a Null bound makes it fail.
const Variant MISSING = Variant::missing();

Variant date(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    // The serial of the day and the serial of the time of day are added to get one date value; the
    // time defaults to midnight.
    return Variant(platform::Date{platform::DateSerial(y, m, d).serial + platform::TimeSerial(h, mi, s).serial});
}

// A Variant as comparable text: Null, a date as ISO, anything else with its type.
std::string show(const Variant& v)
{
    // Null is tested first, since a null Variant has no useful type name to print.
    if (v.isNull())
        return "Null";
    // A date shows only year, month and day, so the round trips compare dates only and drop the
    // time of day, as with 1999-12-31 23:59:59.
    if (v.type() == platform::vbDate) {
        auto p = platform::splitDate(v.asDate());
        char buf[32];
        // The %04d pads year 100 to "0100", as the cases expect.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        return buf;
    }
    // Other values carry their type, so "Long:2" and "Double:2" stay apart.
    return platform::TypeName(v) + ":" + platform::CStr(v);
}

}  // namespace

TEST(DataFunctionsConvert, DateStrings)
{
    DataFunctions f;
    struct Case {
        const char* text;
        int32_t locale;
        const char* expected;
    };
    // Each locale parses in its own order and with its own separator, so an ISO text is Null for
    // 1033. A two-digit year from 0 to 29 falls in the 2000s and one from 30 to 99 in the 1900s:
    // 29 gives 2029 and 30 gives 1930. Longer years are taken as they stand, from 100 to 9999.
    // Blanks around the parts and fields after the third are ignored, but a time part makes the
    // text Null. Year 1900 has no February 29.
    const Case cases[] = {
        {"12/31/2003", 1033, "2003-12-31"},
        {"31.12.2003", 1031, "2003-12-31"},
        {"31/12/2003", 2057, "2003-12-31"},
        {"31-12-2003", 1043, "2003-12-31"},
        {"2003-12-31", 1053, "2003-12-31"},
        {"2003-12-31", 1033, "Null"},  // no "/"
        {"2/29/2000", 1033, "2000-02-29"},
        {"2/29/1900", 1033, "Null"},
        {"2/29/2003", 1033, "Null"},
        {"2/29/00", 1033, "2000-02-29"},  // year 0 is a leap year as given
        {"4/31/2003", 1033, "Null"},
        {"13/1/2003", 1033, "Null"},
        {"0/5/2003", 1033, "Null"},
        {"5/0/2003", 1033, "Null"},
        {"12/31", 1033, "Null"},
        {"12/31/2003/7", 1033, "2003-12-31"},
        {"12/31/03", 1033, "2003-12-31"},
        {"1/1/29", 1033, "2029-01-01"},
        {"1/1/30", 1033, "1930-01-01"},
        {"1/1/99", 1033, "1999-01-01"},
        {"12/31/2003 10:00", 1033, "Null"},
        {" 12 / 31 / 2003 ", 1033, "2003-12-31"},
        {"12/31/10000", 1033, "Null"},
        {"1/1/100", 1033, "0100-01-01"},
        {"1/1/-5", 1033, "Null"},
        {"a/b/c", 1033, "Null"},
        {"//", 1033, "Null"},
        {"", 1033, "Null"},
        {"12/31/2003", 0x9999, "Null"},  // unknown locale
        {"12/31/2003", 0, "2003-12-31"},  // the user's default
    };
    for (const Case& c : cases) {
        // Names the text and the locale, so a failure inside the loop points to its case.
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.locale));
        EXPECT_EQ(show(f.ConvertDateString(c.text, c.locale)), c.expected);
    }
    // A Null text gives Null, and a locale passed as text must hold a number: "1033" works, while
    // "not a locale" gives Null. A value that is already a date is accepted.
    EXPECT_EQ(show(f.ConvertDateString(Variant::null(), 1033)), "Null");
    EXPECT_EQ(show(f.ConvertDateString("12/31/2003", "not a locale")), "Null");
    EXPECT_EQ(show(f.ConvertDateString("12/31/2003", "1033")), "2003-12-31");
    EXPECT_EQ(show(f.ConvertDateString(date(2003, 12, 31), 1033)), "2003-12-31");
}

TEST(DataFunctionsConvert, FloatAndNumberStrings)
{
    DataFunctions f;
    struct Case {
        const char* text;
        int32_t locale;
        const char* asFloat;
        const char* asNumber;
    };
    // The locale's thousand separators are removed before parsing, such as the no-break space for
    // 1036 and the apostrophe for 2055. ConvertNumberString rounds a half to the even neighbour,
    // so 2.5 becomes 2 and 3,5 becomes 4. It gives Null for anything above 2147483647, which
    // ConvertFloatString still parses.
    const Case cases[] = {
        {"1.234,5", 1031, "Double:1234.5", "Long:1234"},
        {"1,234.5", 1033, "Double:1234.5", "Long:1234"},
        {"  -1,234.5  ", 1033, "Double:-1234.5", "Long:-1234"},
        {"1\u00A0234,5", 1036, "Double:1234.5", "Long:1234"},
        {"1'234.5", 2055, "Double:1234.5", "Long:1234"},
        {"2.5", 1033, "Double:2.5", "Long:2"},
        {"3,5", 1031, "Double:3.5", "Long:4"},
        {"2147483647", 1033, "Double:2147483647", "Long:2147483647"},
        {"2147483648", 1033, "Double:2147483648", "Null"},
        {"-2147483648", 1033, "Double:-2147483648", "Long:-2147483648"},
        {"abc", 1033, "Null", "Null"},
        {"", 1033, "Null", "Null"},
        {"1.5.5", 1031, "Double:155", "Long:155"},  // thousand separators go wherever they stand
        {"12", 0x9999, "Double:12", "Long:12"},    // no separators to change for an unknown locale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.locale));
        EXPECT_EQ(show(f.ConvertFloatString(c.text, c.locale)), c.asFloat);
        EXPECT_EQ(show(f.ConvertNumberString(c.text, c.locale)), c.asNumber);
    }
    // A Null locale or a Null text gives Null, not an error.
    EXPECT_EQ(show(f.ConvertFloatString("1", Variant::null())), "Null");
    EXPECT_EQ(show(f.ConvertNumberString(Variant::null(), 1033)), "Null");
}

TEST(DataFunctionsFormat, DatesAndNumbers)
{
    DataFunctions f;
    // Has a time of day, so the calls that add the time show it.
    platform::Date march5 = date(2004, 3, 5, 14, 7, 9).asDate();
    EXPECT_EQ(show(f.DateTime(march5, 1033)), "String:3/5/2004");
    // The third argument adds the time: 1033 writes it on a 12-hour clock with PM, and 1031 on a
    // 24-hour clock.
    EXPECT_EQ(show(f.DateTime(march5, 1033, true)), "String:3/5/2004 2:07:09 PM");
    EXPECT_EQ(show(f.DateTime(march5, 1031, true)), "String:05.03.2004 14:07:09");
    EXPECT_EQ(show(f.DateTime(march5, 1038)), "String:2004.03.05.");  // blanks of the picture removed
    // An unknown locale number and a locale text that holds no number both give Null.
    EXPECT_EQ(show(f.DateTime(march5, 0x9999)), "Null");
    EXPECT_EQ(show(f.DateTime(march5, "x")), "Null");

    // The month is counted from 0 and overflows into the next year, so month 12 of 2004 is January
    // 2005. Day 0 is the last day of the month before: month 2 is March, so it gives February 29,
    // 2004. A month that cannot be added and year 10000 both give Null.
    EXPECT_EQ(show(f.DateFromJava(2004, 0, 15, 1033)), "String:1/15/2004");
    EXPECT_EQ(show(f.DateFromJava(2004, 12, 1, 1033)), "String:1/1/2005");
    EXPECT_EQ(show(f.DateFromJava(2004, 2, 0, 1033)), "String:2/29/2004");
    EXPECT_EQ(show(f.DateFromJava(2004, std::numeric_limits<int32_t>::max(), 1, 1033)), "Null");
    EXPECT_EQ(show(f.DateFromJava(10000, 0, 1, 1033)), "Null");

    struct NumberCase {
        double value;
        int32_t locale;
        Variant decimals;
        std::string expectedFloat, expectedFloatEx;
    };
    // Float always writes two decimals. FloatEx rounds to the decimals it is given, so 1234.56
    // with 1 decimal gives 1,234.6 and 1234.5 with 0 gives 1 235. A decimals value that is text or
    // negative makes only FloatEx Null. Values that would need an exponent, such as 1e16 and 1e-5,
    // give Null from both.
    const NumberCase numbers[] = {
        {1234.5, 1033, MISSING, "String:1,234.50", "String:1,234.50"},
        {1234.56, 1033, Variant(int32_t(1)), "String:1,234.56", "String:1,234.6"},
        {-0.5, 1033, MISSING, "String:-0.50", "String:-0.50"},
        {-1234567.891, 1031, MISSING, "String:-1.234.567,89", "String:-1.234.567,89"},
        {1234.5, 1036, Variant(int32_t(0)), "String:1\u00A0234,50", "String:1\u00A0235"},
        {1e16, 1033, MISSING, "Null", "Null"},  // needs an exponent
        {1e-5, 1033, MISSING, "Null", "Null"},
        {1, 0x9999, MISSING, "Null", "Null"},
        {1, 1033, Variant("x"), "String:1.00", "Null"},
        {1, 1033, Variant(int32_t(-1)), "String:1.00", "Null"},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(show(f.Float(c.value, c.locale)), c.expectedFloat);
        EXPECT_EQ(show(f.FloatEx(c.value, c.locale, c.decimals)), c.expectedFloatEx);
    }

    // Number groups thousands by the locale and writes no decimal part.
    EXPECT_EQ(show(f.Number(1234, 1033)), "String:1,234");
    EXPECT_EQ(show(f.Number(-5, 1033)), "String:-5");
    EXPECT_EQ(show(f.Number(-1234567, 1031)), "String:-1.234.567");
    EXPECT_EQ(show(f.Number(0, 1033)), "String:0");
    EXPECT_EQ(show(f.Number(5, 0x9999)), "Null");
}

TEST(DataFunctionsValidate, TypesAndBounds)
{
    DataFunctions f;
    // Only integer types pass, and the bounds are inclusive (10 in 1 to 10). Bounds may mix
    // integer widths, such as short with byte, but a floating-point bound fails. Text, doubles and
    // Null fail, and with no bounds any integer passes.
    EXPECT_TRUE(f.ValidateNumber(int32_t(5), int32_t(1), int32_t(10)));
    EXPECT_TRUE(f.ValidateNumber(int16_t(10), uint8_t(1), int32_t(10)));
    EXPECT_FALSE(f.ValidateNumber(int32_t(11), int32_t(1), int32_t(10)));
    EXPECT_FALSE(f.ValidateNumber(int32_t(0), int32_t(1)));
    EXPECT_FALSE(f.ValidateNumber("5", int32_t(1), int32_t(10)));
    EXPECT_FALSE(f.ValidateNumber(5.5));
    EXPECT_FALSE(f.ValidateNumber(int32_t(5), 1.0));  // a bound of the wrong type
    EXPECT_FALSE(f.ValidateNumber(Variant::null()));
    EXPECT_TRUE(f.ValidateNumber(int32_t(5)));

    // Integers, doubles and Currency pass, both as values and as bounds, and 2.51 above a bound of
    // 2.5 fails. Text, Boolean, date and empty Variants are refused.
    EXPECT_TRUE(f.ValidateFloat(int32_t(5)));
    EXPECT_TRUE(f.ValidateFloat(2.5, int32_t(1), platform::Currency::fromDouble(2.5)));
    EXPECT_FALSE(f.ValidateFloat(2.51, int32_t(1), 2.5));
    EXPECT_FALSE(f.ValidateFloat("2.5"));
    EXPECT_FALSE(f.ValidateFloat(true));
    EXPECT_FALSE(f.ValidateFloat(date(2004, 1, 1)));
    EXPECT_FALSE(f.ValidateFloat(Variant()));

    // Text counts when it parses as a date, and bounds are inclusive and may also be date text:
    // January 3 is above the bound "1/2/2004". A Null bound fails, and a plain double passes.
    EXPECT_FALSE(f.ValidateDateTime("not a date"));
    EXPECT_TRUE(f.ValidateDateTime("12/31/2003"));
    EXPECT_TRUE(f.ValidateDateTime(date(2004, 1, 1), date(2004, 1, 1), date(2004, 1, 1)));
    EXPECT_FALSE(f.ValidateDateTime(date(2004, 1, 1), date(2004, 1, 2)));
    EXPECT_FALSE(f.ValidateDateTime(date(2004, 1, 3), MISSING, "1/2/2004"));
    EXPECT_FALSE(f.ValidateDateTime(date(2004, 1, 1), Variant::null()));
    EXPECT_TRUE(f.ValidateDateTime(38000.5));  // no type check
}

TEST(DataFunctionsFacts, SymbolsAndSeparators)
{
    DataFunctions f;
    // The locales whose currency symbol is the euro.
    for (int32_t id : {1027, 1031, 1032, 1034, 1035, 1036, 1040, 1043, 1069, 2060, 2067, 2070, 2077, 3079, 3082, 4103,
                       5132, 6153})
        EXPECT_EQ(f.GetCurrencySymbol(id), EURO) << id;
    EXPECT_EQ(f.GetCurrencySymbol(2052), "\uFFE5");
    EXPECT_EQ(f.GetCurrencySymbol(1033), "$");
    EXPECT_EQ(f.GetCurrencySymbol(2057), "\u00A3");
    EXPECT_EQ(f.GetCurrencySymbol(1053), "kr");
    // An unknown locale gives an empty string here, where the ordering call below throws.
    EXPECT_EQ(f.GetCurrencySymbol(0x9999), "");
    EXPECT_EQ(f.GetEuroSymbol(), EURO);

    EXPECT_EQ(f.GetDateSeparator(1033), "/");
    EXPECT_EQ(f.GetDateSeparator(1031), ".");
    EXPECT_EQ(f.GetDateSeparator(0x9999), "");
    // 0 is month-day-year, 1 is day-month-year and 2 is year-month-day, matching the orders of
    // 1033, 1031 and 1053 in the parsing cases.
    EXPECT_EQ(f.GetShortDateFormatOrdering(1033), 0);
    EXPECT_EQ(f.GetShortDateFormatOrdering(1031), 1);
    EXPECT_EQ(f.GetShortDateFormatOrdering(1053), 2);
    try {
        f.GetShortDateFormatOrdering(0x9999);
        ADD_FAILURE() << "an unknown locale has no ordering";
    } catch (const platform::Error& e) {
        // Only the low 16 bits of the error number are compared with 13.
        EXPECT_EQ(e.number() & 0xFFFF, 13);
    }
    EXPECT_EQ(f.GetThousandSeparator(1031), ".");
    EXPECT_EQ(f.GetThousandSeparator(0x9999), "");
    EXPECT_EQ(f.GetDecimalSeparator(1031), ",");
    EXPECT_EQ(f.GetDecimalSeparator(0), ".");  // the user's default locale
    EXPECT_EQ(f.GetDecimalSeparator(0x9999), "");
}

// Every date and number formatted for a locale parses back to the same value there.
TEST(DataFunctionsRoundTrip, EveryLocale)
{
    DataFunctions f;
    // The dates match the edges the parsing cases test: years 100 and 9999, the turn of 1900, both
    // sides of 1930 and 2030, the leap day of 2000, and March 2100 after the February of a year
    // with no leap day.
    const Variant dates[] = {date(100, 1, 1), date(1899, 12, 30), date(1899, 12, 31), date(1900, 1, 1),
                             date(1900, 2, 28), date(1929, 12, 31), date(1999, 12, 31, 23, 59, 59),
                             date(2000, 1, 1), date(2000, 2, 29), date(2029, 12, 31), date(2030, 1, 1),
                             date(2099, 12, 31), date(2100, 3, 1), date(9999, 12, 31)};
    // No value has more than two decimals, since Float writes two, so each value can survive the
    // trip through text.
    const double floats[] = {0, 0.01, -0.01, 1234.5, -1234.5, 999999.99, -987654321.75, 123456789012.25, 1e14};
    // Includes both int32 extremes, so the sign and the widest grouping each come back as a Long.
    const int32_t longs[] = {0, -5, 1234, -1234567, std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
    for (auto lcid : platform::nls::supportedLocales()) {
        Variant locale(static_cast<int32_t>(lcid));
        SCOPED_TRACE(lcid);
        for (const Variant& d : dates) {
            Variant text = f.DateTime(d.asDate(), locale);
            // Stops this locale at the first date it cannot format, since parsing a Null would
            // prove nothing.
            ASSERT_FALSE(text.isNull());
            Variant back = f.ConvertDateString(text, locale);
            EXPECT_EQ(show(back), show(d)) << platform::CStr(text);
        }
        for (double x : floats) {
            Variant text = f.Float(x, locale);
            ASSERT_FALSE(text.isNull()) << x;
            Variant back = f.ConvertFloatString(text, locale);
            ASSERT_FALSE(back.isNull()) << platform::CStr(text);
            // EXPECT_DOUBLE_EQ lets the parsed value differ by up to four units in the last place.
            EXPECT_DOUBLE_EQ(back.asDouble(), x) << platform::CStr(text);
        }
        for (int32_t n : longs) {
            Variant text = f.Number(n, locale);
            ASSERT_FALSE(text.isNull()) << n;
            EXPECT_EQ(show(f.ConvertNumberString(text, locale)), "Long:" + std::to_string(n)) << platform::CStr(text);
        }
    }
}

TEST(DataFunctionsLateBinding, CreatedByProgIdWithItsSlots)
{
    // Created from its ProgID through the class registry, then called late bound by name and by
    // dispatch id.
    auto obj = platform::CreateObject("Omrial.DataFunctions");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->className(), "DataFunctions");
    EXPECT_EQ(show(obj->call("ConvertDateString", "31.12.2003", int32_t(1031))), "2003-12-31");
    EXPECT_EQ(show(obj->call("DateTime", date(2004, 3, 5, 14, 7, 9), int32_t(1033), true)),
              "String:3/5/2004 2:07:09 PM");
    // Without the time argument the result is the date alone, the same as a direct call.
    EXPECT_EQ(show(obj->call("DateTime", date(2004, 3, 5, 14, 7, 9), int32_t(1033))), "String:3/5/2004");
    EXPECT_EQ(show(obj->call("FloatEx", 1234.56, int32_t(1033), int32_t(1))), "String:1,234.6");
    EXPECT_EQ(show(obj->call("ValidateNumber", int32_t(5), int32_t(1), int32_t(10))), "Boolean:True");

    // Slots in interface order: 1 ConvertDateString ... 17 GetDecimalSeparator.
    Variant args[] = {Variant(int32_t(1031))};
    // Dispatch ids 17, 13 and 1 reach GetDecimalSeparator, the euro symbol call with no arguments,
    // and ConvertDateString.
    EXPECT_EQ(show(obj->invokeDispid(17, platform::InvokeKind::Method, args)), "String:,");
    EXPECT_EQ(show(obj->invokeDispid(13, platform::InvokeKind::Method, {})), "String:" + EURO);
    Variant dateArgs[] = {Variant("12/31/2003"), Variant(int32_t(1033))};
    EXPECT_EQ(show(obj->invokeDispid(1, platform::InvokeKind::Method, dateArgs)), "2003-12-31");
}

// Nothing depends on the process's own locale or time zone.
TEST(DataFunctionsProcessLocale, SameResultsUnderAGermanLocaleAndAnotherZone)
{
    DataFunctions f;
    // Puts the results for every supported locale into one string, so a single comparison covers
    // them all.
    auto sample = [&] {
        std::string s;
        for (auto lcid : platform::nls::supportedLocales()) {
            Variant locale(static_cast<int32_t>(lcid));
            Variant text = f.DateTime(date(2004, 3, 5, 14, 7, 9).asDate(), locale, true);
            s += show(text) + "|" + show(f.ConvertDateString(f.DateTime(date(1999, 12, 31).asDate(), locale), locale));
            s += "|" + show(f.Float(-1234.5, locale)) + "|" + show(f.ConvertFloatString(f.Float(-1234.5, locale), locale));
            s += "|" + show(f.ConvertFloatString("1.234,5", locale)) + "|" + show(f.Number(-1234567, locale)) + "\n";
        }
        return s;
    };
    std::string plain = sample();
    // The C locale and TZ are saved first, so both can be put back after the German run.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    const char* oldTz = std::getenv("TZ");
    std::string savedTz = oldTz ? oldTz : "";
    // On a CI machine a missing German locale is a failure rather than a skip, so the test cannot
    // drop out unnoticed. Nothing has been changed yet at this point, so there is nothing to
    // restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (std::getenv("CI"))
            FAIL() << "the de_DE.UTF-8 locale is not installed (Debian locales-all)";
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    // The C++ global locale is set too, since the code under test might read the C locale, the C++
    // locale or both.
    std::locale::global(std::locale("de_DE.UTF-8"));
    // A zone far from UTC, put into effect by tzset, so any use of local time would move the
    // results.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    std::string german = sample();
    // Restored before the comparison, so a failing EXPECT still leaves the original locale and
    // zone for later tests.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(plain, german);
}
