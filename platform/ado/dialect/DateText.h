// DateText: the date texts SQL Server accepts where a date is expected, and the one form
// this layer stores.
//
// Accepted: ISO (2004-03-07, 2004-03-07 09:05:01.123, 2004-03-07T09:05), yyyymmdd with an
// optional time (20040307 09:05:01), month/day/year with "/" or "-" (3/7/2004 9:05 AM, two-
// digit years 00-49 meaning 20xx), day.month.year with "." (7.3.2004), a time alone (on
// 1900-01-01, as SQL Server does) and the empty text (1900-01-01). Stored form:
// "YYYY-MM-DD HH:MM:SS" with ".fff" only when there are milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ado::dialect {

struct DateParts {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::optional<DateParts> parseDateText(std::string_view text);
std::string formatStorageDate(const DateParts& d);

// Milliseconds since 0001-01-01: orders dates.
int64_t dateKey(const DateParts& d);

// The automation date (days since 1899-12-30, time as the fraction) and back.
double toAutomationDate(const DateParts& d);
DateParts fromAutomationDate(double value);

}  // namespace platform::ado::dialect
