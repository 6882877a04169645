// Conversions and comparisons of Variants by the automation rules.
//
// Every conversion goes through a few helpers: objects give up their default value,
// Null raises 94 where a value is needed, and texts are read as numbers or dates in the
// English (United States) form the components have always run with.
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace platform {

namespace {

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The value a conversion works on: an object's default member, everything else as is.
const Variant& resolved(const Variant& v, Variant& holder)
{
    if (!v.isObject())
        return v;
    holder = DefaultValue(v);
    return holder;
}

// The number a numeric conversion starts from; texts must read as numbers.
double numberOf(const Variant& in)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    return std::visit(
        [&](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Variant::EmptyValue>)
                return 0;
            else if constexpr (std::is_same_v<T, Variant::NullValue>)
                raiseStandard(err::InvalidUseOfNull);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? -1 : 0;
            else if constexpr (std::is_arithmetic_v<T>)
                return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, Currency>)
                return x.toDouble();
            else if constexpr (std::is_same_v<T, Date>)
                return x.serial;
            else if constexpr (std::is_same_v<T, std::string>) {
                if (auto n = parseNumber(x))
                    return *n;
                raiseStandard(err::TypeMismatch);
            } else
                raiseStandard(err::TypeMismatch);
        },
        v.storage());
}

// Integer conversion with half-even rounding and a range check.
int64_t integerOf(const Variant& in, int64_t lo, int64_t hi)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    int64_t result = 0;
    if (auto c = std::get_if<Currency>(&v.storage())) {
        // Exact: round the scaled value half to even at the decimal point.
        int64_t q = c->scaled / 10000, r = c->scaled % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        result = q;
    } else if (auto i = std::get_if<int32_t>(&v.storage())) {
        result = *i;
    } else {
        double d = roundHalfEven(numberOf(v));
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)))
            raiseStandard(err::Overflow);
        result = static_cast<int64_t>(d);
    }
    if (result < lo || result > hi)
        raiseStandard(err::Overflow);
    return result;
}

void appendUnsigned(std::string& out, uint64_t n)
{
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n));
    out.append(buf, static_cast<size_t>(len));
}

std::string currencyText(Currency c)
{
    std::string out;
    uint64_t mag = c.scaled < 0 ? 0 - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
    if (c.scaled < 0)
        out += '-';
    appendUnsigned(out, mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%04llu", static_cast<unsigned long long>(frac));
        std::string f(buf);
        while (f.back() == '0')
            f.pop_back();
        out += f;
    }
    return out;
}

// Rank of a value's kind in a comparison.
enum class Kind { Empty, Number, Text, Other };

Kind kindOf(const Variant& v)
{
    if (v.isEmpty())
        return Kind::Empty;
    if (v.isString())
        return Kind::Text;
    if (v.isNumber() || v.type() == vbBoolean || v.type() == vbDate)
        return Kind::Number;
    return Kind::Other;
}

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

Variant DefaultValue(const Variant& v)
{
    Variant current = v;
    // A default member may itself answer an object (a collection's item): follow a few.
    for (int depth = 0; current.isObject() && depth < 8; ++depth) {
        ObjectPtr o = current.asObject();
        if (!o)
            raiseStandard(err::ObjectVariableNotSet);
        const DispatchTable& table = o->dispatchTable();
        if (!table.findDispid(0, InvokeKind::PropertyGet) && !table.findDispid(0, InvokeKind::Method))
            raiseStandard(err::TypeMismatch);
        try {
            current = o->invokeDispid(0, InvokeKind::PropertyGet, {});
        } catch (const Error& e) {
            // A default member that needs arguments (a dictionary's Item) cannot stand for the object.
            if (e.number() == err::DISP_E_PARAMNOTOPTIONAL)
                raiseStandard(err::WrongNumberOfArguments);
            throw;
        }
    }
    if (current.isObject())
        raiseStandard(err::TypeMismatch);
    return current;
}

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    double r = std::round(value);  // half away from zero
    if (std::fabs(value - std::trunc(value)) == 0.5)
        r = 2.0 * std::round(value / 2.0);
    return r;
}

