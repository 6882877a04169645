// Variant: the automation value that crosses every component interface.
//
// Holds Empty, Null, the number types, Currency, Date, String (UTF-8), Object, Error
// (a missing optional argument carries DISP_E_PARAMNOTFOUND) and arrays. Scalars live
// inside the Variant; only strings, objects and arrays own storage. Copying a Variant
// that holds an array copies the array, as assignment of an array does in automation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

enum VbVarType : uint16_t {
    vbEmpty = 0,
    vbNull = 1,
    vbInteger = 2,
    vbLong = 3,
    vbSingle = 4,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbError = 10,
    vbBoolean = 11,
    vbVariant = 12,
    vbDecimal = 14,
    vbByte = 17,
    vbArray = 8192,
};

// 64-bit integer scaled by 10,000.
struct Currency {
    int64_t scaled = 0;
    static Currency fromDouble(double value);  // half-even to 4 places, overflow error 6
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    friend bool operator==(Currency, Currency) = default;
};

// Automation date: days since 30 December 1899; the fraction is the time of day.
struct Date {
    double serial = 0;
    friend bool operator==(Date, Date) = default;
};

// VT_ERROR payload: an SCODE, not an exception.
struct ErrorCode {
    int32_t code = 0;
    friend bool operator==(ErrorCode, ErrorCode) = default;
};

constexpr int32_t DISP_E_PARAMNOTFOUND = static_cast<int32_t>(0x80020004);

class Object;
class SafeArray;
using ObjectPtr = std::shared_ptr<Object>;

class Variant {
public:
    struct EmptyValue {
        friend bool operator==(EmptyValue, EmptyValue) = default;
    };
    struct NullValue {
        friend bool operator==(NullValue, NullValue) = default;
    };
    // Deep-copying holder for arrays.
    struct ArrayBox {
        std::unique_ptr<SafeArray> array;
        ArrayBox();
        explicit ArrayBox(SafeArray value);
        ArrayBox(const ArrayBox& other);
        ArrayBox(ArrayBox&&) noexcept;
        ArrayBox& operator=(const ArrayBox& other);
        ArrayBox& operator=(ArrayBox&&) noexcept;
        ~ArrayBox();
    };

    Variant() = default;
    Variant(bool value) : m_value(value) {}
    Variant(uint8_t value) : m_value(value) {}
    Variant(int16_t value) : m_value(value) {}
    Variant(int32_t value) : m_value(value) {}
    Variant(float value) : m_value(value) {}
    Variant(double value) : m_value(value) {}
    Variant(Currency value) : m_value(value) {}
    Variant(Date value) : m_value(value) {}
    Variant(std::string value) : m_value(std::move(value)) {}
    Variant(std::string_view value) : m_value(std::string(value)) {}
    Variant(const char* value) : m_value(std::string(value)) {}
    Variant(ObjectPtr value) : m_value(std::move(value)) {}
    template <class T>
        requires std::is_base_of_v<Object, T>
    Variant(std::shared_ptr<T> value) : m_value(ObjectPtr(std::move(value))) {}
    Variant(ErrorCode value) : m_value(value) {}
    Variant(SafeArray value);

    static Variant null() { return Variant(NullValue{}); }
    static Variant nothing() { return Variant(ObjectPtr{}); }
    static Variant missing() { return Variant(ErrorCode{DISP_E_PARAMNOTFOUND}); }

    // VarType: the type code for scalars; arrays answer vbArray | vbVariant, packed byte
    // arrays vbArray | vbByte.
    VbVarType type() const;
    bool isEmpty() const { return std::holds_alternative<EmptyValue>(m_value); }
    bool isNull() const { return std::holds_alternative<NullValue>(m_value); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(m_value); }
    bool isArray() const { return std::holds_alternative<ArrayBox>(m_value); }
    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isError() const { return std::holds_alternative<ErrorCode>(m_value); }
    bool isMissing() const { return isError() && std::get<ErrorCode>(m_value).code == DISP_E_PARAMNOTFOUND; }
    // Byte, Integer, Long, Single, Double, Currency (not Boolean, not Date).
    bool isNumber() const;

    // Direct access to the stored value; the wrong type raises type mismatch (13).
    bool asBool() const;
    uint8_t asByte() const;
    int16_t asInteger() const;
    int32_t asLong() const;
    float asSingle() const;
    double asDouble() const;
    Currency asCurrency() const;
    Date asDate() const;
    const std::string& asString() const;
    std::string& asString();
    const ObjectPtr& asObject() const;
    ErrorCode asError() const;
    const SafeArray& asArray() const;
    SafeArray& asArray();

    // Typed object access: null when the variant holds no object of that class.
    template <class T>
    std::shared_ptr<T> as() const
    {
        if (auto p = std::get_if<ObjectPtr>(&m_value))
            return std::dynamic_pointer_cast<T>(*p);
        return {};
    }

    // Same type and same value (exact; see compare() for automation comparison).
    bool identical(const Variant& other) const;

    using Storage = std::variant<EmptyValue, NullValue, bool, uint8_t, int16_t, int32_t, float, double,
                                 Currency, Date, std::string, ObjectPtr, ErrorCode, ArrayBox>;
    const Storage& storage() const { return m_value; }

private:
    explicit Variant(NullValue v) : m_value(v) {}
    Storage m_value;
};

}  // namespace platform
