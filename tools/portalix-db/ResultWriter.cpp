// Field formatting for the tool's tab-separated output. Independent of the locale: the
// output is read by scripts as often as by people.
#include "tools/portalix-db/ResultWriter.h"

#include <charconv>
#include <cstdio>

#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"

namespace portalixdb {

namespace {

// std::to_chars with no format gives the shortest text that reads back to the same value, always
// with '.' as the decimal point. For example, 0.1 prints as "0.1" rather than
// "0.1000000000000000055". If the conversion reports an error, the value goes through CStr as a
// double instead.
template <class T>
std::string shortest(T value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return platform::CStr(platform::Variant(static_cast<double>(value)));
    return std::string(buffer, end);
}

// The backslash is doubled as well, so the escapes can be undone without ambiguity. A text that
// holds a backslash followed by 't' comes out as "\\t", and a real tab comes out as "\t".
std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The scaled value holds units of 1/10000. The magnitude is negated in unsigned arithmetic, so the
// most negative int64 does not overflow. For example, scaled -12345 gives magnitude 12345 and
// prints "-1.2345", and scaled 5 prints "0.0005".
std::string money(platform::Currency value)
{
    int64_t scaled = value.scaled;
    bool negative = scaled < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
    return buffer;
}

std::string isoDate(platform::Date value)
{
    // Every part is zero-padded, so 5 March 2021 09:07:00 prints as "2021-03-05 09:07:00".
    platform::DateParts p = platform::splitDate(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buffer;
}

}  // namespace

std::string formatField(const platform::Variant& value)
{
    using platform::Variant;
    const Variant::Storage& s = value.storage();
    // Null and Empty are told apart: Null prints "NULL", and Empty prints an empty field.
    if (std::holds_alternative<Variant::NullValue>(s))
        return "NULL";
    if (std::holds_alternative<Variant::EmptyValue>(s))
        return "";
    if (auto b = std::get_if<bool>(&s))
        return *b ? "1" : "0";
    if (auto v = std::get_if<uint8_t>(&s))
        return std::to_string(*v);
    if (auto v = std::get_if<int16_t>(&s))
        return std::to_string(*v);
    if (auto v = std::get_if<int32_t>(&s))
        return std::to_string(*v);
    if (auto v = std::get_if<float>(&s))
        return shortest(*v);
    if (auto v = std::get_if<double>(&s))
        return shortest(*v);
    if (auto v = std::get_if<platform::Currency>(&s))
        return money(*v);
    if (auto v = std::get_if<platform::Date>(&s))
        return isoDate(*v);
    if (auto v = std::get_if<std::string>(&s))
        return escaped(*v);
    // A type without a case here prints as its type name in angle brackets, so the field stays
    // visible and the line is not broken.
    return "<" + platform::TypeName(value) + ">";
}

void ResultWriter::columns(const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            m_out << '\t';
        // Column names are escaped like texts, so the header stays one line with one field per
        // column.
        m_out << escaped(names[i]);
    }
    m_out << '\n';
}

void ResultWriter::row(const std::vector<platform::Variant>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            m_out << '\t';
        m_out << formatField(values[i]);
    }
    m_out << '\n';
}

void ResultWriter::rowsAffected(int64_t count)
{
    // A negative count, which means the statement changed no rows, prints nothing.
    if (count >= 0)
        m_out << '(' << count << " rows affected)\n";
}

}  // namespace portalixdb
