// Format: the automation language's Format function for numbers, dates and texts in the
// English (United States) form: named formats ("Standard", "Short Date", ...) and
// pictures built from 0 # . , % E+ for numbers and d m y h n s AM/PM for dates, with
// quoted and backslash-escaped literals and up to four ";"-separated number sections.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <algorithm>
#include <vector>

#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace platform {

namespace {

bool formatEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsNoCase(std::string_view s, size_t at, std::string_view word)
{
    return s.size() - at >= word.size() && formatEqualsNoCase(s.substr(at, word.size()), word);
}

// Splits a picture at ";" outside quotes and escapes.
std::vector<std::string> sections(std::string_view picture)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '"')
            quoted = !quoted;
        if (c == '\\' && !quoted && i + 1 < picture.size()) {
            out.back() += c;
            out.back() += picture[++i];
            continue;
        }
        if (c == ';' && !quoted) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// Decimal digits of |value| rounded half away from zero to `decimals` places, taken from
// the value's 15-digit form (as automation rounds for display).
void decimalDigits(double value, int decimals, std::string& intPart, std::string& fracPart)
{
    // NaN and the infinities have no digits (a scaled picture can make a large value one).
    if (!std::isfinite(value))
        raiseStandard(err::Overflow);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    if (value == 0)
        exponent = 0;
    // Place the point: pad so that the digit string is integer digits + fraction digits.
    int intLen = exponent + 1;
    if (intLen <= 0) {
        digits.insert(0, static_cast<size_t>(-intLen) + 1, '0');
        intLen = 1;
    }
    if (static_cast<int>(digits.size()) < intLen + decimals + 1)
        digits.append(static_cast<size_t>(intLen + decimals + 1 - static_cast<int>(digits.size())), '0');
    std::string kept = digits.substr(0, static_cast<size_t>(intLen + decimals));
    bool up = digits[static_cast<size_t>(intLen + decimals)] >= '5';
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i >= 0)
            ++kept[static_cast<size_t>(i)];
        else {
            kept.insert(0, 1, '1');
            ++intLen;
        }
    }
    intPart = kept.substr(0, static_cast<size_t>(intLen));
    fracPart = kept.substr(static_cast<size_t>(intLen));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "" : intPart.substr(nz);
}

std::string group(const std::string& digits)
{
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return out;
}

struct Piece {
    enum Kind { Literal, Digit0, DigitHash, Point, Exponent } kind;
    std::string text;  // literal text, or "E+"/"E-"/"e+"/"e-"
};

