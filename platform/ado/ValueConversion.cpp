// Conversions between Variants and stored values.
#include "platform/ado/ValueConversion.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <strings.h>

#include "platform/ado/Raise.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace platform::ado {

namespace {

// A decimal number as digits and a count of decimals: value = digits * 10^-scale.
struct Decimal {
    bool negative = false;
    std::string digits = "0";
    int scale = 0;
};

std::optional<Decimal> parseDecimal(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    Decimal d;
    d.digits.clear();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    bool any = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            d.digits.push_back(c);
            if (point)
                ++d.scale;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negExp = s[i++] == '-';
        int exp = 0;
        bool expDigits = false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            exp = std::min(exp * 10 + (s[i] - '0'), 4000);
            expDigits = true;
        }
        if (!expDigits)
            return std::nullopt;
        d.scale += negExp ? exp : -exp;
    }
    if (i != s.size())
        return std::nullopt;
    if (d.scale < 0) {
        d.digits.append(static_cast<size_t>(-d.scale), '0');
        d.scale = 0;
    }
    return d;
}

// Rounds half away from zero to `scale` decimals.
void roundDecimal(Decimal& d, int scale)
{
    if (d.scale <= scale) {
        d.digits.append(static_cast<size_t>(scale - d.scale), '0');
        d.scale = scale;
        return;
    }
    size_t drop = static_cast<size_t>(d.scale - scale);
    if (drop > d.digits.size())
        d.digits.insert(0, drop - d.digits.size(), '0');
    bool up = d.digits[d.digits.size() - drop] >= '5';
    d.digits.resize(d.digits.size() - drop);
    d.scale = scale;
    if (d.digits.empty())
        d.digits = "0";
    if (up) {
        size_t k = d.digits.size();
        while (k > 0) {
            if (d.digits[k - 1] == '9') {
                d.digits[k - 1] = '0';
                --k;
            } else {
                ++d.digits[k - 1];
                break;
            }
        }
        if (k == 0)
            d.digits.insert(d.digits.begin(), '1');
    }
}

std::string decimalToText(Decimal d)
{
    if (static_cast<int>(d.digits.size()) <= d.scale)
        d.digits.insert(0, static_cast<size_t>(d.scale) - d.digits.size() + 1, '0');
    std::string intPart = d.digits.substr(0, d.digits.size() - static_cast<size_t>(d.scale));
    std::string frac = d.digits.substr(d.digits.size() - static_cast<size_t>(d.scale));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    std::string out = intPart;
    if (!frac.empty())
        out += "." + frac;
    if (d.negative && out != "0")
        out.insert(out.begin(), '-');
    return out;
}

std::string doubleText(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

Variant bytesArray(std::string_view bytes)
{
    SafeArray a({SafeArray::Bound{0, static_cast<int32_t>(bytes.size())}});
    for (size_t i = 0; i < bytes.size(); ++i)
        a.items()[i] = Variant(static_cast<uint8_t>(bytes[i]));
    return Variant(std::move(a));
}

Variant integerVariant(int64_t v)
{
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(v));
    return Variant(static_cast<double>(v));
}

// Money and numeric values: Currency while exact in it, Double beyond.
Variant exactNumber(std::string_view text, int scale)
{
    if (scale <= 4)
        if (auto c = currencyFromText(text))
            return Variant(*c);
    auto d = parseDecimal(text);
    if (!d)
        return Variant(std::string(text));
    return Variant(std::strtod(std::string(text).c_str(), nullptr));
}

Variant dateFromJulian(double jd) { return Variant(Date{jd - 2415018.5}); }

std::optional<bool> boolFromText(std::string_view t)
{
    if (t == "1" || t == "-1" || strcasecmp(std::string(t).c_str(), "true") == 0)
        return true;
    if (t == "0" || strcasecmp(std::string(t).c_str(), "false") == 0)
        return false;
    return std::nullopt;
}

Variant byValue(const StoredView& s)
{
    switch (s.kind) {
    case StoredKind::Null: return Variant::null();
    case StoredKind::Integer: return integerVariant(s.integer);
    case StoredKind::Real: return Variant(s.real);
    case StoredKind::Text: return Variant(std::string(s.bytes));
    case StoredKind::Blob: return bytesArray(s.bytes);
    }
    return Variant::null();
}

