// KeyLock: the compared forms of key values and the hash of a key.
#include "platform/ado/dialect/KeyLock.h"

#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

bool KeyLock::literalOnly() const
{
    return std::all_of(columns.begin(), columns.end(), [](const Column& c) { return c.source == Source::Literal; });
}

std::string KeyLock::text(std::string_view value)
{
    // Trailing blanks dropped, then the ICU sort key at secondary strength (letter case and
    // width do not count, accents do), the strength of the text columns' collation.
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    // ICU collators must not be shared between threads: one a thread.
    thread_local std::unique_ptr<UCollator, void (*)(UCollator*)> collator(nullptr, ucol_close);
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
        if (U_FAILURE(status))
            throw platform::Error(platform::err::E_FAIL, ErrorSource,
                                  std::string("The ICU collator cannot be opened: ") + u_errorName(status));
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    int32_t size = ucol_getSortKey(collator.get(), u.getBuffer(), u.length(), nullptr, 0);
    std::string key(static_cast<size_t>(size) + 1, 't');
    ucol_getSortKey(collator.get(), u.getBuffer(), u.length(), reinterpret_cast<uint8_t*>(key.data() + 1), size);
    return key;
}

std::string KeyLock::number(std::string_view written)
{
    // The value as 0.D x 10^E, D without leading or trailing zeros: 7, 07, 7.0 and 0.7e1
    // are one value.
    size_t i = 0;
    bool negative = false;
    if (i < written.size() && (written[i] == '-' || written[i] == '+'))
        negative = written[i++] == '-';
    std::string digits;
    long long exponent = 0;
    bool point = false, any = false;
    for (; i < written.size(); ++i) {
        char c = written[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        any = true;
        if (digits.empty() && c == '0') {
            if (point)
                --exponent;
            continue;
        }
        digits += c;
        if (!point)
            ++exponent;
    }
    if (any && i < written.size() && (written[i] == 'e' || written[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < written.size() && (written[i] == '-' || written[i] == '+'))
            down = written[i++] == '-';
        long long e = 0;
        bool some = false;
        for (; i < written.size() && written[i] >= '0' && written[i] <= '9'; ++i) {
            some = true;
            e = std::min(e * 10 + (written[i] - '0'), 1000000000LL);  // beyond any number a column holds
        }
        if (!some)
            any = false;
        exponent += down ? -e : e;
    }
    if (!any || i != written.size())
        return "x" + std::string(written);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return "n0";
    return std::string(negative ? "n-" : "n") + digits + "e" + std::to_string(exponent);
}

std::string KeyLock::bytes(std::string_view value) { return "b" + std::string(value); }

std::string KeyLock::null() { return "z"; }

std::string KeyLock::timestamp(std::string_view text) { return "d" + std::string(text); }

namespace {

// The blanks around a number's text that the key's value does not depend on.
constexpr std::string_view numberBlanks = " \t\r\n";

// A number text as the double it reads as (correctly rounded, as the server reads a
// float), in its shortest form; none when it is no number or lies beyond the doubles.
std::optional<std::string> floatForm(std::string_view written)
{
    std::string_view t = trimBlanks(written, numberBlanks);
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(d))
        return std::nullopt;
    char buf[64];
    auto shortest = std::to_chars(buf, buf + sizeof buf, d);
    return KeyLock::number(std::string_view(buf, static_cast<size_t>(shortest.ptr - buf)));
}

}  // namespace

std::string KeyLock::ofText(ColumnType type, std::string_view text)
{
    switch (type) {
    case ColumnType::Number: {
        std::string n = number(trimBlanks(text, numberBlanks));
        return n[0] == 'n' ? n : KeyLock::text(text);
    }
    case ColumnType::Float: return floatForm(text).value_or(KeyLock::text(text));
    case ColumnType::Timestamp: return timestamp(text);
    default: return KeyLock::text(text);
    }
}

std::string KeyLock::ofNumber(ColumnType type, std::string_view written)
{
    if (type == ColumnType::Float)
        if (auto f = floatForm(written))
            return *f;
    return number(written);
}

KeyLock::Arguments KeyLock::arguments(const std::vector<std::string>& values) const
{
    std::vector<std::pair<std::string_view, std::string_view>> key;
    key.reserve(columns.size());
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        key.emplace_back(columns[i].name, values[i]);
    std::sort(key.begin(), key.end());
    Arguments r;
    std::vector<std::string> parts = {"key", table};
    for (const auto& [column, value] : key) {
        parts.emplace_back(column);
        if (!value.empty() && value[0] == 'd') {
            parts.emplace_back("d");  // its reading goes into the lock on the server
            r.timestamps.emplace_back(value.substr(1));
        } else {
            parts.emplace_back(value);
        }
    }
    r.id = advisoryLockId(parts);
    return r;
}

int64_t KeyLock::id(const std::vector<std::string>& values) const { return arguments(values).id; }

std::vector<std::string> KeyLock::Arguments::texts() const
{
    std::vector<std::string> out = {std::to_string(id)};
    out.insert(out.end(), timestamps.begin(), timestamps.end());
    return out;
}

std::string keyLockSql(size_t timestamps)
{
    if (timestamps == 0)
        return "SELECT pg_advisory_xact_lock($1)";
    // The seconds since 1970 with their fraction: the same for every text of one
    // timestamp, whatever the session's DateStyle writes.
    std::string read;
    for (size_t i = 0; i < timestamps; ++i)
        read += ", extract(epoch from $" + std::to_string(i + 2) + "::timestamp)";
    return "SELECT pg_advisory_xact_lock(hashtextextended(concat_ws(','" + read + "), $1))";
}

std::string advisoryLockStatement(int64_t id) { return "SELECT pg_advisory_xact_lock(" + std::to_string(id) + "); "; }

int64_t advisoryLockId(const std::vector<std::string>& parts)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&](std::string_view bytes) {
        for (unsigned char c : bytes)
            h = (h ^ c) * 1099511628211ull;
    };
    for (const auto& p : parts) {
        std::string length = std::to_string(p.size()) + ":";
        add(length);
        add(p);
    }
    return static_cast<int64_t>(h & 0x7FFFFFFFFFFFFFFFull);
}

}  // namespace platform::ado::dialect
