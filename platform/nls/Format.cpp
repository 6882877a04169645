// Date, time, number and currency formatting with the Windows pictures and records.
#include <cstdlib>
#include <string>

#include "platform/nls/IcuNames.h"
#include "platform/nls/LocaleTable.h"
#include "platform/nls/Nls.h"

namespace platform::nls {
namespace {

// Gregorian rule: 1900 is not a leap year and 2000 is.
bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs a month from 1 to 12 to index the table; validDate checks the month before calling it.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Years 1 through 9999 with a day that exists in that month; a day of 30 in February fails.
bool validDate(const SystemTime& t)
{
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month);
}

bool validTime(const SystemTime& t)
{
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 &&
           t.milliseconds >= 0 && t.milliseconds <= 999;
}

// 0 = Sunday, computed from the date (the record's own day of week is ignored, as Windows does).
int dayOfWeek(int y, int m, int d)
{
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year. Example: 2024-01-01 uses y=2023. That gives 2023+505−20+5+0+1 = 2514, and
    // 2514 % 7 = 1, which is Monday.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7;
}

// Pads with zeros up to the width but never truncates. padded(7,2) is "07" and padded(123,2) is
// "123".
std::string padded(int value, int width)
{
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width - static_cast<int>(s.size())), '0');
    return s;
}

// Splits a picture into runs of one pattern letter and literal text; quoted text is
// literal and '' inside or outside quotes is one quote.
template <class OnRun, class OnLiteral>
void walkPicture(std::string_view picture, std::string_view letters, OnRun onRun, OnLiteral onLiteral)
{
    // Pattern letters in the given set become runs, such as onRun('d', 2) for "dd". Every other
    // unquoted character is a one-character literal. An unclosed quote takes the rest of the
    // picture as literal.
    size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '\'') {
            std::string literal;
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        literal += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += picture[i++];
            }
            // An empty quoted literal, that is "''", is reported as a single quote.
            onLiteral(literal.empty() && i >= 2 && picture[i - 2] == '\'' ? std::string("'") : literal);
        } else if (letters.find(c) != std::string_view::npos) {
            size_t n = 1;
            while (i + n < picture.size() && picture[i + n] == c)
                ++n;
            onRun(c, n);
            i += n;
        } else {
            onLiteral(std::string(1, c));
            ++i;
        }
    }
}

std::string formatDatePicture(const LocaleRow& row, std::string_view picture, const SystemTime& t)
{
    // Locale names are looked up only when a run needs one, so purely numeric pictures never call
    // icuNames.
    const IcuNames* names = nullptr;
    auto icu = [&]() -> const IcuNames& {
        if (!names)
            names = &icuNames(row);
        return *names;
    };
    // Month names take the genitive (format) form when the day's number is shown too.
    bool withDay = false;
    // The first pass only finds whether a d or dd run exists. Then "d MMMM yyyy" uses the genitive
    // month and "MMMM yyyy" the plain one.
    walkPicture(picture, "dMyg", [&](char c, size_t n) { withDay = withDay || (c == 'd' && n <= 2); },
                [](const std::string&) {});
    std::string out;
    walkPicture(
        picture, "dMyg",
        [&](char c, size_t n) {
            switch (c) {
            case 'd':
                // The run length picks the form. For d, one or two letters give a zero-padded day,
                // "ddd" an abbreviated weekday and four or more the full name. For M, "MMM" gives
                // an abbreviated month name.
                if (n <= 2)
                    out += padded(t.day, static_cast<int>(n));
                else
                    out += (n == 3 ? icu().abbrevDays : icu().days)[static_cast<size_t>(dayOfWeek(t.year, t.month, t.day))];
                break;
            case 'M':
                if (n <= 2)
                    out += padded(t.month, static_cast<int>(n));
                else if (n == 3)
                    out += icu().abbrevMonths[static_cast<size_t>(t.month - 1)];
                else
                    out += (withDay ? icu().monthsGenitive : icu().months)[static_cast<size_t>(t.month - 1)];
                break;
            // For 2005, "y" gives "5", "yy" gives "05", and three or more letters give "2005". "g"
            // gives the short era and longer runs the full one.
            case 'y':
                if (n == 1)
                    out += std::to_string(t.year % 100);
                else if (n == 2)
                    out += padded(t.year % 100, 2);
                else
                    out += padded(t.year, 4);
                break;
            case 'g':
                out += n == 1 ? icu().eraShort : icu().era;
                break;
            }
        },
        [&](const std::string& literal) { out += literal; });
    return out;
}