std::string typeName(DataTypeEnum t)
{
    switch (t) {
    case adBoolean: return "Boolean";
    case adSmallInt: return "SmallInt";
    case adInteger: return "Integer";
    case adBigInt: return "BigInt";
    case adUnsignedTinyInt: return "UnsignedTinyInt";
    case adDouble: return "Double";
    case adSingle: return "Single";
    case adCurrency: return "Currency";
    case adNumeric: return "Numeric";
    case adDecimal: return "Decimal";
    case adDBTimeStamp: return "DBTimeStamp";
    case adDBDate: return "DBDate";
    case adDBTime: return "DBTime";
    case adDate: return "Date";
    case adGUID: return "GUID";
    default: return "type " + std::to_string(static_cast<int>(t));
    }
}


std::string bytesOf(const Variant& v)
{
    if (v.isArray() && v.asArray().isBytes())
        return v.asArray().byteData();
    if (v.isArray()) {
        std::string out;
        for (const auto& item : v.asArray().items())
            out.push_back(static_cast<char>(CByte(item)));
        return out;
    }
    return CStr(v);
}

// Stored form by the Variant's own type (columns without a declared type).
StoredValue storedByVariant(const Variant& v)
{
    switch (v.type()) {
    case vbEmpty:
    case vbNull: return StoredValue::null();
    case vbBoolean: return StoredValue::ofInteger(v.asBool() ? 1 : 0);
    case vbByte: return StoredValue::ofInteger(v.asByte());
    case vbInteger: return StoredValue::ofInteger(v.asInteger());
    case vbLong: return StoredValue::ofInteger(v.asLong());
    case vbSingle: return StoredValue::ofReal(v.asSingle());
    case vbDouble: return StoredValue::ofReal(v.asDouble());
    case vbCurrency: return storedValue(v, adCurrency);
    case vbDate: return StoredValue::ofText(isoDateText(v.asDate()));
    case vbString: return StoredValue::ofText(v.asString());
    default:
        if (v.isArray())
            return StoredValue::ofBlob(bytesOf(v));
        raise(hr::TypeMismatch, "ADODB.Field", "Type mismatch: the value cannot be stored.");
    }
}

}  // namespace

bool isBoundedText(DataTypeEnum t) { return t == adChar || t == adWChar || t == adVarChar || t == adVarWChar; }

bool isTextType(DataTypeEnum t)
{
    return isBoundedText(t) || t == adLongVarChar || t == adLongVarWChar || t == adBSTR || t == adGUID;
}

std::optional<std::string> decimalText(std::string_view number, int scale)
{
    auto d = parseDecimal(number);
    if (!d)
        return std::nullopt;
    if (scale >= 0)
        roundDecimal(*d, scale);
    return decimalToText(*d);
}

std::optional<Currency> currencyFromText(std::string_view number)
{
    auto d = parseDecimal(number);
    if (!d)
        return std::nullopt;
    roundDecimal(*d, 4);
    size_t nz = d->digits.find_first_not_of('0');
    std::string digits = nz == std::string::npos ? "0" : d->digits.substr(nz);
    if (digits.size() > 19)
        return std::nullopt;
    unsigned long long u = std::stoull(digits);
    if (u > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    int64_t v = static_cast<int64_t>(u);
    return Currency{d->negative ? -v : v};
}

std::string isoDateText(Date d)
{
    using namespace std::chrono;
    double dayPart = std::trunc(d.serial);
    double time = std::fabs(d.serial - dayPart);
    auto ms = static_cast<int64_t>(std::llround(time * 86400000.0));
    auto days = static_cast<int64_t>(dayPart);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += d.serial < 0 ? -1 : 1;
    }
    year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
    char buf[40];
    int h = static_cast<int>(ms / 3600000), mi = static_cast<int>(ms / 60000 % 60), s = static_cast<int>(ms / 1000 % 60);
    int frac = static_cast<int>(ms % 1000);
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), h, mi, s);
    if (frac)
        std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", frac);
    return buf;
}

