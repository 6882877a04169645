// Values at and past the edges of the automation types, as they arrive from outside (a
// NaN from a database, a date serial no calendar holds, a currency text at its limit):
// each gives the language's run-time error or the exact answer, never a crash, a wrapped
// number or a value that is almost right.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "TestSupport.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Text.h"

using namespace platform;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(HostileValues, RaiseTheirRunTimeError)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t number;
    };
    const Date someDay = DateSerial(2004, 3, 5);
    const Case cases[] = {
        {"Format(NaN, \"0.00\")", [] { Format(Variant(nan), "0.00"); }, err::Overflow},
        {"Format(+Inf, \"#,##0\")", [] { Format(Variant(infinity), "#,##0"); }, err::Overflow},
        {"Format(-Inf, \"Standard\")", [] { Format(Variant(-infinity), "Standard"); }, err::Overflow},
        {"Format(NaN, \"General Number\")", [] { Format(Variant(nan), "General Number"); }, err::Overflow},
        {"Format(1E308, \"0%\"): infinite once scaled", [] { Format(Variant(1e308), "0%"); }, err::Overflow},
        {"Format(NaN, \"0.00E+00\")", [] { Format(Variant(nan), "0.00E+00"); }, err::Overflow},
        {"DateAdd(\"d\", NaN, d)", [&] { DateAdd("d", nan, someDay); }, err::InvalidProcedureCall},
        {"DateAdd(\"m\", -Inf, d)", [&] { DateAdd("m", -infinity, someDay); }, err::InvalidProcedureCall},
        {"CStr of a Date of serial 1E300", [] { CStr(Variant(Date{1e300})); }, err::Overflow},
        {"CStr of a Date of serial -1E300", [] { CStr(Variant(Date{-1e300})); }, err::Overflow},
        {"formatDate(Date 1E10)", [] { formatDate(Date{1e10}); }, err::Overflow},
        {"formatDate(Date NaN)", [] { formatDate(Date{nan}); }, err::Overflow},
        {"Year of the day after 31 December 9999", [] { Year(Date{2958466.0}); }, err::Overflow},
        {"Weekday of a Date of serial 1E19", [] { Weekday(Date{1e19}); }, err::Overflow},
        {"DateDiff to a Date of serial -1E10", [&] { DateDiff("d", someDay, Date{-1e10}); }, err::Overflow},
        {"Format of a Date of serial 1E10", [] { Format(Variant(Date{1e10}), "yyyy-mm-dd"); }, err::Overflow},
        {"CCur one past the maximum", [] { CCur(Variant("922337203685477.5808")); }, err::Overflow},
        {"CCur one past the minimum", [] { CCur(Variant("-922337203685477.5809")); }, err::Overflow},
        {"CCur of a maximum that rounds up", [] { CCur(Variant("922337203685477.58075")); }, err::Overflow},
        {"CCur of 1E15", [] { CCur(Variant("1E15")); }, err::Overflow},
        {"CCur of 30 digits", [] { CCur(Variant("123456789012345678901234567890")); }, err::Overflow},
        {"CCur of a text that is no number", [] { CCur(Variant("12abc")); }, err::TypeMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raisedNumber(c.call), c.number) << c.what;
}

TEST(HostileValues, CurrencyTextsConvertExactly)
{
    struct Case {
        const char* text;
        int64_t scaled;
    };
    const Case cases[] = {
        {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
        {"(922337203685477.5808)", std::numeric_limits<int64_t>::min()},
        {"922,337,203,685,477.58065", 9223372036854775806},  // a tie rounds to even
        {"922337203685477.58074", std::numeric_limits<int64_t>::max()},
        {"9.223372036854775807E14", std::numeric_limits<int64_t>::max()},
        {"0.00015", 2},
        {"0.00025", 2},
        {"0.000250001", 3},
        {"-1.23455", -12346},
        {"2.5E-4", 2},
        {"1E-300", 0},
        {"0E+999999999", 0},
        {"  $12.5  ", 125000},
        {"&H7FFFFFFF", int64_t{2147483647} * 10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCur(Variant(c.text)).scaled, c.scaled) << c.text;
}

TEST(HostileValues, DatesAtTheEdgesOfTheCalendarStillConvert)
{
    EXPECT_EQ(formatDate(Date{2958465.99999}), "12/31/9999 11:59:59 PM");
    EXPECT_EQ(formatDate(Date{-657434.0}), "1/1/100");
    EXPECT_EQ(formatDate(Date{-657434.5}), "1/1/100 12:00:00 PM");
    EXPECT_EQ(Year(DateAdd("d", -1, DateSerial(100, 1, 2))), 100);
}

}  // namespace
