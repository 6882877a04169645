// Date and time functions over the automation date.
//
// A date is split into a whole day number (days since 30 December 1899, counted on the
// proleptic Gregorian calendar) and the seconds of that day. The serial keeps the time
// as a positive fraction even for negative days, so -1.25 is 29 December 1899, 6:00.
#include "platform/automation/DateTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The range checks use these as whole day numbers: the casts truncate them to -657434 and 2958465,
// and instantOf accepts serials strictly between kMinSerial - 1 and 2958466.
constexpr double kMinSerial = -657434.0;   // 1 January 100
constexpr double kMaxSerial = 2958465.99999;  // 31 December 9999, 23:59:59

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Counts the year from 1 March, so January and February belong to the year before and a leap
    // day falls at the end of that year.
    y -= m <= 2;
    // Floor division into 400-year eras, which repeat every 146097 days; the adjustment makes
    // negative years round down rather than toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: for March 1 the result is (153*0+2)/5 + 0 = 0, and for
    // January 1 it is (153*10+2)/5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant 719468 moves the count so that 1 January 1970 is day 0.
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: takes a day count from 1 January 1970 and writes the civil year, month
// (1 to 12) and day.
void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Year within the era, with the era's leap days taken out before the division by 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Day count of the automation epoch relative to 1970; subtracting it turns a civil day count into
// a serial day number, and adding it turns one back.
const int64_t kEpoch = daysFromCivil(1899, 12, 30);

// The month must be 1 to 12, because it indexes the table directly; every caller checks the range
// before this call.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// A date as whole day number (relative to the epoch) and seconds of the day.
struct Instant {
    int64_t day = 0;
    int64_t seconds = 0;
    int64_t total() const { return day * kSecondsPerDay + seconds; }
    // Floor division, so seconds always stays in 0..86399; for example, a total of -3600 gives day
    // -1 and seconds 82800.
    static Instant fromTotal(int64_t total)
    {
        int64_t day = total >= 0 ? total / kSecondsPerDay : -((-total + kSecondsPerDay - 1) / kSecondsPerDay);
        return Instant{day, total - day * kSecondsPerDay};
    }
};

Instant instantOf(Date d)
{
    // A serial that names no day from 1 January 100 to 31 December 9999 (NaN neither) is
    // out of the Date type's range, as CDate finds it.
    if (!(d.serial > kMinSerial - 1 && d.serial < std::floor(kMaxSerial) + 1))
        raiseStandard(err::Overflow);
    // Truncation toward zero keeps the time as the fraction's magnitude, so -1.25 gives day -1 and
    // 0.25 * 86400 = 21600 seconds (6:00).
    double whole = std::trunc(d.serial);
    double frac = std::fabs(d.serial - whole);
    auto day = static_cast<int64_t>(whole);
    auto seconds = static_cast<int64_t>(std::llround(frac * kSecondsPerDay));
    // A time within half a second of midnight rounds to 86400 and moves to the next day; for
    // example, 0.999999 becomes day 1 at 0:00:00.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++day;
        if (day > static_cast<int64_t>(kMaxSerial))  // the last second of 9999 rounds past it
            raiseStandard(err::Overflow);
    }
    return Instant{day, seconds};
}

Date dateOf(Instant i)
{
    // For negative days the time is subtracted, so that the serial's magnitude carries it: day -1
    // with 21600 seconds gives -1.25.
    double frac = static_cast<double>(i.seconds) / kSecondsPerDay;
    double day = static_cast<double>(i.day);
    return Date{i.day >= 0 ? day + frac : day - frac};
}

void checkRange(Instant i)
{
    // Unlike instantOf, which raises overflow, this raises invalid procedure call for a result
    // outside 1 January 100 to 31 December 9999.
    if (i.day < static_cast<int64_t>(kMinSerial) || i.day > static_cast<int64_t>(kMaxSerial))
        raiseStandard(err::InvalidProcedureCall);
}

// Values 0 to 29 become 2000 to 2029, and values 30 to 99 become 1930 to 1999; any value below 30,
// negatives included, gets 2000 added, and values of 100 or more pass unchanged.
int windowYear(int year) { return year < 30 ? 2000 + year : (year < 100 ? 1900 + year : year); }

bool dateEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Compares byte by byte with std::tolower, so only letter case is ignored.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Month number of a full or three-letter month name; 0 when none.
int monthOfName(std::string_view word)
{
    for (int m = 0; m < 12; ++m) {
        std::string_view full = kMonthNames[m];
        // Accepts the full name in any case, exactly three leading letters ("mar"), or "Sept" for
        // September.
        if (dateEqualsNoCase(word, full) || (word.size() == 3 && dateEqualsNoCase(word, full.substr(0, 3))) ||
            (m == 8 && dateEqualsNoCase(word, "Sept")))
            return m + 1;
    }
    return 0;
}