std::optional<Date> parseIsoDate(std::string_view t)
{
    using namespace std::chrono;
    auto num = [&](size_t pos, size_t len) -> int {
        if (pos + len > t.size())
            return -1;
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    int y = num(0, 4), mo = num(5, 2), da = num(8, 2);
    if (y < 0 || mo < 0 || da < 0 || t.size() < 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(da)}};
    if (!ymd.ok())
        return std::nullopt;
    double seconds = 0;
    size_t i = 10;
    if (i < t.size()) {
        if (t[i] != ' ' && t[i] != 'T')
            return std::nullopt;
        int h = num(i + 1, 2), mi = num(i + 4, 2);
        if (h < 0 || mi < 0 || t[i + 3] != ':' || h > 23 || mi > 59)
            return std::nullopt;
        seconds = h * 3600.0 + mi * 60.0;
        i += 6;
        if (i < t.size() && t[i] == ':') {
            int s = num(i + 1, 2);
            if (s < 0 || s > 59)
                return std::nullopt;
            seconds += s;
            i += 3;
            if (i < t.size() && t[i] == '.') {
                double scale = 0.1;
                for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, scale /= 10)
                    seconds += (t[i] - '0') * scale;
            }
        }
        if (i < t.size() && t[i] == 'Z')
            ++i;
        if (i != t.size())
            return std::nullopt;
    }
    auto days = (sys_days{ymd} - sys_days{year{1899} / December / 30}).count();
    double time = seconds / 86400.0;
    return Date{days >= 0 ? days + time : days - time};
}

Variant typedValue(const ColumnInfo& c, const StoredView& s)
{
    if (s.kind == StoredKind::Null)
        return Variant::null();
    if (c.typedByValue)
        return byValue(s);
    switch (c.type) {
    case adBoolean:
        if (s.kind == StoredKind::Integer)
            return Variant(s.integer != 0);
        if (s.kind == StoredKind::Real)
            return Variant(s.real != 0);
        if (s.kind == StoredKind::Text)
            if (auto b = boolFromText(s.bytes))
                return Variant(*b);
        return byValue(s);
    case adSmallInt:
        if (s.kind == StoredKind::Integer && s.integer >= -32768 && s.integer <= 32767)
            return Variant(static_cast<int16_t>(s.integer));
        return byValue(s);
    case adUnsignedTinyInt:
        if (s.kind == StoredKind::Integer && s.integer >= 0 && s.integer <= 255)
            return Variant(static_cast<uint8_t>(s.integer));
        return byValue(s);
    case adInteger:
    case adBigInt:
    case adTinyInt:
        if (s.kind == StoredKind::Text)
            if (auto d = parseDecimal(s.bytes); d && d->scale == 0 && d->digits.size() < 10)
                return integerVariant(std::stoll(std::string(s.bytes)));
        return byValue(s);
    case adDouble:
    case adSingle:
        if (s.kind == StoredKind::Integer)
            return Variant(static_cast<double>(s.integer));
        if (s.kind == StoredKind::Text && parseDecimal(s.bytes))
            return Variant(std::strtod(std::string(s.bytes).c_str(), nullptr));
        return byValue(s);
    case adCurrency:
    case adNumeric:
    case adDecimal:
    case adVarNumeric: {
        int scale = c.type == adCurrency ? 4 : c.numericScale;
        if (s.kind == StoredKind::Integer)
            return exactNumber(std::to_string(s.integer), scale);
        if (s.kind == StoredKind::Real)
            return exactNumber(doubleText(s.real), scale);
        if (s.kind == StoredKind::Text)
            return exactNumber(s.bytes, scale);
        return byValue(s);
    }
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        if (s.kind == StoredKind::Text) {
            if (auto d = parseIsoDate(s.bytes))
                return Variant(*d);
            return Variant(std::string(s.bytes));
        }
        if (s.kind == StoredKind::Real)
            return dateFromJulian(s.real);
        if (s.kind == StoredKind::Integer)
            return dateFromJulian(static_cast<double>(s.integer));
        return byValue(s);
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        return bytesArray(s.bytes);
    default:
        if (isTextType(c.type)) {
            if (s.kind == StoredKind::Integer)
                return Variant(std::to_string(s.integer));
            if (s.kind == StoredKind::Real)
                return Variant(doubleText(s.real));
            return Variant(std::string(s.bytes));
        }
        return byValue(s);
    }
}

void assignTypedValue(Variant& target, const ColumnInfo& c, const StoredView& s)
{
    if (s.kind == StoredKind::Text && target.isString() && (c.typedByValue || isTextType(c.type))) {
        target.asString().assign(s.bytes);
        return;
    }
    target = typedValue(c, s);
}

