// DateText: parsing of the accepted date forms and the stored form.
#include "platform/ado/dialect/DateText.h"

#include <cmath>
#include <cstdio>

namespace platform::ado::dialect {

namespace {

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12 because it indexes the table. validDate tests the month range first, and &&
// stops the call when the month is out of range.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 (day 0) to the date, proleptic Gregorian.
int64_t dayNumber(int y, int m, int d)
{
    // Shift the year to start in March so the leap day is the year's last.
    int64_t yy = m <= 2 ? y - 1 : y;
    // The months are counted from March, so March is 0, January is 10 and February is 11. January
    // and February then belong to the previous year.
    int64_t mm = m <= 2 ? m + 9 : m - 3;
    int64_t era = yy / 400;
    int64_t yoe = yy - era * 400;
    // (153 * mm + 2) / 5 is the day of the March-based year on which month mm starts. For April,
    // mm = 1 gives 155 / 5 = 31.
    int64_t doy = (153 * mm + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked example for 0001-01-01: yy = 0, mm = 10, doy = 1532 / 5 = 306, so doe = 306 and the
    // result is 306 - 306 = 0.
    return era * 146097 + doe - 306;  // 306: from 0000-03-01 to 0001-01-01
}

// Inverse of dayNumber: turns a day number back into year, month and day by the same March-based
// eras.
void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 306;
    // Floors the division for negative z, so a day before the era start lands in era -1 rather
    // than era 0.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Removes the leap days counted in doe before dividing by 365. The corrections are at 1460,
    // 36524 and 146096 days.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // A date in January or February lies in the March-based year before its calendar year, so one
    // is added back.
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// A cursor over the text. peek gives '\0' at the end, so every test through peek or accept fails
// there instead of reading past the text.
class Scanner {
public:
    explicit Scanner(std::string_view s) : m_s(s) {}
    bool atEnd() const { return m_pos >= m_s.size(); }
    char peek() const { return atEnd() ? '\0' : m_s[m_pos]; }
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Up to maxDigits digits; the count read goes to n.
    bool number(int& value, int& n, int maxDigits)
    {
        value = 0;
        n = 0;
        while (!atEnd() && n < maxDigits && m_s[m_pos] >= '0' && m_s[m_pos] <= '9') {
            value = value * 10 + (m_s[m_pos] - '0');
            ++m_pos;
            ++n;
        }
        return n > 0;
    }
    void skipBlanks()
    {
        while (!atEnd() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t'))
            ++m_pos;
    }
    size_t pos() const { return m_pos; }

private:
    std::string_view m_s;
    size_t m_pos = 0;
};

// hh:mm[:ss[.fff]] [AM|PM]
bool parseTime(Scanner& sc, DateParts& d)
{
    int n = 0;
    // The hour may have one or two digits, but the minute must have exactly two. n is reused, so
    // only the last number's count is tested.
    if (!sc.number(d.hour, n, 2) || !sc.accept(':') || !sc.number(d.minute, n, 2) || n != 2)
        return false;
    if (sc.accept(':')) {
        if (!sc.number(d.second, n, 2) || n != 2)
            return false;
        if (sc.accept('.') || sc.accept(',')) {
            int frac = 0;
            int digits = 0;
            if (!sc.number(frac, digits, 9))
                return false;
            // Scales the fraction to milliseconds: ".5" gives 500 and ".1234" gives 123.4, which
            // rounds to 123. ".9996" rounds to 1000 and is held at 999 instead of carrying into
            // the seconds.
            double ms = frac * std::pow(10.0, 3 - digits);
            d.millisecond = static_cast<int>(std::lround(ms));
            if (d.millisecond >= 1000)
                d.millisecond = 999;
        }
    }
    // Only 24-hour ranges are checked here. parseDateText applies AM/PM afterwards.
    return d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

bool validDate(const DateParts& d)
{
    // Years outside 1753 to 9999 are rejected, and so is a day beyond the month's length, such as
    // 2003-02-29.
    return d.year >= 1753 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysInMonth(d.year, d.month);
}

int expandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    // Two-digit years pivot at 50: 49 gives 2049 and 50 gives 1950. The caller rejects three-digit
    // years.
    return year < 50 ? 2000 + year : 1900 + year;
}

}  // namespace

std::optional<DateParts> parseDateText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    DateParts d;
    // The empty text (or blanks alone) gives the DateParts defaults, 1900-01-01 00:00:00.
    if (text.empty())
        return d;

    // AM/PM: read once from the end, so parseTime need not know it.
    int meridian = 0;  // 1 AM, 2 PM
    if (text.size() >= 2) {
        // Clearing bit 0x20 turns lowercase ASCII letters into uppercase, so "am" and "pm" are
        // accepted too.
        char a = static_cast<char>(text[text.size() - 2] & ~0x20);
        char b = static_cast<char>(text[text.size() - 1] & ~0x20);
        if ((a == 'A' || a == 'P') && b == 'M') {
            meridian = a == 'A' ? 1 : 2;
            text.remove_suffix(2);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
        }
    }

    Scanner sc(text);
    int first = 0, n1 = 0;
    // The count of digits in the first number chooses the form: 8 means yyyymmdd, 4 means a year
    // first, and 1 or 2 means a time or a month/day.
    if (!sc.number(first, n1, 8))
        return std::nullopt;

    bool haveDate = true;
    // A time alone is scanned again from the start with a fresh Scanner, and the date keeps its
    // 1900-01-01 defaults.
    if (sc.peek() == ':' && n1 <= 2) {
        // A time alone.
        haveDate = false;
        Scanner t(text);
        if (!parseTime(t, d) || !t.atEnd())
            return std::nullopt;
        // Copies the scanner that reached the end, so the final atEnd test passes.
        sc = t;
    } else if (n1 == 8) {
        // 20040307 splits into year 2004, month 3 and day 7.
        d.year = first / 10000;
        d.month = first / 100 % 100;
        d.day = first % 100;
    } else if (n1 == 4 && (sc.peek() == '-' || sc.peek() == '/' || sc.peek() == '.')) {
        char sep = sc.peek();
        sc.accept(sep);
        int n = 0;
        d.year = first;
        // The same separator must appear twice. Month and day may each have one or two digits.
        if (!sc.number(d.month, n, 2) || !sc.accept(sep) || !sc.number(d.day, n, 2))
            return std::nullopt;
    } else if (n1 <= 2 && (sc.peek() == '/' || sc.peek() == '-' || sc.peek() == '.')) {
        char sep = sc.peek();
        sc.accept(sep);
        int second = 0, third = 0, n2 = 0, n3 = 0;
        if (!sc.number(second, n2, 2) || !sc.accept(sep) || !sc.number(third, n3, 4) ||
            n3 == 3)
            return std::nullopt;
        d.year = expandYear(third, n3);
        // A dot separator means day.month.year, and any other means month/day/year: 7.3.2004 and
        // 3/7/2004 are the same date.
        if (sep == '.') {
            d.day = first;
            d.month = second;
        } else {
            d.month = first;
            d.day = second;
        }
    } else {
        return std::nullopt;
    }

    if (haveDate && !sc.atEnd()) {
        // The date and time are separated by exactly one space or one 'T', after which further
        // blanks are skipped.
        if (!(sc.accept(' ') || sc.accept('T')))
            return std::nullopt;
        sc.skipBlanks();
        if (!parseTime(sc, d))
            return std::nullopt;
    }
    if (!sc.atEnd())
        return std::nullopt;
    if (meridian != 0) {
        // With AM or PM the hour must be 1 to 12. 12 AM becomes hour 0, 12 PM stays 12, and 1 PM
        // becomes 13.
        if (d.hour < 1 || d.hour > 12)
            return std::nullopt;
        if (meridian == 1 && d.hour == 12)
            d.hour = 0;
        else if (meridian == 2 && d.hour != 12)
            d.hour += 12;
    }
    if (!validDate(d))
        return std::nullopt;
    return d;
}

std::string formatStorageDate(const DateParts& d)
{
    char buf[40];
    // Milliseconds are written only when they are not zero, which gives the two stored forms.
    if (d.millisecond != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month,
                      d.day, d.hour, d.minute, d.second, d.millisecond);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second);
    return buf;
}

int64_t dateKey(const DateParts& d)
{
    int64_t days = dayNumber(d.year, d.month, d.day);
    // Adds up milliseconds: 0001-01-01 00:01:02.003 gives 60000 + 2000 + 3 = 62003.
    return ((days * 24 + d.hour) * 60 + d.minute) * 60000 + d.second * 1000 + d.millisecond;
}

double toAutomationDate(const DateParts& d)
{
    // Automation day 0 is 1899-12-30.
    int64_t days = dayNumber(d.year, d.month, d.day) - dayNumber(1899, 12, 30);
    double fraction = (d.hour * 3600000.0 + d.minute * 60000.0 + d.second * 1000.0 +
                       d.millisecond) / 86400000.0;
    // Automation dates before 1899-12-30 keep the time as a positive fraction.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

DateParts fromAutomationDate(double value)
{
    // Truncating toward zero and taking the fraction's magnitude matches the sign rule of
    // toAutomationDate: -1.25 gives day -1 at 06:00.
    double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    int64_t ms = std::llround(fraction * 86400000.0);
    // A fraction that rounds up to a full day moves the date one day further from zero and sets
    // the time to 00:00:00.000.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    DateParts d;
    civilFromDays(dayNumber(1899, 12, 30) + static_cast<int64_t>(whole), d.year, d.month, d.day);
    d.hour = static_cast<int>(ms / 3600000);
    d.minute = static_cast<int>(ms / 60000 % 60);
    d.second = static_cast<int>(ms / 1000 % 60);
    d.millisecond = static_cast<int>(ms % 1000);
    return d;
}

}  // namespace platform::ado::dialect
