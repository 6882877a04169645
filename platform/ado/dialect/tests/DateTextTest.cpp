// DateText: the accepted forms and the stored form.
#include <gtest/gtest.h>

#include "platform/ado/dialect/DateText.h"

using namespace platform::ado::dialect;

TEST(DateText, ParsesTheFormsTheComponentsWrite)
{
    // Each case pairs an input with its stored text; a null stored text means parseDateText must
    // return an empty result.
    struct Case {
        const char* in;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"2004-03-07", "2004-03-07 00:00:00"},
        {"2004-03-07 09:05:01", "2004-03-07 09:05:01"},
        {"2004-03-07T09:05:01.5", "2004-03-07 09:05:01.500"},
        {"20040307 09:05:01", "2004-03-07 09:05:01"},
        {"20040307", "2004-03-07 00:00:00"},
        {"3/7/2004", "2004-03-07 00:00:00"},
        {"12/31/1999 11:59:59 PM", "1999-12-31 23:59:59"},
        {"3/7/2004 12:05 AM", "2004-03-07 00:05:00"},
        {"3/7/04", "2004-03-07 00:00:00"},
        {"7.3.2004", "2004-03-07 00:00:00"},
        {"  2/29/2004 ", "2004-02-29 00:00:00"},
        {"", "1900-01-01 00:00:00"},
        {"09:05", "1900-01-01 09:05:00"},
        {"2/30/2004", nullptr},
        {"13/1/2004", nullptr},
        {"2004-03-07 25:00:00", nullptr},
        {"yesterday", nullptr},
        {"1/1/1700", nullptr},
        {"3/7/2004 13:00 PM", nullptr},
    };
    // Refused inputs are only checked for an empty result; accepted ones must format exactly, so
    // "2004-03-07T09:05:01.5" shows that fractional seconds are kept as three digits.
    for (const auto& c : cases) {
        auto d = parseDateText(c.in);
        if (!c.stored) {
            EXPECT_FALSE(d) << c.in;
            continue;
        }
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(formatStorageDate(*d), c.stored) << c.in;
    }
}

TEST(DateText, AutomationDatesRoundTrip)
{
    // 9:05:01 is 32701 of 86400 seconds, so the fraction part of the automation value is about
    // 0.378484 and the whole part counts days from 1899-12-30.
    auto d = parseDateText("2004-03-07 09:05:01");
    ASSERT_TRUE(d);
    double v = toAutomationDate(*d);
    EXPECT_NEAR(v, 38053.378483796, 1e-8);
    // Converting back must give the same text, so the fraction keeps whole seconds.
    EXPECT_EQ(formatStorageDate(fromAutomationDate(v)), "2004-03-07 09:05:01");
    EXPECT_EQ(formatStorageDate(fromAutomationDate(0.0)), "1899-12-30 00:00:00");
    // For a negative value the fraction still adds time forward: -1.25 is one day back plus 6
    // hours, not 18:00 on the 28th.
    EXPECT_EQ(formatStorageDate(fromAutomationDate(-1.25)), "1899-12-29 06:00:00");
    // dateKey must order dates chronologically across a year boundary, whatever text form they
    // were parsed from.
    EXPECT_LT(dateKey(*parseDateText("12/31/1999")), dateKey(*parseDateText("20000101 00:00:00")));
}