Variant coerceForColumn(const Variant& v, const ColumnInfo& c)
{
    if (v.isNull() || v.isEmpty())
        return Variant::null();
    if (c.typedByValue || c.type == adVariant || c.type == adEmpty)
        return v;
    try {
        switch (c.type) {
        case adBoolean: return Variant(CBool(v));
        case adSmallInt: return Variant(CInt(v));
        case adUnsignedTinyInt: return Variant(CByte(v));
        case adInteger:
        case adTinyInt: return Variant(CLng(v));
        case adBigInt: {
            double d = std::nearbyint(CDbl(v));
            return integerVariant(static_cast<int64_t>(d));
        }
        case adDouble: return Variant(CDbl(v));
        case adSingle: return Variant(static_cast<double>(CSng(v)));
        case adCurrency: return Variant(CCur(v));
        case adNumeric:
        case adDecimal:
        case adVarNumeric: {
            if (v.isString()) {
                auto text = decimalText(v.asString(), c.numericScale);
                if (!text)
                    break;
                return exactNumber(*text, c.numericScale);
            }
            if (v.type() == vbCurrency && c.numericScale >= 4)
                return v;
            if (c.numericScale <= 4 && v.type() != vbDouble && v.type() != vbSingle)
                return Variant(CCur(v));
            auto text = decimalText(v.type() == vbCurrency ? CStr(v) : doubleText(CDbl(v)), c.numericScale);
            return exactNumber(*text, c.numericScale);
        }
        case adDate:
        case adDBDate:
        case adDBTime:
        case adDBTimeStamp: return Variant(CDate(v));
        case adBinary:
        case adVarBinary:
        case adLongVarBinary: return v;
        default:
            if (isTextType(c.type))
                return Variant(CStr(v));
            return v;
        }
    } catch (const platform::Error&) {
    }
    raise(hr::TypeMismatch, "ADODB.Field",
          "Type mismatch: the value cannot be stored in field '" + c.name + "' of type " + typeName(c.type) + ".");
}

StoredValue storedValue(const Variant& v, DataTypeEnum type, int numericScale)
{
    if (v.isNull() || v.isEmpty())
        return StoredValue::null();
    try {
        switch (type) {
        case adBoolean: return StoredValue::ofInteger(CBool(v) ? 1 : 0);
        case adSmallInt: return StoredValue::ofInteger(CInt(v));
        case adUnsignedTinyInt: return StoredValue::ofInteger(CByte(v));
        case adInteger:
        case adTinyInt: return StoredValue::ofInteger(CLng(v));
        case adBigInt: return StoredValue::ofInteger(static_cast<int64_t>(std::nearbyint(CDbl(v))));
        case adDouble:
        case adSingle: return StoredValue::ofReal(CDbl(v));
        case adCurrency:
        case adNumeric:
        case adDecimal:
        case adVarNumeric: {
            int scale = type == adCurrency ? 4 : numericScale;
            std::string source;
            if (v.type() == vbCurrency) {
                int64_t s = v.asCurrency().scaled;
                Decimal d;
                d.negative = s < 0;
                d.digits = std::to_string(s < 0 ? -static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s));
                d.scale = 4;
                source = decimalToText(d);
            } else if (v.isString()) {
                source = v.asString();
            } else if (v.type() == vbBoolean) {
                source = v.asBool() ? "-1" : "0";
            } else {
                source = doubleText(CDbl(v));
            }
            auto text = decimalText(source, scale);
            if (!text)
                break;
            return StoredValue::ofText(*text);
        }
        case adDate:
        case adDBDate:
        case adDBTime:
        case adDBTimeStamp: return StoredValue::ofText(isoDateText(CDate(v)));
        case adBinary:
        case adVarBinary:
        case adLongVarBinary: return StoredValue::ofBlob(bytesOf(v));
        case adVariant:
        case adEmpty: return storedByVariant(v);
        default:
            if (isTextType(type))
                return StoredValue::ofText(CStr(v));
            return storedByVariant(v);
        }
    } catch (const platform::Error&) {
    }
    raise(hr::TypeMismatch, "ADODB", "Type mismatch: the value cannot be converted to " + typeName(type) + ".");
}

bool fitsLength(const Variant& value, DataTypeEnum type, int32_t definedSize)
{
    return !isBoundedText(type) || definedSize <= 0 || !value.isString() || Len(value.asString()) <= definedSize;
}

void checkLength(const Variant& value, DataTypeEnum type, int32_t definedSize, std::string_view what)
{
    if (!fitsLength(value, type, definedSize))
        raise(hr::DataOverflow, "ADODB",
              "String or binary data would be truncated: " + std::string(what) + " holds at most " +
                  std::to_string(definedSize) + " characters.");
}

}  // namespace platform::ado