std::string formatNumberSection(double value, const std::string& picture)
{
    // Parse the section into pieces.
    std::vector<Piece> pieces;
    bool grouping = false, percent = false;
    bool seenPoint = false, seenDigit = false;
    int scale = 0;  // "," right before the point (or the end) divides by 1000
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '"') {
            size_t end = picture.find('"', i + 1);
            if (end == std::string::npos)
                end = picture.size();
            pieces.push_back({Piece::Literal, picture.substr(i + 1, end - i - 1)});
            i = end;
        } else if (c == '\\' && i + 1 < picture.size()) {
            pieces.push_back({Piece::Literal, std::string(1, picture[++i])});
        } else if (c == '0' || c == '#') {
            pieces.push_back({c == '0' ? Piece::Digit0 : Piece::DigitHash, {}});
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            pieces.push_back({Piece::Point, {}});
            seenPoint = true;
        } else if (c == ',' && !seenPoint) {
            size_t j = i;
            while (j < picture.size() && picture[j] == ',')
                ++j;
            bool digitFollows = j < picture.size() && (picture[j] == '0' || picture[j] == '#');
            if (digitFollows && seenDigit)
                grouping = true;
            else if (seenDigit)
                scale += static_cast<int>(j - i);
            i = j - 1;
        } else if (c == '%') {
            percent = true;
            pieces.push_back({Piece::Literal, "%"});
        } else if ((c == 'E' || c == 'e') && i + 1 < picture.size() && (picture[i + 1] == '+' || picture[i + 1] == '-')) {
            pieces.push_back({Piece::Exponent, picture.substr(i, 2)});
            ++i;
        } else {
            pieces.push_back({Piece::Literal, std::string(1, c)});
        }
    }
    if (percent)
        value *= 100;
    for (int s = 0; s < scale; ++s)
        value /= 1000;

    // Count the placeholders of each part.
    size_t exponentAt = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].kind == Piece::Exponent) {
            exponentAt = i;
            break;
        }
    int intZeros = 0, intSlots = 0, fracSlots = 0, fracZeros = 0, expZeros = 0;
    bool inFraction = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        if (p.kind == Piece::Point)
            inFraction = true;
        if (p.kind != Piece::Digit0 && p.kind != Piece::DigitHash)
            continue;
        if (i > exponentAt)
            expZeros += 1;
        else if (inFraction) {
            ++fracSlots;
            if (p.kind == Piece::Digit0)
                fracZeros = fracSlots;
        } else {
            ++intSlots;
            if (p.kind == Piece::Digit0)
                ++intZeros;
        }
    }
    if (intSlots == 0 && fracSlots == 0)
        return picture.empty() ? formatDouble(value) : [&] {
            std::string out;
            for (const auto& p : pieces)
                out += p.text;
            return out;
        }();

    int exponent = 0;
    if (exponentAt < pieces.size() && value != 0) {
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) - (std::max(intSlots, 1) - 1);
        value /= std::pow(10.0, exponent);
        std::string ip, fp;
        decimalDigits(value, fracSlots, ip, fp);
        if (static_cast<int>(ip.size()) > std::max(intSlots, 1)) {  // rounding carried a digit
            ++exponent;
            value /= 10;
        }
    }
    std::string intDigits, fracDigits;
    decimalDigits(value, fracSlots, intDigits, fracDigits);
    if (static_cast<int>(intDigits.size()) < intZeros)
        intDigits.insert(0, static_cast<size_t>(intZeros) - intDigits.size(), '0');
    while (static_cast<int>(fracDigits.size()) > fracZeros && !fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    std::string groupedInt = grouping ? group(intDigits) : intDigits;

    std::string expDigits = std::to_string(std::abs(exponent));
    if (static_cast<int>(expDigits.size()) < expZeros)
        expDigits.insert(0, static_cast<size_t>(expZeros) - expDigits.size(), '0');

    // Fill: integer digits right-aligned into the integer slots (the first slot takes the
    // surplus), fraction digits left to right.
    std::string out;
    int intSeen = 0, fracSeen = 0, expSeen = 0;
    size_t intConsumed = 0;
    inFraction = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        switch (p.kind) {
        case Piece::Literal:
            out += p.text;
            break;
        case Piece::Point:
            inFraction = true;
            out += '.';
            break;
        case Piece::Exponent:
            out += p.text[0];
            if (exponent < 0)
                out += '-';
            else if (p.text[1] == '+')
                out += '+';
            break;
        case Piece::Digit0:
        case Piece::DigitHash:
            if (i > exponentAt) {
                if (++expSeen == 1)
                    out += expDigits;
            } else if (inFraction) {
                if (fracSeen < static_cast<int>(fracDigits.size()))
                    out += fracDigits[static_cast<size_t>(fracSeen)];
                ++fracSeen;
            } else {
                ++intSeen;
                // Digits fill the integer slots from the right; the first slot takes the
                // surplus. With grouping all digits go to the last slot.
                size_t total = groupedInt.size();
                size_t slotsAfter = static_cast<size_t>(intSlots - intSeen);
                size_t upto = grouping ? (slotsAfter == 0 ? total : 0) : (total > slotsAfter ? total - slotsAfter : 0);
                if (upto > intConsumed) {
                    out += groupedInt.substr(intConsumed, upto - intConsumed);
                    intConsumed = upto;
                }
            }
            break;
        }
    }
    return out;
}

