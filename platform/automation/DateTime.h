// Date and time functions over the automation date (days since 30 December 1899, the
// fraction being the time of day; for dates before 1899 the fraction still counts
// forward from midnight).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"

namespace platform {

struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// Out-of-range months and days roll over as DateSerial does (month 13 is January of the
// next year, day 0 the last day of the previous month). Years 0-29 mean 2000-2029 and
// 30-99 mean 1930-1999. Outside 100..9999 raises 5.
Date DateSerial(int32_t year, int32_t month, int32_t day);
Date TimeSerial(int32_t hour, int32_t minute, int32_t second);
DateParts splitDate(Date d);  // rounded to the second
Date makeDate(const DateParts& parts);

int Year(Date d);
int Month(Date d);
int Day(Date d);
int Hour(Date d);
int Minute(Date d);
int Second(Date d);
int Weekday(Date d);  // 1 = Sunday

Date Now();
Date Today();  // the date part of Now (automation's Date function)

// Intervals: "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s".
Date DateAdd(std::string_view interval, double number, Date d);
int64_t DateDiff(std::string_view interval, Date d1, Date d2);

// Text of a date as CStr gives it: "M/D/YYYY", "h:mm:ss AM" or both; midnight prints no
// time and day 0 prints no date.
std::string formatDate(Date d);
// Reads the date texts the system meets: M/D/Y, YYYY-MM-DD, ISO 8601 with "T", with an
// optional time (24-hour or AM/PM), ODBC {d '...'} and {ts '...'} bodies, month names.
std::optional<Date> parseDate(std::string_view text);

}  // namespace platform