namespace {

// A number text taken apart as CDbl reads it: an &H/&O text gives its value; any other its
// sign and its plain digits with an optional point and exponent ("123.45e-2").
struct NumberText {
    std::optional<double> integer;
    bool negative = false;
    std::string plain;
};

std::optional<NumberText> readNumberText(std::string_view text)
{
    size_t i = 0, n = text.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n && isBlank(text[i]))
        ++i;
    while (n > i && isBlank(text[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;

    // &H and &O integers; values past 0x7FFFFFFF wrap as 32-bit.
    if (text[i] == '&' && i + 1 < n) {
        char kind = static_cast<char>(text[i + 1] | 0x20);
        int base = kind == 'h' ? 16 : (kind == 'o' ? 8 : 0);
        if (!base || i + 2 == n)
            return std::nullopt;
        uint64_t value = 0;
        for (size_t k = i + 2; k < n; ++k) {
            char c = text[k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            else
                return std::nullopt;
            if (d >= base)
                return std::nullopt;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        NumberText integer;
        integer.integer = value > 0x7FFFFFFFull ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)))
                                                : static_cast<double>(value);
        return integer;
    }

    bool negative = false;
    bool parens = false;
    if (text[i] == '(' && text[n - 1] == ')') {
        parens = true;
        ++i;
        --n;
    }
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < n && text[i] == '$')
        ++i;
    if (!negative && !parens && n > i && (text[n - 1] == '-' || text[n - 1] == '+')) {
        negative = text[n - 1] == '-';
        --n;
    }
    if (parens && negative)
        return std::nullopt;
    negative = negative || parens;

    // Collect the plain digits; "," groups digits before the point.
    std::string plain;
    bool digits = false, point = false;
    size_t k = i;
    for (; k < n; ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9') {
            plain += c;
            digits = true;
        } else if (c == ',' && !point && digits) {
            continue;
        } else if (c == '.' && !point) {
            plain += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    if (k < n && ((text[k] | 0x20) == 'e' || (text[k] | 0x20) == 'd')) {
        plain += 'e';
        ++k;
        if (k < n && (text[k] == '+' || text[k] == '-'))
            plain += text[k++];
        bool expDigits = false;
        for (; k < n && text[k] >= '0' && text[k] <= '9'; ++k) {
            plain += text[k];
            expDigits = true;
        }
        if (!expDigits)
            return std::nullopt;
    }
    if (k != n)
        return std::nullopt;
    NumberText number;
    number.negative = negative;
    number.plain = std::move(plain);
    return number;
}

// The plain digits of a number text (digits, an optional point, an optional exponent) as a
// Currency, exactly: digits past the fourth decimal round half to even, and a value beyond
// the type's range raises 6 however close it lies (a double cannot tell them apart).
Currency exactCurrency(bool negative, const std::string& plain)
{
    std::string digits;
    int64_t pointAt = -1;  // digits before the point
    size_t k = 0;
    for (; k < plain.size() && plain[k] != 'e'; ++k) {
        if (plain[k] == '.')
            pointAt = static_cast<int64_t>(digits.size());
        else
            digits += plain[k];
    }
    if (pointAt < 0)
        pointAt = static_cast<int64_t>(digits.size());
    int64_t exponent = 0;
    if (k < plain.size()) {
        bool minus = ++k < plain.size() && plain[k] == '-';
        if (k < plain.size() && (plain[k] == '-' || plain[k] == '+'))
            ++k;
        for (; k < plain.size(); ++k)
            exponent = std::min<int64_t>(exponent * 10 + (plain[k] - '0'), 1000000);  // far past any digit count
        if (minus)
            exponent = -exponent;
    }
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Currency{0};
    // Digits of the value in ten-thousandths that lie before its point.
    int64_t wholeDigits = pointAt - static_cast<int64_t>(first) + exponent + 4;
    digits.erase(0, first);
    if (wholeDigits > 20)
        raiseStandard(err::Overflow);
    uint64_t magnitude = 0;
    for (int64_t i = 0; i < wholeDigits; ++i) {
        auto digit = static_cast<uint64_t>(i < static_cast<int64_t>(digits.size()) ? digits[static_cast<size_t>(i)] - '0' : 0);
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) || __builtin_add_overflow(magnitude, digit, &magnitude))
            raiseStandard(err::Overflow);
    }
    // The digits after it decide the rounding: above half, a tie, or below.
    if (wholeDigits >= 0 && wholeDigits < static_cast<int64_t>(digits.size())) {
        char next = digits[static_cast<size_t>(wholeDigits)];
        bool rest = digits.find_first_not_of('0', static_cast<size_t>(wholeDigits) + 1) != std::string::npos;
        if ((next > '5' || (next == '5' && (rest || (magnitude & 1)))) && ++magnitude == 0)
            raiseStandard(err::Overflow);
    }
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (magnitude > limit)
        raiseStandard(err::Overflow);
    return Currency{negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude)};
}

}  // namespace