std::string formatNumber(double value, std::string_view picture)
{
    if (!std::isfinite(value))
        raiseStandard(err::Overflow);
    auto parts = sections(picture);
    if (value < 0 && parts.size() >= 2 && !parts[1].empty())
        return formatNumberSection(-value, parts[1]);
    if (value == 0 && parts.size() >= 3 && !parts[2].empty())
        return formatNumberSection(0, parts[2]);
    std::string text = formatNumberSection(std::fabs(value), parts[0]);
    // No minus sign when the shown digits are all zero.
    if (value < 0 && text.find_first_of("123456789") != std::string::npos)
        text.insert(0, 1, '-');
    return text;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string two(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string formatDatePicture(Date d, std::string_view picture)
{
    DateParts p = splitDate(d);
    // 12-hour clock when the picture has an AM/PM marker.
    bool twelve = false;
    for (size_t i = 0; i < picture.size(); ++i)
        if (startsNoCase(picture, i, "AM/PM") || startsNoCase(picture, i, "A/P") || startsNoCase(picture, i, "AMPM"))
            twelve = true;
    int hour = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;

    std::string out;
    bool lastWasHour = false;
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t run = 1;
        while (i + run < picture.size() && std::tolower(static_cast<unsigned char>(picture[i + run])) == lc)
            ++run;
        if (c == '"') {
            size_t end = picture.find('"', i + 1);
            if (end == std::string_view::npos)
                end = picture.size();
            out += picture.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < picture.size()) {
            out += picture[i + 1];
            i += 2;
            continue;
        }
        if (startsNoCase(picture, i, "AM/PM")) {
            std::string marker = p.hour < 12 ? "AM" : "PM";
            out += picture[i] == 'a' || picture[i] == 'p' ? LCase(marker) : marker;
            i += 5;
            continue;
        }
        if (startsNoCase(picture, i, "A/P")) {
            std::string marker = p.hour < 12 ? "A" : "P";
            out += picture[i] == 'a' || picture[i] == 'p' ? LCase(marker) : marker;
            i += 3;
            continue;
        }
        if (startsNoCase(picture, i, "AMPM")) {
            out += p.hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        switch (lc) {
        case 'y':
            if (run >= 3)
                out += std::to_string(p.year), run = run >= 4 ? 4 : 3;
            else if (run == 2)
                out += two(p.year % 100);
            else {
                int doy = static_cast<int>(d.serial >= 0 ? std::floor(d.serial) : std::ceil(d.serial)) -
                          static_cast<int>(DateSerial(p.year, 1, 1).serial) + 1;
                out += std::to_string(doy);
            }
            if (run == 3)
                run = 4;
            break;
        case 'd':
            run = std::min<size_t>(run, 6);
            if (run == 1)
                out += std::to_string(p.day);
            else if (run == 2)
                out += two(p.day);
            else if (run == 3)
                out += std::string(kDays[Weekday(d) - 1]).substr(0, 3);
            else if (run == 4)
                out += kDays[Weekday(d) - 1];
            else if (run == 5)
                out += formatDatePicture(d, "m/d/yyyy");
            else
                out += formatDatePicture(d, "dddd, mmmm d, yyyy");
            break;
        case 'w':
            if (run >= 2) {
                int64_t jan1 = static_cast<int64_t>(DateSerial(p.year, 1, 1).serial);
                int jan1Weekday = Weekday(Date{static_cast<double>(jan1)});
                int64_t day = static_cast<int64_t>(std::floor(d.serial));
                out += std::to_string((day - jan1 + jan1Weekday - 1) / 7 + 1);
                run = 2;
            } else {
                out += std::to_string(Weekday(d));
            }
            break;
        case 'q':
            out += std::to_string((p.month - 1) / 3 + 1);
            run = 1;
            break;
        case 'm':
            // After an hour, "m"/"mm" mean minutes.
            if (lastWasHour && run <= 2) {
                out += run == 1 ? std::to_string(p.minute) : two(p.minute);
            } else {
                run = std::min<size_t>(run, 4);
                if (run == 1)
                    out += std::to_string(p.month);
                else if (run == 2)
                    out += two(p.month);
                else if (run == 3)
                    out += std::string(kMonths[p.month - 1]).substr(0, 3);
                else
                    out += kMonths[p.month - 1];
            }
            break;
        case 'h':
            run = std::min<size_t>(run, 2);
            out += run == 1 ? std::to_string(hour) : two(hour);
            break;
        case 'n':
            run = std::min<size_t>(run, 2);
            out += run == 1 ? std::to_string(p.minute) : two(p.minute);
            break;
        case 's':
            run = std::min<size_t>(run, 2);
            out += run == 1 ? std::to_string(p.second) : two(p.second);
            break;
        case 't':
            if (run >= 5) {
                out += formatDatePicture(d, "h:nn:ss AM/PM");
                run = 5;
            } else {
                out.append(run, c);
            }
            break;
        case 'c':
            out += formatDate(d);
            run = 1;
            break;
        default:
            out.append(run, c);
            break;
        }
        if (lc == 'h')
            lastWasHour = true;
        else if (lc != ' ' && lc != ':' && lc != '.' && lc != '/' && lc != '-')
            lastWasHour = false;
        i += run;
    }
    return out;
}

bool isDatePicture(std::string_view picture)
{
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '0' || c == '#')
            return false;
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's' || lc == 'q' || lc == 'w' ||
            lc == 'c' || lc == 't')
            return true;
    }
    return false;
}

}  // namespace

