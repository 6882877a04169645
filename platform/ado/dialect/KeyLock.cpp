// KeyLock: the compared forms of key values and the hash of a key.
#include "platform/ado/dialect/KeyLock.h"

#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/ado/dialect/Dialect.h"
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

int64_t KeyLock::id(const std::vector<std::string>& values) const
{
    std::vector<std::pair<std::string_view, std::string_view>> key;
    key.reserve(columns.size());
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        key.emplace_back(columns[i].name, values[i]);
    std::sort(key.begin(), key.end());
    std::vector<std::string> parts = {"key", table};
    for (const auto& [column, value] : key) {
        parts.emplace_back(column);
        parts.emplace_back(value);
    }
    return advisoryLockId(parts);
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
