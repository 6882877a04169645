// The Windows locale facts and formats that the components and pages rely on.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

#include "platform/nls/Nls.h"

namespace nls = platform::nls;
using nls::SystemTime;

namespace {

// The escape is the no-break space, which 1036 uses as its thousands separator in the number and
// currency expectations.
const std::string NBSP = "\u00A0";
const std::string EURO = "\u20AC";

// Builds a SystemTime from calendar fields, with the time of day defaulting to midnight; the
// returned value is used as is, with no check that the date is valid, so it can also carry
// impossible dates for the rejection cases.
SystemTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SystemTime t;
    // The comma operator keeps the six field assignments in one statement, in order.
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

std::string info(nls::LCID lcid, nls::LCTYPE type) { return nls::GetLocaleInfo(lcid, type).value_or("<none>"); }

}  // namespace

TEST(NlsLocaleInfo, WindowsFactsOfTheExampleLocales)
{
    struct Case {
        nls::LCID lcid;
        const char *sdate, *idate, *decimal, *thousand, *currency, *intl, *language, *country, *shortDate;
    };
    // LOCALE_IDATE reads "0" for month-day-year, "1" for day-month-year and "2" for
    // year-month-day, which matches the order of each row's short date picture.
    const Case cases[] = {
        {1033, "/", "0", ".", ",", "$", "USD", "English", "United States", "M/d/yyyy"},
        {2057, "/", "1", ".", ",", "\u00A3", "GBP", "English", "United Kingdom", "dd/MM/yyyy"},
        {1031, ".", "1", ",", ".", "\u20AC", "EUR", "German", "Germany", "dd.MM.yyyy"},
        {1036, "/", "1", ",", "\u00A0", "\u20AC", "EUR", "French", "France", "dd/MM/yyyy"},
        {1040, "/", "1", ",", ".", "\u20AC", "EUR", "Italian", "Italy", "dd/MM/yyyy"},
        {3082, "/", "1", ",", ".", "\u20AC", "EUR", "Spanish", "Spain", "dd/MM/yyyy"},
        {1043, "-", "1", ",", ".", "\u20AC", "EUR", "Dutch", "Netherlands", "d-M-yyyy"},
        {1053, "-", "2", ",", "\u00A0", "kr", "SEK", "Swedish", "Sweden", "yyyy-MM-dd"},
        {2052, "-", "2", ".", ",", "\u00A5", "CNY", "Chinese", "People's Republic of China", "yyyy-M-d"},
        {6153, "/", "1", ".", ",", "\u20AC", "EUR", "English", "Ireland", "dd/MM/yyyy"},
        {3079, ".", "1", ",", ".", "\u20AC", "EUR", "German", "Austria", "dd.MM.yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SDATE), c.sdate);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_IDATE), c.idate);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SDECIMAL), c.decimal);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_STHOUSAND), c.thousand);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SCURRENCY), c.currency);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SINTLSYMBOL), c.intl);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SENGLANGUAGE), c.language);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SENGCOUNTRY), c.country);
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SSHORTDATE), c.shortDate);
        // Combining LOCALE_NOUSEROVERRIDE with the type must still select the same field and
        // return the locale's own value.
        EXPECT_EQ(info(c.lcid, nls::LOCALE_SDATE | nls::LOCALE_NOUSEROVERRIDE), c.sdate);
    }
    EXPECT_EQ(info(1033, nls::LOCALE_SGROUPING), "3;0");
    EXPECT_EQ(info(1033, nls::LOCALE_IDIGITS), "2");
    EXPECT_EQ(info(1033, nls::LOCALE_ILZERO), "1");
    EXPECT_EQ(info(1033, nls::LOCALE_INEGNUMBER), "1");
    EXPECT_EQ(info(1033, nls::LOCALE_STIMEFORMAT), "h:mm:ss tt");
    EXPECT_EQ(info(1033, nls::LOCALE_IDEFAULTANSICODEPAGE), "1252");
    EXPECT_EQ(info(1049, nls::LOCALE_IDEFAULTANSICODEPAGE), "1251");
    EXPECT_EQ(info(1031, nls::LOCALE_SNAME), "de-DE");
    EXPECT_EQ(info(1034, nls::LOCALE_SNAME), "es-ES");
    // Month names are consecutive types, so LOCALE_SMONTHNAME1 + 2 is the third month, March.
    EXPECT_EQ(info(1031, nls::LOCALE_SMONTHNAME1 + 2), "M\u00E4rz");
    EXPECT_EQ(info(1031, nls::LOCALE_SDAYNAME1), "Montag");
    // Day names start at Monday (see the German "Montag" above), so LOCALE_SDAYNAME1 + 6 is
    // Sunday.
    EXPECT_EQ(info(1033, nls::LOCALE_SDAYNAME1 + 6), "Sunday");
    // LOCALE_ITIME is "1" for a 24-hour clock and "0" for a 12-hour clock with a marker.
    EXPECT_EQ(info(1031, nls::LOCALE_ITIME), "1");
    EXPECT_EQ(info(1033, nls::LOCALE_ITIME), "0");
}