std::string formatTimePicture(const LocaleRow& row, std::string_view picture, const SystemTime& t, uint32_t flags)
{
    // Pieces in order; a piece dropped by a flag takes the literal text before it along.
    struct Piece {
        char kind;  // 0 for literal
        std::string text;
    };
    std::vector<Piece> pieces;
    walkPicture(
        picture, "hHmst",
        [&](char c, size_t n) {
            // Forcing 24-hour time turns every h run into an H run before formatting.
            if (flags & TIME_FORCE24HOURFORMAT && c == 'h')
                c = 'H';
            std::string s;
            switch (c) {
            // 12-hour clock: hour 0 shows as 12 and hour 13 as 1. Runs longer than two still pad
            // to two digits.
            case 'h': s = padded(t.hour % 12 == 0 ? 12 : t.hour % 12, n >= 2 ? 2 : 1); break;
            case 'H': s = padded(t.hour, n >= 2 ? 2 : 1); break;
            case 'm': s = padded(t.minute, n >= 2 ? 2 : 1); break;
            case 's': s = padded(t.second, n >= 2 ? 2 : 1); break;
            case 't': {
                std::string marker = t.hour < 12 ? row.am : row.pm;
                // A single t keeps only the marker's first character. Its UTF-8 lead byte decides
                // the length, so a multibyte character is not cut; "PM" becomes "P".
                if (n == 1 && !marker.empty()) {
                    size_t len = 1;
                    auto lead = static_cast<unsigned char>(marker[0]);
                    len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                    marker = marker.substr(0, len);
                }
                s = marker;
                break;
            }
            }
            pieces.push_back({c, s});
        },
        [&](const std::string& literal) { pieces.push_back({0, literal}); });

    auto dropped = [&](char kind) {
        return (kind == 's' && flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) ||
               (kind == 'm' && flags & TIME_NOMINUTESORSECONDS) || (kind == 't' && flags & TIME_NOTIMEMARKER);
    };
    std::string out;
    std::string pendingLiteral;
    bool any = false;
    // Literals are buffered until the next field. A dropped field after a kept one discards the
    // literal before it. Example: "h:mm:ss tt" at 13:05:09 with TIME_NOSECONDS gives "1:05 PM".
    for (const Piece& p : pieces) {
        if (!p.kind) {
            pendingLiteral += p.text;
            continue;
        }
        if (dropped(p.kind)) {
            // Without a previous field the separator after it goes instead.
            if (any)
                pendingLiteral.clear();
            continue;
        }
        out += pendingLiteral;
        pendingLiteral.clear();
        out += p.text;
        any = true;
    }
    out += pendingLiteral;
    // With no field kept, only the collected literals are returned, untrimmed.
    if (!any)
        return out;
    // A marker dropped from the front leaves its separator: trim blanks at both ends.
    size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// The digits of a value text: sign, integer digits without leading zeros, fraction.
struct DecimalText {
    bool negative = false;
    std::string integer, fraction;
};

// Accepts an optional leading '-', digits and at most one '.'. Anything else, such as '+', blanks
// or an exponent, fails, as does a text without digits. Leading zeros are stripped, so "007.5" has
// integer "7" and "0.5" has an empty integer.
std::optional<DecimalText> parseDecimal(std::string_view value)
{
    DecimalText d;
    size_t i = 0;
    if (i < value.size() && value[i] == '-') {
        d.negative = true;
        ++i;
    }
    bool point = false, digits = false;
    for (; i < value.size(); ++i) {
        char c = value[i];
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9') {
            (point ? d.fraction : d.integer) += c;
            digits = true;
        } else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    d.integer.erase(0, std::min(d.integer.find_first_not_of('0'), d.integer.size()));
    return d;
}

// Rounds the fraction half away from zero to `digits` places.
void roundTo(DecimalText& d, unsigned digits)
{
    // Only the first dropped digit decides the rounding. Because the sign is kept apart, rounding
    // the digits up rounds away from zero.
    if (d.fraction.size() <= digits) {
        d.fraction.append(digits - d.fraction.size(), '0');
        return;
    }
    bool up = d.fraction[digits] >= '5';
    d.fraction.resize(digits);
    if (!up)
        return;
    // The carry runs through integer and fraction digits together. Example: "9.95" to one place
    // gives fraction "9" and whole "99". That becomes "100", which splits into "10" and "0".
    std::string whole = d.integer + d.fraction;
    size_t k = whole.size();
    while (k > 0) {
        --k;
        if (whole[k] == '9')
            whole[k] = '0';
        else {
            ++whole[k];
            break;
        }
        if (k == 0) {
            whole.insert(0, 1, '1');
            break;
        }
    }
    // Happens when there are no integer digits and no places to keep. ".5" with zero digits rounds
    // to "1".
    if (whole.empty())
        whole = "1";
    d.integer = whole.substr(0, whole.size() - digits);
    d.fraction = whole.substr(whole.size() - digits);
}

// Each decimal digit of the grouping is a group size, counted from the right. A trailing 0 means
// the last size does not repeat. Example: 3 gives "1,234,567", 32 gives "12,34,56,789" and 30
// groups once, giving "1234,567". A grouping of 0 leaves the integer ungrouped.
std::string grouped(const std::string& integer, unsigned grouping, const std::string& sep)
{
    std::vector<unsigned> sizes;
    for (char c : std::to_string(grouping))
        sizes.push_back(static_cast<unsigned>(c - '0'));
    bool repeat = sizes.back() != 0;
    if (!repeat)
        sizes.pop_back();
    std::string out;
    size_t end = integer.size();
    size_t g = 0;
    while (end > 0) {
        unsigned size = g < sizes.size() ? sizes[g] : (repeat && !sizes.empty() ? sizes.back() : 0);
        if (size == 0 || size >= end) {
            out.insert(0, integer.substr(0, end));
            break;
        }
        out.insert(0, sep + integer.substr(end - size, size));
        end -= size;
        ++g;
    }
    return out;
}

// The unsigned number text and whether it is negative (a value that rounds to zero is not).
std::optional<std::pair<std::string, bool>> numberBody(std::string_view value, unsigned digits, unsigned leadingZero,
                                                       unsigned grouping, const std::string& decimalSep,
                                                       const std::string& thousandSep)
{
    // Only 0–9 digits, a leading-zero flag of 0 or 1, and grouping 0–9, 30, 32 or 320 are
    // accepted.
    if (digits > 9 || leadingZero > 1 || (grouping > 9 && grouping != 32 && grouping != 30 && grouping != 320))
        return std::nullopt;
    auto d = parseDecimal(value);
    if (!d)
        return std::nullopt;
    roundTo(*d, digits);
    bool zero = d->integer.find_first_not_of('0') == std::string::npos &&
                d->fraction.find_first_not_of('0') == std::string::npos;
    // A value below one has no integer digits. Without a leading zero, 0.5 at two places shows as
    // ".50".
    std::string body = d->integer.empty() ? (leadingZero ? "0" : "") : grouped(d->integer, grouping, thousandSep);
    if (digits > 0)
        body += decimalSep + d->fraction;
    // The sign survives only when something non-zero remains after rounding. "-0.001" at two
    // places is "0.00", not negative.
    return std::make_pair(body, d->negative && !zero);
}

// The leading zero is always on.
NumberFormat numberFormatOf(const LocaleRow& row)
{
    NumberFormat f;
    f.numDigits = row.digits;
    f.leadingZero = 1;
    f.grouping = 0;
    // "3;0" is 3, "3;2;0" is 32, "3" is 30.
    std::string g;
    // Semicolons are removed, then a trailing 0 is dropped; otherwise a 0 is appended. "0" alone
    // stays 0, meaning no grouping.
    for (char c : std::string_view(row.grouping))
        if (c != ';')
            g += c;
    if (g.size() > 1 && g.back() == '0')
        g.pop_back();
    else if (!g.empty() && g != "0")
        g += '0';
    f.grouping = g.empty() ? 0 : static_cast<unsigned>(std::atoi(g.c_str()));
    f.decimalSep = row.decimal;
    f.thousandSep = row.thousand;
    f.negativeOrder = row.negNumber;
    return f;
}

}  // namespace