std::optional<double> parseNumber(std::string_view text)
{
    auto number = readNumberText(text);
    if (!number)
        return std::nullopt;
    if (number->integer)
        return *number->integer;
    // strtod in the "C" locale: the process locale's decimal separator must not count.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    double value = strtod_l(number->plain.c_str(), &end, cLocale);
    if (!std::isfinite(value))
        return std::nullopt;
    return number->negative ? -value : value;
}


std::string formatDouble(double value, int significantDigits)
{
    if (value == 0)
        return "0";
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // to_chars, unlike printf, writes "." whatever the process locale says.
    char buf[64];
    auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significantDigits - 1);
    // buf: [-]d.ddddde[+-]xx
    std::string s(buf, written.ptr);
    size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= significantDigits || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        size_t intLen = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out += digits;
            out.append(intLen - digits.size(), '0');
        } else {
            out += digits.substr(0, intLen);
            out += '.';
            out += digits.substr(intLen);
        }
    }
    return out;
}

std::string CStr(const Variant& in)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    return std::visit(
        [&](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Variant::EmptyValue>)
                return {};
            else if constexpr (std::is_same_v<T, Variant::NullValue>)
                raiseStandard(err::InvalidUseOfNull);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                               std::is_same_v<T, int32_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, float>)
                return formatDouble(x, 7);
            else if constexpr (std::is_same_v<T, double>)
                return formatDouble(x, 15);
            else if constexpr (std::is_same_v<T, Currency>)
                return currencyText(x);
            else if constexpr (std::is_same_v<T, Date>)
                return formatDate(x);
            else if constexpr (std::is_same_v<T, std::string>)
                return x;
            else if constexpr (std::is_same_v<T, ErrorCode>)
                return "Error " + std::to_string(x.code);
            else
                raiseStandard(err::TypeMismatch);
        },
        v.storage());
}

