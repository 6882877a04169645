// Parameter: the value of one "?" placeholder of a Command, with its ADO type, size,
// precision and scale. The value is bound to the statement, never spliced into its text.
#pragma once

#include <string>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/StoredValue.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Parameter : public Object {
public:
    Parameter() = default;
    Parameter(std::string name, DataTypeEnum type, ParameterDirectionEnum direction, int32_t size, Variant value)
        : m_name(std::move(name)), m_type(type), m_direction(direction), m_size(size), m_value(std::move(value))
    {
    }
    std::string className() const override { return "Parameter"; }
    const DispatchTable& dispatchTable() const override;

    const std::string& Name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    DataTypeEnum Type() const { return m_type; }
    void setType(DataTypeEnum v) { m_type = v; }
    ParameterDirectionEnum Direction() const { return m_direction; }
    void setDirection(ParameterDirectionEnum v) { m_direction = v; }
    int32_t Size() const { return m_size; }
    void setSize(int32_t v) { m_size = v; }
    const Variant& Value() const { return m_value; }
    void setValue(Variant v) { m_value = std::move(v); }
    uint8_t Precision() const { return m_precision; }
    void setPrecision(uint8_t v) { m_precision = v; }
    uint8_t NumericScale() const { return m_numericScale; }
    void setNumericScale(uint8_t v) { m_numericScale = v; }

    // The stored form of `value` (the parameter's own value when missing) by this
    // parameter's type; a text longer than Size or a number beyond the precision raises.
    StoredValue bindValue(const Variant& value) const;

private:
    std::string m_name;
    DataTypeEnum m_type = adEmpty;
    ParameterDirectionEnum m_direction = adParamInput;
    int32_t m_size = 0;
    Variant m_value;
    uint8_t m_precision = 0;
    uint8_t m_numericScale = 0;
};

}  // namespace platform::ado
