#include "platform/automation/Variant.h"

#include <cmath>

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
    return Currency{static_cast<int64_t>(std::nearbyint(scaled))};  // default rounding mode is half-even
}

VbVarType Variant::type() const
{
    static constexpr VbVarType codes[] = {vbEmpty,  vbNull,     vbBoolean, vbByte,   vbInteger,
                                          vbLong,   vbSingle,   vbDouble,  vbCurrency, vbDate,
                                          vbString, vbObject,   vbError,   VbVarType(vbArray | vbVariant)};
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