std::optional<std::string> GetDateFormat(LCID locale, uint32_t flags, const SystemTime& time,
                                         std::optional<std::string_view> picture)
{
    const LocaleRow* row = findLocale(locale);
    // LOCALE_NOUSEROVERRIDE is accepted and has no effect.
    flags &= ~LOCALE_NOUSEROVERRIDE;
    if (!row || !validDate(time))
        return std::nullopt;
    // An explicit picture cannot be combined with the short or long date flag.
    if (picture) {
        if (flags & (DATE_SHORTDATE | DATE_LONGDATE))
            return std::nullopt;
        return formatDatePicture(*row, *picture, time);
    }
    // Without a picture, flags 0 select the short date and DATE_LONGDATE the long one. Both flags
    // together, or any other bit, fail.
    if (flags == (DATE_SHORTDATE | DATE_LONGDATE) || (flags & ~(DATE_SHORTDATE | DATE_LONGDATE)))
        return std::nullopt;
    return formatDatePicture(*row, flags & DATE_LONGDATE ? row->longDate : row->shortDate, time);
}

std::optional<std::string> GetTimeFormat(LCID locale, uint32_t flags, const SystemTime& time,
                                         std::optional<std::string_view> picture)
{
    const LocaleRow* row = findLocale(locale);
    flags &= ~LOCALE_NOUSEROVERRIDE;
    // Only the four TIME_ flags are allowed, with or without a picture.
    if (!row || !validTime(time) ||
        (flags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)))
        return std::nullopt;
    return formatTimePicture(*row, picture ? *picture : std::string_view(row->timeFormat), time, flags);
}