TEST(NlsLocaleInfo, DefaultAndUnknownLocales)
{
    // The neutral, user-default and system-default ids all resolve to a locale whose decimal
    // separator is ".", and the user default is 1033.
    for (nls::LCID id : {nls::LOCALE_NEUTRAL, nls::LOCALE_USER_DEFAULT, nls::LOCALE_SYSTEM_DEFAULT})
        EXPECT_EQ(info(id, nls::LOCALE_SDECIMAL), ".") << id;
    EXPECT_EQ(nls::GetUserDefaultLCID(), 1033u);
    // Each API must reject an id that is not in the locale table, including values wider than 16
    // bits and the all-ones id.
    for (nls::LCID id : {0x9999u, 0x10409u, 0xFFFFFFFFu, 1u}) {
        EXPECT_FALSE(nls::GetLocaleInfo(id, nls::LOCALE_SDATE)) << id;
        EXPECT_FALSE(nls::IsValidLocale(id)) << id;
        EXPECT_FALSE(nls::GetDateFormat(id, nls::DATE_SHORTDATE, at(2004, 3, 5))) << id;
        EXPECT_FALSE(nls::GetNumberFormat(id, 0, "1")) << id;
    }
    // A known locale with an unknown info type gives no value, and no empty string either.
    EXPECT_FALSE(nls::GetLocaleInfo(1033, 0x7777));
    EXPECT_TRUE(nls::IsValidLocale(1031));
}

TEST(NlsLocaleInfo, EveryEuroLocaleHasTheEuroAndNames)
{
    for (nls::LCID id : {1027, 1031, 1032, 1034, 1035, 1036, 1040, 1043, 1069, 2060, 2067, 2070, 2077, 3079, 3082,
                         4103, 5132, 6153}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(info(id, nls::LOCALE_SCURRENCY), EURO);
        EXPECT_EQ(info(id, nls::LOCALE_SINTLSYMBOL), "EUR");
    }
    // These checks cover every locale in the table, not only the examples, so a newly added locale
    // needs a language, a country, a three-letter ISO code and all twelve month names.
    for (nls::LCID id : nls::supportedLocales()) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(info(id, nls::LOCALE_SENGLANGUAGE).empty());
        EXPECT_FALSE(info(id, nls::LOCALE_SENGCOUNTRY).empty());
        EXPECT_EQ(info(id, nls::LOCALE_SINTLSYMBOL).size(), 3u);
        // Every month name is there for long dates.
        for (int m = 0; m < 12; ++m)
            EXPECT_FALSE(info(id, nls::LOCALE_SMONTHNAME1 + m).empty());
    }
}