// Day names are only recognised so that parseDate can skip them; they are never checked against
// the date.
bool isDayName(std::string_view word)
{
    for (std::string_view full : kDayNames)
        if (dateEqualsNoCase(word, full) || (word.size() == 3 && dateEqualsNoCase(word, full.substr(0, 3))))
            return true;
    return false;
}

// Number is a run of digits and Word is a run of letters; parseDate records the separators between
// runs in after.
struct Token {
    enum Kind { Number, Word } kind;
    std::string text;
    char after = 0;  // the separator that follows, 0 at the end
};

}  // namespace

// Months outside 1 to 12 carry into the year: month 0 gives m0 = -1, so y drops by 1 and m = 12.
// The day is added as an offset from the 1st, so day 0 is the last day of the month before.
Date DateSerial(int32_t year, int32_t month, int32_t day)
{
    int64_t y = windowYear(year);
    int64_t m0 = static_cast<int64_t>(month) - 1;
    y += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    int64_t m = ((m0 % 12) + 12) % 12 + 1;
    // This is only a coarse bound on the year; checkRange decides on the final day, after a day
    // offset may have carried the date back into range.
    if (y < 100 - 1 || y > 9999 + 1)
        raiseStandard(err::InvalidProcedureCall);
    Instant i{daysFromCivil(y, m, 1) + day - 1 - kEpoch, 0};
    checkRange(i);
    return dateOf(i);
}

Date TimeSerial(int32_t hour, int32_t minute, int32_t second)
{
    // Each part may be out of its usual range or negative; TimeSerial(-1, 0, 0) totals -3600
    // seconds, which floors to day -1 at 23:00 and gives a serial of about -1.9583.
    int64_t total = static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    Instant i = Instant::fromTotal(total);
    checkRange(i);
    return dateOf(i);
}

DateParts splitDate(Date d)
{
    Instant i = instantOf(d);
    DateParts p;
    // civilFromDays counts from 1970, so kEpoch converts the serial day number first.
    civilFromDays(i.day + kEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(i.seconds / 3600);
    p.minute = static_cast<int>(i.seconds / 60 % 60);
    p.second = static_cast<int>(i.seconds % 60);
    return p;
}

Date makeDate(const DateParts& p)
{
    // The month is checked before daysInMonth runs, because of short-circuit order; the year is
    // bounded only by checkRange.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month) || p.hour < 0 ||
        p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59)
        raiseStandard(err::InvalidProcedureCall);
    Instant i{daysFromCivil(p.year, p.month, p.day) - kEpoch, p.hour * 3600 + p.minute * 60 + p.second};
    checkRange(i);
    return dateOf(i);
}

int Year(Date d) { return splitDate(d).year; }
int Month(Date d) { return splitDate(d).month; }
int Day(Date d) { return splitDate(d).day; }
int Hour(Date d) { return splitDate(d).hour; }
int Minute(Date d) { return splitDate(d).minute; }
int Second(Date d) { return splitDate(d).second; }