int32_t CLng(const Variant& v)
{
    return static_cast<int32_t>(integerOf(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t CInt(const Variant& v)
{
    return static_cast<int16_t>(integerOf(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

uint8_t CByte(const Variant& v) { return static_cast<uint8_t>(integerOf(v, 0, 255)); }

double CDbl(const Variant& v) { return numberOf(v); }

float CSng(const Variant& v)
{
    double d = numberOf(v);
    if (std::fabs(d) > FLT_MAX)
        raiseStandard(err::Overflow);
    return static_cast<float>(d);
}

Currency CCur(const Variant& in)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    if (auto c = std::get_if<Currency>(&v.storage()))
        return *c;
    if (auto i = std::get_if<int32_t>(&v.storage()))
        return Currency{static_cast<int64_t>(*i) * 10000};
    if (auto text = std::get_if<std::string>(&v.storage())) {
        // Read exactly: the type's limits lie beyond a double's precision.
        auto number = readNumberText(*text);
        if (!number)
            raiseStandard(err::TypeMismatch);
        return number->integer ? Currency::fromDouble(*number->integer) : exactCurrency(number->negative, number->plain);
    }
    return Currency::fromDouble(numberOf(v));
}

Date CDate(const Variant& in)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    if (v.isNull())
        raiseStandard(err::InvalidUseOfNull);
    if (v.type() == vbDate)
        return v.asDate();
    if (v.isString()) {
        if (auto d = parseDate(v.asString()))
            return *d;
        raiseStandard(err::TypeMismatch);
    }
    double serial = numberOf(v);
    // 1 January 100 to 31 December 9999.
    if (!(serial >= -657434.0 && serial < 2958466.0))
        raiseStandard(err::Overflow);
    return Date{serial};
}

bool CBool(const Variant& in)
{
    Variant holder;
    const Variant& v = resolved(in, holder);
    if (v.isString()) {
        std::string t = Trim(v.asString());
        if (equalsAsciiNoCase(t, "true"))
            return true;
        if (equalsAsciiNoCase(t, "false"))
            return false;
    }
    return numberOf(v) != 0;
}

std::string TypeName(const Variant& v)
{
    switch (v.type()) {
    case vbEmpty: return "Empty";
    case vbNull: return "Null";
    case vbInteger: return "Integer";
    case vbLong: return "Long";
    case vbSingle: return "Single";
    case vbDouble: return "Double";
    case vbCurrency: return "Currency";
    case vbDate: return "Date";
    case vbString: return "String";
    case vbBoolean: return "Boolean";
    case vbByte: return "Byte";
    case vbError: return "Error";
    case vbObject: {
        const ObjectPtr& o = v.asObject();
        return o ? o->className() : "Nothing";
    }
    default: return v.type() == (vbArray | vbByte) ? "Byte()" : "Variant()";
    }
}

int VarType(const Variant& v) { return v.type(); }

bool IsNumeric(const Variant& v)
{
    switch (v.type()) {
    case vbEmpty:
    case vbBoolean:
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbSingle:
    case vbDouble:
    case vbCurrency:
        return true;
    case vbString:
        return parseNumber(v.asString()).has_value();
    default:
        return false;
    }
}

bool IsDate(const Variant& v)
{
    if (v.type() == vbDate)
        return true;
    if (v.isString())
        return parseDate(v.asString()).has_value();
    return false;
}

std::optional<int> Compare(const Variant& a0, const Variant& b0, CompareMode mode)
{
    Variant ha, hb;
    const Variant& a = resolved(a0, ha);
    const Variant& b = resolved(b0, hb);
    if (a.isNull() || b.isNull())
        return std::nullopt;
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Other || kb == Kind::Other)
        raiseStandard(err::TypeMismatch);
    if (ka == Kind::Empty && kb == Kind::Empty)
        return 0;
    if (ka == Kind::Text || kb == Kind::Text) {
        // A number is less than any text; Empty counts as "".
        if (ka == Kind::Number)
            return -1;
        if (kb == Kind::Number)
            return 1;
        std::string_view sa = ka == Kind::Text ? std::string_view(a.asString()) : std::string_view();
        std::string_view sb = kb == Kind::Text ? std::string_view(b.asString()) : std::string_view();
        return StrComp(sa, sb, mode);
    }
    // Numbers (Empty as 0); currencies compare exactly.
    auto ca = std::get_if<Currency>(&a.storage());
    auto cb = std::get_if<Currency>(&b.storage());
    if (ca && cb)
        return ca->scaled < cb->scaled ? -1 : (ca->scaled > cb->scaled ? 1 : 0);
    return sign(numberOf(a) - numberOf(b));
}

bool Equals(const Variant& a, const Variant& b, CompareMode mode)
{
    auto r = Compare(a, b, mode);
    return r && *r == 0;
}

Variant Concat(const Variant& a, const Variant& b)
{
    if (a.isNull() && b.isNull())
        return Variant::null();
    std::string out = a.isNull() ? std::string() : CStr(a);
    out += b.isNull() ? std::string() : CStr(b);
    return Variant(std::move(out));
}

}  // namespace platform
