#include "platform/automation/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace platform {

Variant::ArrayBox::ArrayBox() : array(std::make_unique<SafeArray>()) {}
Variant::ArrayBox::ArrayBox(SafeArray value) : array(std::make_unique<SafeArray>(std::move(value))) {}
Variant::ArrayBox::ArrayBox(const ArrayBox& other) : array(std::make_unique<SafeArray>(*other.array)) {}
Variant::ArrayBox::ArrayBox(ArrayBox&&) noexcept = default;
Variant::ArrayBox& Variant::ArrayBox::operator=(const ArrayBox& other)
{
    if (this != &other)
        array = std::make_unique<SafeArray>(*other.array);
    return *this;
}
Variant::ArrayBox& Variant::ArrayBox::operator=(ArrayBox&&) noexcept = default;
Variant::ArrayBox::~ArrayBox() = default;

Variant::Variant(SafeArray value) : m_value(ArrayBox(std::move(value))) {}

Currency Currency::fromDouble(double value)
{
    double scaled = value * 10000.0;
    if (!std::isfinite(scaled) || scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18)
        raiseStandard(err::Overflow);
    // Round the value's 15-digit decimal form, not its binary one, so 0.00015 is a tie
    // (0.0002) rather than 0.000149999... (0.0001).
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // digits = d0 d1 ... d14 with the point after d0; keep those above 10^-4.
    int keep = exponent + 1 + 4;
    if (keep > static_cast<int>(digits.size()))
        return Currency{static_cast<int64_t>(std::nearbyint(scaled))};  // already whole at this scale
    int64_t whole = 0;
    for (int i = 0; i < keep; ++i)
        whole = whole * 10 + (digits[static_cast<size_t>(i)] - '0');
    std::string rest = keep >= 0 ? digits.substr(static_cast<size_t>(keep)) : std::string(static_cast<size_t>(-keep), '0') + digits;
    bool above = false, tie = false;
    if (!rest.empty()) {
        if (rest[0] > '5')
            above = true;
        else if (rest[0] == '5')
            (rest.find_first_not_of('0', 1) == std::string::npos ? tie : above) = true;
    }
    if (above || (tie && (whole & 1)))
        ++whole;
    return Currency{value < 0 ? -whole : whole};
}

VbVarType Variant::type() const
{
    static constexpr VbVarType codes[] = {vbEmpty,  vbNull,     vbBoolean, vbByte,   vbInteger,
                                          vbLong,   vbSingle,   vbDouble,  vbCurrency, vbDate,
                                          vbString, vbObject,   vbError,   VbVarType(vbArray | vbVariant)};
    if (auto box = std::get_if<ArrayBox>(&m_value); box && box->array->isBytes())
        return VbVarType(vbArray | vbByte);
    return codes[m_value.index()];
}

bool Variant::isNumber() const
{
    switch (type()) {
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbSingle:
    case vbDouble:
    case vbCurrency:
        return true;
    default:
        return false;
    }
}

namespace {
template <class T, class S>
auto& getOrMismatch(S& storage)
{
    if (auto p = std::get_if<T>(&storage))
        return *p;
    raiseStandard(err::TypeMismatch);
}
}  // namespace

bool Variant::asBool() const { return getOrMismatch<bool>(m_value); }
uint8_t Variant::asByte() const { return getOrMismatch<uint8_t>(m_value); }
int16_t Variant::asInteger() const { return getOrMismatch<int16_t>(m_value); }
int32_t Variant::asLong() const { return getOrMismatch<int32_t>(m_value); }
float Variant::asSingle() const { return getOrMismatch<float>(m_value); }
double Variant::asDouble() const { return getOrMismatch<double>(m_value); }
Currency Variant::asCurrency() const { return getOrMismatch<Currency>(m_value); }
Date Variant::asDate() const { return getOrMismatch<Date>(m_value); }
const std::string& Variant::asString() const { return getOrMismatch<std::string>(m_value); }
std::string& Variant::asString() { return getOrMismatch<std::string>(m_value); }
const ObjectPtr& Variant::asObject() const { return getOrMismatch<ObjectPtr>(m_value); }
ErrorCode Variant::asError() const { return getOrMismatch<ErrorCode>(m_value); }
const SafeArray& Variant::asArray() const { return *getOrMismatch<ArrayBox>(m_value).array; }
SafeArray& Variant::asArray() { return *getOrMismatch<ArrayBox>(m_value).array; }

bool Variant::identical(const Variant& other) const
{
    if (m_value.index() != other.m_value.index())
        return false;
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            const auto& b = std::get<T>(other.m_value);
            if constexpr (std::is_same_v<T, ArrayBox>)
                return *a.array == *b.array;
            else
                return a == b;
        },
        m_value);
}

}  // namespace platform