TEST(NlsDateFormat, ShortAndLongDatesAndPictures)
{
    struct Case {
        nls::LCID lcid;
        uint32_t flags;
        const char* picture;
        SystemTime time;
        const char* expected;
    };
    const Case cases[] = {
        {1033, nls::DATE_SHORTDATE, nullptr, at(2004, 3, 5), "3/5/2004"},
        {1033, nls::DATE_LONGDATE, nullptr, at(2004, 3, 5), "Friday, March 05, 2004"},
        {1033, 0, nullptr, at(1999, 12, 31), "12/31/1999"},
        {1031, nls::DATE_SHORTDATE, nullptr, at(2004, 3, 5), "05.03.2004"},
        {1031, nls::DATE_LONGDATE, nullptr, at(2004, 3, 5), "Freitag, 5. M\u00E4rz 2004"},
        {2057, nls::DATE_SHORTDATE, nullptr, at(2004, 3, 5), "05/03/2004"},
        {1036, nls::DATE_LONGDATE, nullptr, at(2004, 3, 5), "vendredi 5 mars 2004"},
        {3082, nls::DATE_LONGDATE, nullptr, at(2004, 3, 5), "viernes, 05 de marzo de 2004"},
        {1043, nls::DATE_SHORTDATE, nullptr, at(2004, 3, 5), "5-3-2004"},
        {1053, nls::DATE_SHORTDATE, nullptr, at(2004, 3, 5), "2004-03-05"},
        {1040, nls::DATE_SHORTDATE, nullptr, at(100, 1, 1), "01/01/0100"},
        {1033, 0, "yy-M-d 'o''clock' ''", at(2005, 1, 9), "05-1-9 o'clock '"},
        {1033, 0, "y/MMM/ddd", at(2005, 1, 9), "5/Jan/Sun"},
        {1033, nls::DATE_SHORTDATE | nls::LOCALE_NOUSEROVERRIDE, nullptr, at(2000, 2, 29), "2/29/2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A null picture becomes nullopt, so the date is formatted with the locale's own short or
        // long format.
        auto picture = c.picture ? std::optional<std::string_view>(c.picture) : std::nullopt;
        // Flags of 0 without a picture fall back to the short date, as the 12/31/1999 row shows.
        EXPECT_EQ(nls::GetDateFormat(c.lcid, c.flags, c.time, picture).value_or("<none>"), c.expected);
    }
    // Dates that do not exist, and flags that contradict each other.
    EXPECT_FALSE(nls::GetDateFormat(1033, nls::DATE_SHORTDATE, at(2003, 2, 29)));
    EXPECT_FALSE(nls::GetDateFormat(1033, nls::DATE_SHORTDATE, at(2003, 13, 1)));
    // Year 0 is outside the range accepted, while year 100 above is accepted and padded to four
    // digits by yyyy.
    EXPECT_FALSE(nls::GetDateFormat(1033, nls::DATE_SHORTDATE, at(0, 1, 1)));
    // DATE_SHORTDATE and DATE_LONGDATE together contradict each other and are rejected.
    EXPECT_FALSE(nls::GetDateFormat(1033, nls::DATE_SHORTDATE | nls::DATE_LONGDATE, at(2003, 1, 1)));
    // A picture together with a format flag is rejected, since both would choose the format.
    EXPECT_FALSE(nls::GetDateFormat(1033, nls::DATE_SHORTDATE, at(2003, 1, 1), "d"));
}

TEST(NlsTimeFormat, LocaleFormatsAndFlags)
{
    struct Case {
        nls::LCID lcid;
        uint32_t flags;
        SystemTime time;
        const char* expected;
    };
    // In 12-hour formats hour 0 is written as 12 AM and hour 12 as 12 PM.
    const Case cases[] = {
        {1033, nls::LOCALE_NOUSEROVERRIDE, at(2004, 3, 5, 14, 7, 9), "2:07:09 PM"},
        {1033, 0, at(2004, 3, 5, 0, 5, 0), "12:05:00 AM"},
        {1033, 0, at(2004, 3, 5, 12, 0, 0), "12:00:00 PM"},
        {1033, nls::TIME_NOSECONDS, at(2004, 3, 5, 14, 7, 9), "2:07 PM"},
        {1033, nls::TIME_NOTIMEMARKER, at(2004, 3, 5, 14, 7, 9), "2:07:09"},
        {1033, nls::TIME_FORCE24HOURFORMAT, at(2004, 3, 5, 14, 7, 9), "14:07:09 PM"},
        {1031, 0, at(2004, 3, 5, 14, 7, 9), "14:07:09"},
        {1031, 0, at(2004, 3, 5, 4, 7, 9), "04:07:09"},
        {1040, 0, at(2004, 3, 5, 4, 7, 9), "4.07.09"},
        {1042, 0, at(2004, 3, 5, 14, 7, 9), "\uC624\uD6C4 2:07:09"},
        {1042, nls::TIME_NOTIMEMARKER, at(2004, 3, 5, 14, 7, 9), "2:07:09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(nls::GetTimeFormat(c.lcid, c.flags, c.time).value_or("<none>"), c.expected);
    }
    // In a picture, quoted 'h' is a literal, hh pads 9 to "09", and a single t gives only the
    // first letter of the marker ("A").
    EXPECT_EQ(nls::GetTimeFormat(1033, 0, at(2004, 3, 5, 9, 5, 0), "hh'h'mm t").value_or(""), "09h05 A");
    // Hour 24 is out of range, and flag 0x100 is not a known time flag; both give no result.
    EXPECT_FALSE(nls::GetTimeFormat(1033, 0, at(2004, 3, 5, 24, 0, 0)));
    EXPECT_FALSE(nls::GetTimeFormat(1033, 0x100, at(2004, 3, 5, 1, 0, 0)));
}

TEST(NlsNumberFormat, LocaleDefaults)
{
    struct Case {
        nls::LCID lcid;
        const char* value;
        std::string expected;
    };
    // The numbers are rounded half away from zero to the locale's digit count, for example 0.005
    // becomes 0.01, and 999999.999 carries through every group to 1,000,000.00.
    const Case cases[] = {
        {1033, "1234.5", "1,234.50"},
        {1033, "-0.5", "-0.50"},
        {1033, "-1234", "-1,234.00"},
        {1033, "0", "0.00"},
        {1033, ".5", "0.50"},
        {1033, "007", "7.00"},
        {1033, "0.005", "0.01"},
        {1033, "9.995", "10.00"},
        {1033, "999999.999", "1,000,000.00"},
        {1033, "-0.001", "0.00"},
        {1033, "123456789012345", "123,456,789,012,345.00"},
        {1031, "-1234567.891", "-1.234.567,89"},
        {1036, "1234.5", "1" + NBSP + "234,50"},
        {2055, "1234567.5", "1'234'567.50"},
        {1053, "-12", "-12,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nls::GetNumberFormat(c.lcid, 0, c.value).value_or("<none>"), c.expected);
    }
    // Only an optional leading minus, digits and one decimal point are accepted: empty input,
    // exponents, blanks, a plus sign, grouping separators, hex and trailing signs are all
    // rejected.
    for (const char* bad : {"", "-", ".", "1e5", "1E+16", " 1", "1 ", "+1", "1.2.3", "1,234", "--1", "0x10", "1-"})
        EXPECT_FALSE(nls::GetNumberFormat(1033, 0, bad)) << bad;
}

TEST(NlsNumberFormat, ExplicitRecords)
{
    // A default-constructed record supplies "." and "," as its separators; each case below sets
    // only the digits, leading zero, grouping and negative order.
    nls::NumberFormat f;
    struct Case {
        unsigned digits, leadingZero, grouping, negativeOrder;
        const char* value;
        const char* expected;
    };
    // A grouping of 32 means a group of 3 followed by repeating groups of 2 (12,34,567), 30 means
    // a single group of 3 and no more (1234,567), and 0 means no grouping.
    const Case cases[] = {
        {1, 1, 3, 1, "1234.56", "1,234.6"},
        {0, 1, 3, 1, "1234.5", "1,235"},
        {2, 0, 3, 1, "0.5", ".50"},
        {2, 1, 32, 1, "1234567", "12,34,567.00"},
        {0, 1, 30, 1, "1234567", "1234,567"},
        {0, 1, 0, 1, "1234567", "1234567"},
        {0, 1, 3, 0, "-5", "(5)"},
        {0, 1, 3, 2, "-5", "- 5"},
        {0, 1, 3, 3, "-5", "5-"},
        {0, 1, 3, 4, "-5", "5 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        f.numDigits = c.digits, f.leadingZero = c.leadingZero, f.grouping = c.grouping, f.negativeOrder = c.negativeOrder;
        EXPECT_EQ(nls::GetNumberFormat(0, 0, c.value, &f).value_or("<none>"), c.expected);
    }
    f = {};
    // Negative orders above 4 are rejected for numbers.
    f.negativeOrder = 5;
    EXPECT_FALSE(nls::GetNumberFormat(0, 0, "1", &f));
    f = {};
    // An explicit record cannot be combined with LOCALE_NOUSEROVERRIDE, and the locale id must
    // still be valid even when the record supplies every field.
    EXPECT_FALSE(nls::GetNumberFormat(0, nls::LOCALE_NOUSEROVERRIDE, "1", &f));
    EXPECT_FALSE(nls::GetNumberFormat(0x9999, 0, "1", &f));
}

TEST(NlsCurrencyFormat, LocaleDefaults)
{
    struct Case {
        nls::LCID lcid;
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        {1033, "1234.5", "$1,234.50"},
        {1033, "-1234.5", "($1,234.50)"},
        {2057, "-1234.5", "-\u00A31,234.50"},
        {1031, "1234.5", "1.234,50 " + EURO},
        {1031, "-1234.5", "-1.234,50 " + EURO},
        {1043, "-1234.5", EURO + " -1.234,50"},
        {1040, "1234.5", EURO + " 1.234,50"},
        {1041, "1234.5", "\u00A51,235"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nls::GetCurrencyFormat(c.lcid, 0, c.value).value_or("<none>"), c.expected);
    }
    nls::CurrencyFormat f;
    f.currencySymbol = "X";
    // The 16 currency negative orders, with 0 at the start of the list, place the sign, the symbol
    // and an optional blank in these arrangements.
    const char* negatives[] = {"(X1.00)", "-X1.00", "X-1.00", "X1.00-", "(1.00X)", "-1.00X", "1.00-X", "1.00X-",
                               "-1.00 X", "-X 1.00", "1.00 X-", "X 1.00-", "X -1.00", "1.00- X", "(X 1.00)",
                               "(1.00 X)"};
    for (unsigned i = 0; i < 16; ++i) {
        f.negativeOrder = i;
        EXPECT_EQ(nls::GetCurrencyFormat(0, 0, "-1", &f).value_or("<none>"), negatives[i]) << i;
    }
    // Positive orders 0 through 3 put the symbol before or after the value, with or without a
    // blank; the negative order left at 15 from the loop above does not affect positive values.
    const char* positives[] = {"X1.00", "1.00X", "X 1.00", "1.00 X"};
    for (unsigned i = 0; i < 4; ++i) {
        f.positiveOrder = i;
        EXPECT_EQ(nls::GetCurrencyFormat(0, 0, "1", &f).value_or("<none>"), positives[i]) << i;
    }
}

TEST(NlsEnumeration, HexIdentifiersInAscendingOrder)
{
    std::vector<std::string> texts;
    // Each callback gets one locale id as eight hexadecimal digits.
    EXPECT_TRUE(nls::EnumSystemLocales([&](std::string_view t) { texts.emplace_back(t); return true; },
                                       nls::LCID_SUPPORTED));
    ASSERT_EQ(texts.size(), nls::supportedLocales().size());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "00000409"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "00000C0A"), texts.end());
    // The ids are fixed-width and uppercase, so string order is the same as numeric order.
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    for (const auto& t : texts)
        EXPECT_EQ(t.size(), 8u);

    int calls = 0;
    // Returning false from the callback ends the enumeration after the third call, and the
    // enumeration still reports success.
    EXPECT_TRUE(nls::EnumSystemLocales([&](std::string_view) { return ++calls < 3; }, nls::LCID_INSTALLED));
    EXPECT_EQ(calls, 3);
    // Flags of 0 select neither the supported nor the installed locales, and the enumeration
    // fails.
    EXPECT_FALSE(nls::EnumSystemLocales([&](std::string_view) { return true; }, 0));

    // Every locale the examples use is there.
    auto all = nls::supportedLocales();
    for (nls::LCID id : {1031, 1033, 2057, 1036, 1040, 3082, 1043, 1053, 2052})
        EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;
}

// Nothing here may depend on the process's own locale.
TEST(NlsProcessLocale, SameResultsUnderAGermanProcessLocale)
{
    // The sample runs every kind of formatting over every locale and joins the results, so any
    // output that depends on the process locale changes the string.
    auto sample = [] {
        std::string s;
        for (nls::LCID id : nls::supportedLocales()) {
            s += nls::GetDateFormat(id, nls::DATE_LONGDATE, at(2004, 3, 5)).value_or("?") + "|";
            s += nls::GetTimeFormat(id, 0, at(2004, 3, 5, 14, 7, 9)).value_or("?") + "|";
            s += nls::GetNumberFormat(id, 0, "-1234567.125").value_or("?") + "|";
            s += nls::GetCurrencyFormat(id, 0, "1234.5").value_or("?") + "|";
            s += info(id, nls::LOCALE_SENGCOUNTRY) + "\n";
        }
        return s;
    };
    std::string plain = sample();
    // The C locale is saved and restored after the German run, so later tests in the same process
    // see the original locale.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // Under CI a missing German locale counts as a failure, because a skip would hide that the
        // check never ran; elsewhere the test is only skipped.
        if (std::getenv("CI"))
            FAIL() << "the de_DE.UTF-8 locale is not installed (Debian locales-all)";
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    // The C++ global locale is set as well as the C one, because stream and std::locale formatting
    // ignore setlocale.
    std::locale::global(std::locale("de_DE.UTF-8"));
    std::string german = sample();
    // Both locales are restored before the comparison, so a failing expectation does not leave the
    // process in German.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(plain, german);
}

TEST(NlsCodePages, BytesOfTheAnsiCodePagesAsText)
{
    EXPECT_EQ(nls::GetACP(), 1252u);
    // ansiCodePageOf gives the locale's ANSI code page, and an unknown id falls back to 1252, as
    // GetACP does.
    EXPECT_EQ(nls::ansiCodePageOf(1049), 1251u);
    EXPECT_EQ(nls::ansiCodePageOf(1041), 932u);
    EXPECT_EQ(nls::ansiCodePageOf(12345), 1252u);
    struct Case {
        uint32_t codePage;
        std::string bytes, text;
    } cases[] = {
        {1252, "plain ASCII", "plain ASCII"},
        {1252, "\x80 \x81\x8D \xFF", EURO + " \u0081\u008D \u00FF"},  // unassigned bytes read as C1 controls
        {1250, "\x8A\x9A", "\u0160\u0161"},
        {1251, "\xC0\xFF", "\u0410\u044F"},
        {1253, "\xC1", "\u0391"},
        {932, "\x93\xFA\x96\x7B", "\u65E5\u672C"},
        {932, "\x82", "\uFFFD"},  // a lead byte without its trail
        {936, "\xD6\xD0", "\u4E2D"},
        {949, "\xC7\xD1", "\uD55C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nls::MultiByteToUtf8(c.codePage, c.bytes).value_or("<none>"), c.text) << c.codePage;
    // An unknown code page gives no result instead of a guessed conversion.
    EXPECT_EQ(nls::MultiByteToUtf8(4242, "x"), std::nullopt);
    // Longer than one conversion buffer, with a character across its edge.
    std::string bytes(4095, 'a');
    // 4095 single bytes put the lead byte of the two-byte character at the last position of a
    // 4096-byte block and its trail byte in the next, so the conversion must carry a lead byte
    // across that boundary.
    bytes += "\x93\xFA";
    EXPECT_EQ(nls::MultiByteToUtf8(932, bytes), std::string(4095, 'a') + "\u65E5");
}