int Weekday(Date d)
{
    // 30 December 1899 was a Saturday (7).
    int64_t day = instantOf(d).day;
    // The double modulo keeps negative days in 0..6: day 0 gives 7 (Saturday), day 1 gives 1
    // (Sunday), and day -1 gives 6 (Friday).
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

Date Now()
{
    // Local wall-clock time to the whole second, through the POSIX localtime_r.
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    Instant i{daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kEpoch,
              local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
    return dateOf(i);
}

// Keeps the whole day of Now and drops the time of day.
Date Today() { return Date{static_cast<double>(instantOf(Now()).day)}; }

Date DateAdd(std::string_view interval, double number, Date d)
{
    // The comparison is false for NaN, so NaN raises too; the bound keeps n * 12 and n * 3600 well
    // inside int64.
    if (!(std::fabs(number) <= 1e9))  // NaN too
        raiseStandard(err::InvalidProcedureCall);
    // Rounds half to even, so DateAdd("d", 2.5, d) adds 2 days.
    auto n = static_cast<int64_t>(roundHalfEven(number));
    Instant i = instantOf(d);
    int64_t months = 0;
    if (dateEqualsNoCase(interval, "yyyy"))
        months = n * 12;
    else if (dateEqualsNoCase(interval, "q"))
        months = n * 3;
    else if (dateEqualsNoCase(interval, "m"))
        months = n;
    else if (dateEqualsNoCase(interval, "y") || dateEqualsNoCase(interval, "d") || dateEqualsNoCase(interval, "w"))
        i.day += n;
    else if (dateEqualsNoCase(interval, "ww"))
        i.day += n * 7;
    else if (dateEqualsNoCase(interval, "h"))
        i = Instant::fromTotal(i.total() + n * 3600);
    else if (dateEqualsNoCase(interval, "n"))
        i = Instant::fromTotal(i.total() + n * 60);
    else if (dateEqualsNoCase(interval, "s"))
        i = Instant::fromTotal(i.total() + n);
    else
        raiseStandard(err::InvalidProcedureCall);
    // Only the day changes here, so the time of day is kept; 31 January plus one month becomes 28
    // February (29 in a leap year).
    if (months) {
        // Whole months keep the day, clamped to the end of a shorter month.
        int y, m, day;
        civilFromDays(i.day + kEpoch, y, m, day);
        int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + months;
        // Floor division turns the month index back into a year; the month index on the next line
        // is always 0..11 before the +1.
        int64_t ny = index >= 0 ? index / 12 : -((-index + 11) / 12);
        int nm = static_cast<int>(index - ny * 12) + 1;
        if (ny < 100 || ny > 9999)
            raiseStandard(err::InvalidProcedureCall);
        int nd = std::min(day, daysInMonth(static_cast<int>(ny), nm));
        i.day = daysFromCivil(ny, nm, nd) - kEpoch;
    }
    checkRange(i);
    return dateOf(i);
}

int64_t DateDiff(std::string_view interval, Date d1, Date d2)
{
    // Both dates are converted first, so an out-of-range date raises even when the interval is
    // unknown.
    Instant a = instantOf(d1), b = instantOf(d2);
    auto floorDiv = [](int64_t x, int64_t y) { return x >= 0 ? x / y : -((-x + y - 1) / y); };
    if (dateEqualsNoCase(interval, "yyyy"))
        return splitDate(d2).year - splitDate(d1).year;
    if (dateEqualsNoCase(interval, "q")) {
        DateParts p = splitDate(d1), q = splitDate(d2);
        return (q.year * 4 + (q.month - 1) / 3) - (p.year * 4 + (p.month - 1) / 3);
    }
    if (dateEqualsNoCase(interval, "m")) {
        DateParts p = splitDate(d1), q = splitDate(d2);
        return (q.year * 12 + q.month) - (p.year * 12 + p.month);
    }
    if (dateEqualsNoCase(interval, "y") || dateEqualsNoCase(interval, "d"))
        return b.day - a.day;
    if (dateEqualsNoCase(interval, "w"))
        return (b.day - a.day) / 7;
    if (dateEqualsNoCase(interval, "ww")) {
        // Sundays crossed: compare the Sundays that begin each date's week.
        int64_t sa = a.day - (Weekday(d1) - 1), sb = b.day - (Weekday(d2) - 1);
        return (sb - sa) / 7;
    }
    // Floor division counts the hour boundaries crossed: 0:59 to 1:00 gives 1, and 1:00 to 1:59
    // gives 0.
    if (dateEqualsNoCase(interval, "h"))
        return floorDiv(b.total(), 3600) - floorDiv(a.total(), 3600);
    if (dateEqualsNoCase(interval, "n"))
        return floorDiv(b.total(), 60) - floorDiv(a.total(), 60);
    if (dateEqualsNoCase(interval, "s"))
        return b.total() - a.total();
    raiseStandard(err::InvalidProcedureCall);
}

std::string formatDate(Date d)
{
    Instant i = instantOf(d);
    DateParts p = splitDate(d);
    char buf[64];
    std::string out;
    // Day 0 (30 December 1899) prints only the time, and midnight of any other day prints only the
    // date; the serial 0 prints "12:00:00 AM", and 2.5 prints "1/1/1900 12:00:00 PM".
    if (i.day != 0 || i.seconds == 0) {
        if (i.day != 0) {
            std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
            out = buf;
        }
    }
    if (i.seconds != 0 || i.day == 0) {
        // Hour 0 shows as 12 AM and hour 13 as 1 PM; the minutes and seconds are zero-padded,
        // while the month, day and hour are not.
        int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

// Returns nullopt, never raises, for text it cannot read as a date, a time or both.
std::optional<Date> parseDate(std::string_view input)
{
    std::string text(input);
    // Blanks around; ODBC escapes {d '...'}, {ts '...'}, {t '...'}.
    auto trim = [](std::string& s) { s = std::string(trimBlanks(s, " \t\r\n")); };
    trim(text);
    if (text.size() > 2 && text.front() == '{' && text.back() == '}') {
        // Takes the text between the first and last quote; the letter before it must be d, ts or
        // t, but that letter is never checked against what the quotes hold.
        size_t q1 = text.find('\''), q2 = text.rfind('\'');
        if (q1 == std::string::npos || q2 <= q1)
            return std::nullopt;
        std::string kind = text.substr(1, q1 - 1);
        trim(kind);
        if (!dateEqualsNoCase(kind, "d") && !dateEqualsNoCase(kind, "ts") && !dateEqualsNoCase(kind, "t"))
            return std::nullopt;
        text = text.substr(q1 + 1, q2 - q1 - 1);
        trim(text);
    }
    if (text.empty())
        return std::nullopt;
    // ISO 8601: 2004-03-05T17:30:00[.fff][Z]
    if (text.size() > 10 && (text[10] == 'T' || text[10] == 't') && text[4] == '-') {
        text[10] = ' ';
        if (text.back() == 'Z' || text.back() == 'z')
            text.pop_back();
    }

    std::vector<Token> tokens;
    // Splits the text into runs of digits or letters, and stores each separator in the preceding
    // token's after. A leading separator, two non-blank separators in a row ("1//2") or any other
    // character fails; a blank gives way to a following non-blank separator ("1 / 2" gives '/').
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || std::isalpha(static_cast<unsigned char>(c))) {
            bool digit = std::isdigit(static_cast<unsigned char>(c));
            size_t j = i;
            while (j < text.size() && (digit ? std::isdigit(static_cast<unsigned char>(text[j]))
                                             : std::isalpha(static_cast<unsigned char>(text[j]))))
                ++j;
            tokens.push_back({digit ? Token::Number : Token::Word, text.substr(i, j - i), 0});
            i = j;
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':' || c == ' ' || c == '\t') {
            if (tokens.empty())
                return std::nullopt;
            char& after = tokens.back().after;
            if (c == ' ' || c == '\t') {
                if (!after)
                    after = ' ';
            } else {
                if (after && after != ' ')
                    return std::nullopt;
                after = c;
            }
            ++i;
        } else {
            return std::nullopt;
        }
    }

    std::vector<int> dateNumbers;
    std::vector<size_t> dateDigits;
    std::vector<char> dateSeparators;
    int monthName = 0;
    int monthNamePos = -1;
    bool haveTime = false;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int ampm = 0;  // 1 AM, 2 PM

    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        // A number followed by ':' or by an AM/PM word starts the time. Only one time is allowed,
        // each part has at most two digits, and fraction digits after the seconds are read as
        // "0.fff" (for example, "17:30:00.25" gives 0.25 seconds).
        if (t.kind == Token::Number && (t.after == ':' ||
                                        (k + 1 < tokens.size() && tokens[k + 1].kind == Token::Word &&
                                         (dateEqualsNoCase(tokens[k + 1].text, "AM") || dateEqualsNoCase(tokens[k + 1].text, "PM") ||
                                          dateEqualsNoCase(tokens[k + 1].text, "A") || dateEqualsNoCase(tokens[k + 1].text, "P"))))) {
            if (haveTime || t.text.size() > 2)
                return std::nullopt;
            haveTime = true;
            hour = std::stoi(t.text);
            if (t.after == ':') {
                if (++k >= tokens.size() || tokens[k].kind != Token::Number || tokens[k].text.size() > 2)
                    return std::nullopt;
                minute = std::stoi(tokens[k].text);
                if (tokens[k].after == ':') {
                    if (++k >= tokens.size() || tokens[k].kind != Token::Number || tokens[k].text.size() > 2)
                        return std::nullopt;
                    second = std::stoi(tokens[k].text);
                    if (tokens[k].after == '.') {
                        if (++k >= tokens.size() || tokens[k].kind != Token::Number)
                            return std::nullopt;
                        std::string digits = "0." + tokens[k].text;
                        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
                    }
                }
            }
            continue;
        }
        if (t.kind == Token::Word) {
            // AM and PM need a time before them and may appear once. A month name may appear once,
            // and monthNamePos records how many date numbers came before it; any other word fails
            // unless it is a day name.
            if (dateEqualsNoCase(t.text, "AM") || dateEqualsNoCase(t.text, "A")) {
                if (!haveTime || ampm)
                    return std::nullopt;
                ampm = 1;
            } else if (dateEqualsNoCase(t.text, "PM") || dateEqualsNoCase(t.text, "P")) {
                if (!haveTime || ampm)
                    return std::nullopt;
                ampm = 2;
            } else if (int m = monthOfName(t.text)) {
                if (monthName)
                    return std::nullopt;
                monthName = m;
                monthNamePos = static_cast<int>(dateNumbers.size());
            } else if (!isDayName(t.text)) {
                return std::nullopt;
            }
            continue;
        }
        // At most four digits; the digit count decides whether a year is windowed (two digits or
        // fewer) or taken as it stands.
        if (t.text.size() > 4)
            return std::nullopt;
        dateNumbers.push_back(std::stoi(t.text));
        dateDigits.push_back(t.text.size());
        dateSeparators.push_back(t.after);
    }

    if (ampm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13; hour 0 or 13 with AM or PM fails on the
        // line before.
        hour = hour % 12 + (ampm == 2 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    int year = 0, month = 0, day = 0;
    bool haveDate = true;
    // A date without a year takes the year of the local clock, so its result depends on when it
    // runs.
    auto currentYear = [] { return Year(Now()); };
    auto yearOf = [](int value, size_t digits) { return digits <= 2 ? windowYear(value) : value; };
    size_t n = dateNumbers.size();
    if (monthName) {
        month = monthName;
        if (n == 2) {
            // "March 5, 2004" reads 5 as the day. "2004 March 5" reads the four-digit number as
            // the year, and "99 March 5" reads 99 (over 31, before the name) as 1999.
            bool firstIsYear = dateDigits[0] >= 3 || (monthNamePos > 0 && dateNumbers[0] > 31);
            if (firstIsYear) {
                year = yearOf(dateNumbers[0], dateDigits[0]);
                day = dateNumbers[1];
            } else {
                day = dateNumbers[0];
                year = yearOf(dateNumbers[1], dateDigits[1]);
            }
        } else if (n == 1) {
            // "March 2004" gives 1 March 2004, and "March 5" gives 5 March of the current year;
            // three numbers with a month name fail.
            if (dateDigits[0] >= 3 || dateNumbers[0] > 31) {
                year = yearOf(dateNumbers[0], dateDigits[0]);
                day = 1;
            } else {
                day = dateNumbers[0];
                year = currentYear();
            }
        } else {
            return std::nullopt;
        }
    } else if (n == 3) {
        // A first number of three or four digits means year-month-day; otherwise the order is
        // month/day/year for any separators, so "1.2.2004" is 2 January.
        if (dateDigits[0] >= 3) {
            year = dateNumbers[0];
            month = dateNumbers[1];
            day = dateNumbers[2];
        } else {
            month = dateNumbers[0];
            day = dateNumbers[1];
            year = yearOf(dateNumbers[2], dateDigits[2]);
            // A first number that cannot be a month is read as the day.
            if (month > 12 && day <= 12)
                std::swap(month, day);
        }
    } else if (n == 2) {
        // "1.5" is a number, not a date.
        if (dateSeparators[0] != '/' && dateSeparators[0] != '-')
            return std::nullopt;
        // "3/2004" gives 1 March 2004 and "2004/3" gives 1 March 2004; "3/5" gives 5 March of the
        // current year, and "13/5" swaps to 13 May.
        if (dateDigits[1] >= 3 || dateNumbers[1] > 31) {
            month = dateNumbers[0];
            year = yearOf(dateNumbers[1], dateDigits[1]);
            day = 1;
        } else if (dateDigits[0] >= 3) {
            year = dateNumbers[0];
            month = dateNumbers[1];
            day = 1;
        } else {
            month = dateNumbers[0];
            day = dateNumbers[1];
            year = currentYear();
            if (month > 12 && day <= 12)
                std::swap(month, day);
        }
    } else if (n == 0) {
        if (!haveTime)
            return std::nullopt;
        // A time alone keeps day 0, so formatDate prints it without a date.
        haveDate = false;
    } else {
        return std::nullopt;
    }

    Instant i{0, hour * 3600 + minute * 60 + second};
    if (haveDate) {
        // The month is checked before daysInMonth runs; years outside 100 to 9999 fail here rather
        // than raising.
        if (month < 1 || month > 12 || day < 1 || year < 100 || year > 9999 || day > daysInMonth(year, month))
            return std::nullopt;
        i.day = daysFromCivil(year, month, day) - kEpoch;
    }
    Date d = dateOf(i);
    if (fraction > 0) {
        double f = fraction / kSecondsPerDay;
        // Moves away from zero for negative days, matching dateOf; for example, 0.5 seconds adds
        // 0.5 / 86400 to the magnitude.
        d.serial += i.day >= 0 ? f : -f;
    }
    return d;
}

}  // namespace platform