std::string Format(const Variant& value, std::string_view picture)
{
    if (value.isNull() || (value.isEmpty() && picture.empty()))
        return {};
    Variant v = DefaultValue(value);

    // Named formats.
    struct Named {
        const char* name;
        const char* picture;
    };
    static const Named numberNames[] = {
        {"Currency", "$#,##0.00;($#,##0.00)"}, {"Fixed", "0.00"},        {"Standard", "#,##0.00"},
        {"Percent", "0.00%"},                  {"Scientific", "0.00E+00"},
    };
    static const Named dateNames[] = {
        {"Long Date", "dddd, mmmm d, yyyy"}, {"Medium Date", "dd-mmm-yy"},   {"Short Date", "m/d/yyyy"},
        {"Long Time", "h:nn:ss AM/PM"},      {"Medium Time", "hh:nn AM/PM"}, {"Short Time", "hh:nn"},
    };
    if (formatEqualsNoCase(picture, "General Number")) {
        double number = CDbl(v);
        if (!std::isfinite(number))
            raiseStandard(err::Overflow);
        return CStr(Variant(number));
    }
    if (formatEqualsNoCase(picture, "General Date"))
        return formatDate(CDate(v));
    if (formatEqualsNoCase(picture, "Yes/No"))
        return CBool(v) ? "Yes" : "No";
    if (formatEqualsNoCase(picture, "True/False"))
        return CBool(v) ? "True" : "False";
    if (formatEqualsNoCase(picture, "On/Off"))
        return CBool(v) ? "On" : "Off";
    for (const auto& n : numberNames)
        if (formatEqualsNoCase(picture, n.name))
            return formatNumber(CDbl(v), n.picture);
    for (const auto& n : dateNames)
        if (formatEqualsNoCase(picture, n.name))
            return formatDatePicture(CDate(v), n.picture);

    if (picture.empty())
        return CStr(v);

    if (isDatePicture(picture)) {
        if (v.type() == vbDate)
            return formatDatePicture(v.asDate(), picture);
        if (IsDate(v) || (IsNumeric(v) && !v.isString()))
            return formatDatePicture(CDate(v), picture);
        return CStr(v);
    }
    if (v.isString()) {
        // Text pictures: "<" lower case, ">" upper case; a text that is no number stays as it is.
        if (picture == "<")
            return LCase(v.asString());
        if (picture == ">")
            return UCase(v.asString());
        if (!IsNumeric(v))
            return v.asString();
    }
    if (v.type() == vbDate)
        return formatNumber(v.asDate().serial, picture);
    return formatNumber(CDbl(v), picture);
}

}  // namespace platform
