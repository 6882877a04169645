#include "platform/automation/DateTime.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace platform;

namespace {

TEST(DateTime, DateSerialRollsOverAndWindowsTwoDigitYears)
{
    EXPECT_EQ(DateSerial(1899, 12, 30).serial, 0);
    EXPECT_EQ(DateSerial(2000, 1, 1).serial, 36526);
    EXPECT_EQ(DateSerial(1899, 12, 29).serial, -1);
    EXPECT_EQ(DateSerial(2004, 13, 1), DateSerial(2005, 1, 1));
    EXPECT_EQ(DateSerial(2004, 3, 0), DateSerial(2004, 2, 29));
    EXPECT_EQ(DateSerial(2004, 0, 1), DateSerial(2003, 12, 1));
    EXPECT_EQ(DateSerial(2004, -11, 1), DateSerial(2003, 1, 1));
    EXPECT_EQ(DateSerial(29, 1, 1), DateSerial(2029, 1, 1));
    EXPECT_EQ(DateSerial(30, 1, 1), DateSerial(1930, 1, 1));
    EXPECT_EQ(DateSerial(99, 1, 1), DateSerial(1999, 1, 1));
    EXPECT_EQ(DateSerial(100, 1, 1).serial, -657434);
    EXPECT_EQ(raisedNumber([] { DateSerial(10000, 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([] { DateSerial(9999, 12, 32); }), err::InvalidProcedureCall);
}

TEST(DateTime, PartsOfDatesBeforeAndAfterTheEpoch)
{
    // The fraction counts forward from midnight even for negative serials.
    DateParts p = splitDate(Date{-1.25});
    EXPECT_EQ(p.year, 1899);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    Date d = makeDate({2004, 3, 5, 17, 30, 0});
    EXPECT_EQ(Year(d), 2004);
    EXPECT_EQ(Month(d), 3);
    EXPECT_EQ(Day(d), 5);
    EXPECT_EQ(Hour(d), 17);
    EXPECT_EQ(Minute(d), 30);
    EXPECT_EQ(Second(d), 0);
    EXPECT_EQ(Weekday(d), 6);  // a Friday
    EXPECT_EQ(Weekday(Date{0}), 7);
    EXPECT_EQ(splitDate(Date{36526.0 + 0.99999999}).day, 2);  // rounds to the next midnight
    EXPECT_EQ(TimeSerial(-1, 0, 0), makeDate({1899, 12, 29, 23, 0, 0}));
    EXPECT_EQ(TimeSerial(25, 0, 0), makeDate({1899, 12, 31, 1, 0, 0}));
}

TEST(DateTime, DateAddAndDateDiff)
{
    Date jan31 = DateSerial(2004, 1, 31);
    EXPECT_EQ(DateAdd("m", 1, jan31), DateSerial(2004, 2, 29));
    EXPECT_EQ(DateAdd("yyyy", 1, DateSerial(2004, 2, 29)), DateSerial(2005, 2, 28));
    EXPECT_EQ(DateAdd("q", -1, jan31), DateSerial(2003, 10, 31));
    EXPECT_EQ(DateAdd("d", 1, jan31), DateSerial(2004, 2, 1));
    EXPECT_EQ(DateAdd("ww", 2, jan31), DateSerial(2004, 2, 14));
    EXPECT_EQ(DateAdd("h", 25, jan31), makeDate({2004, 2, 1, 1, 0, 0}));
    EXPECT_EQ(DateAdd("n", -1, jan31), makeDate({2004, 1, 30, 23, 59, 0}));
    EXPECT_EQ(DateAdd("s", 61, jan31), makeDate({2004, 1, 31, 0, 1, 1}));
    EXPECT_EQ(raisedNumber([] { DateAdd("x", 1, Date{}); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([] { DateAdd("yyyy", 9000, Date{}); }), err::InvalidProcedureCall);

    Date a = makeDate({2003, 12, 31, 23, 59, 59});
    Date b = makeDate({2004, 1, 1, 0, 0, 1});
    EXPECT_EQ(DateDiff("yyyy", a, b), 1);
    EXPECT_EQ(DateDiff("q", a, b), 1);
    EXPECT_EQ(DateDiff("m", a, b), 1);
    EXPECT_EQ(DateDiff("d", a, b), 1);
    EXPECT_EQ(DateDiff("h", a, b), 1);
    EXPECT_EQ(DateDiff("n", a, b), 1);
    EXPECT_EQ(DateDiff("s", a, b), 2);
    EXPECT_EQ(DateDiff("d", b, a), -1);
    // Saturday 3 Jan 2004 to Sunday 4 Jan 2004 crosses one week boundary, no whole week.
    EXPECT_EQ(DateDiff("ww", DateSerial(2004, 1, 3), DateSerial(2004, 1, 4)), 1);
    EXPECT_EQ(DateDiff("w", DateSerial(2004, 1, 3), DateSerial(2004, 1, 4)), 0);
    EXPECT_EQ(DateDiff("w", DateSerial(2004, 1, 1), DateSerial(2004, 1, 15)), 2);
}

TEST(DateTime, FormatDate)
{
    EXPECT_EQ(formatDate(DateSerial(1999, 12, 31)), "12/31/1999");
    EXPECT_EQ(formatDate(makeDate({1999, 12, 31, 22, 30, 0})), "12/31/1999 10:30:00 PM");
    EXPECT_EQ(formatDate(makeDate({2005, 2, 1, 0, 0, 1})), "2/1/2005 12:00:01 AM");
    EXPECT_EQ(formatDate(makeDate({2005, 2, 1, 12, 0, 0})), "2/1/2005 12:00:00 PM");
    EXPECT_EQ(formatDate(Date{0}), "12:00:00 AM");
    EXPECT_EQ(formatDate(TimeSerial(13, 5, 9)), "1:05:09 PM");
    EXPECT_EQ(formatDate(Date{-1.25}), "12/29/1899 6:00:00 AM");
}

TEST(DateTime, ParseDate)
{
    struct Case {
        const char* text;
        std::optional<DateParts> expected;
    };
    const std::optional<DateParts> no;
    const Case cases[] = {
        {"12/31/1999", DateParts{1999, 12, 31}},
        {"  3/7/2004 ", DateParts{2004, 3, 7}},
        {"3-7-04", DateParts{2004, 3, 7}},
        {"1/1/30", DateParts{1930, 1, 1}},
        {"1/1/29", DateParts{2029, 1, 1}},
        {"2004-03-05", DateParts{2004, 3, 5}},
        {"2004/03/05 17:30", DateParts{2004, 3, 5, 17, 30, 0}},
        {"2004-03-05T09:05:03", DateParts{2004, 3, 5, 9, 5, 3}},
        {"2004-03-05T09:05:03Z", DateParts{2004, 3, 5, 9, 5, 3}},
        {"3/2004", DateParts{2004, 3, 1}},
        {"12/31/1999 10:30:00 PM", DateParts{1999, 12, 31, 22, 30, 0}},
        {"12/31/1999 12:00:00 AM", DateParts{1999, 12, 31, 0, 0, 0}},
        {"10:30 pm", DateParts{1899, 12, 30, 22, 30, 0}},
        {"5 PM", DateParts{1899, 12, 30, 17, 0, 0}},
        {"{d '2004-03-05'}", DateParts{2004, 3, 5}},
        {"{ts '2004-03-05 09:05:03'}", DateParts{2004, 3, 5, 9, 5, 3}},
        {"March 5, 2004", DateParts{2004, 3, 5}},
        {"5 Mar 2004", DateParts{2004, 3, 5}},
        {"05-MAR-04", DateParts{2004, 3, 5}},
        {"Friday, March 5, 2004", DateParts{2004, 3, 5}},
        {"13/1/2004", DateParts{2004, 1, 13}},
        {"2/29/2004", DateParts{2004, 2, 29}},
        {"2/29/2005", no},
        {"13/13/2004", no},
        {"4/31/2004", no},
        {"", no},
        {"abc", no},
        {"12", no},
        {"1.5", no},
        {"12/31/1999 25:00", no},
        {"12/31/1999 10:61", no},
        {"13:00 PM", no},
        {"1/1/10000", no},
        {"12//31/1999", no},
        {"{x '2004-03-05'}", no},
    };
    for (const auto& c : cases) {
        auto got = parseDate(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, makeDate(*c.expected)) << c.text << " -> " << formatDate(*got);
        }
    }
    auto withFraction = parseDate("2004-03-05T09:05:03.5");
    ASSERT_TRUE(withFraction);
    EXPECT_NEAR(withFraction->serial, makeDate({2004, 3, 5, 9, 5, 3}).serial + 0.5 / 86400, 1e-9);
}

}  // namespace