std::optional<NumberFormat> defaultNumberFormat(LCID locale)
{
    const LocaleRow* row = findLocale(locale);
    if (!row)
        return std::nullopt;
    return numberFormatOf(*row);
}

std::optional<CurrencyFormat> defaultCurrencyFormat(LCID locale)
{
    const LocaleRow* row = findLocale(locale);
    if (!row)
        return std::nullopt;
    // The currency format takes grouping, separators and leading zero from the number format but
    // has its own digits, orders and symbol.
    NumberFormat n = numberFormatOf(*row);
    CurrencyFormat f;
    f.numDigits = row->currDigits;
    f.leadingZero = n.leadingZero;
    f.grouping = n.grouping;
    f.decimalSep = n.decimalSep;
    f.thousandSep = n.thousandSep;
    f.negativeOrder = row->negCurr;
    f.positiveOrder = row->posCurr;
    f.currencySymbol = row->currency;
    return f;
}

std::optional<std::string> GetNumberFormat(LCID locale, uint32_t flags, std::string_view value, const NumberFormat* format)
{
    // Apart from LOCALE_NOUSEROVERRIDE no flag is allowed, and none at all together with an
    // explicit format.
    if ((flags & ~LOCALE_NOUSEROVERRIDE) || (format && flags))
        return std::nullopt;
    // The locale must be known even when a format is passed in.
    auto defaults = defaultNumberFormat(locale);
    if (!defaults)
        return std::nullopt;
    const NumberFormat& f = format ? *format : *defaults;
    if (f.negativeOrder > 4)
        return std::nullopt;
    auto body = numberBody(value, f.numDigits, f.leadingZero, f.grouping, f.decimalSep, f.thousandSep);
    if (!body)
        return std::nullopt;
    auto [text, negative] = *body;
    if (!negative)
        return text;
    // Example: "-1234.5" with 2 digits, grouping 3, separators "." and ",", and order 1 gives
    // "-1,234.50".
    switch (f.negativeOrder) {
    case 0: return "(" + text + ")";
    case 1: return "-" + text;
    case 2: return "- " + text;
    case 3: return text + "-";
    default: return text + " -";
    }
}

std::optional<std::string> GetCurrencyFormat(LCID locale, uint32_t flags, std::string_view value,
                                             const CurrencyFormat* format)
{
    if ((flags & ~LOCALE_NOUSEROVERRIDE) || (format && flags))
        return std::nullopt;
    auto defaults = defaultCurrencyFormat(locale);
    if (!defaults)
        return std::nullopt;
    const CurrencyFormat& f = format ? *format : *defaults;
    // Sixteen negative and four positive layouts exist; any higher order fails before formatting.
    if (f.negativeOrder > 15 || f.positiveOrder > 3)
        return std::nullopt;
    auto body = numberBody(value, f.numDigits, f.leadingZero, f.grouping, f.decimalSep, f.thousandSep);
    if (!body)
        return std::nullopt;
    auto [n, negative] = *body;
    const std::string& s = f.currencySymbol;
    if (!negative) {
        switch (f.positiveOrder) {
        case 0: return s + n;
        case 1: return n + s;
        case 2: return s + " " + n;
        default: return n + " " + s;
        }
    }
    switch (f.negativeOrder) {
    case 0: return "(" + s + n + ")";
    case 1: return "-" + s + n;
    case 2: return s + "-" + n;
    case 3: return s + n + "-";
    case 4: return "(" + n + s + ")";
    case 5: return "-" + n + s;
    case 6: return n + "-" + s;
    case 7: return n + s + "-";
    case 8: return "-" + n + " " + s;
    case 9: return "-" + s + " " + n;
    case 10: return n + " " + s + "-";
    case 11: return s + " " + n + "-";
    case 12: return s + " -" + n;
    case 13: return n + "- " + s;
    case 14: return "(" + s + " " + n + ")";
    default: return "(" + n + " " + s + ")";
    }
}

}  // namespace platform::nls
