// A command parameter and its binding.
#include "platform/ado/Parameter.h"

#include "platform/ado/Raise.h"
#include "platform/ado/ValueConversion.h"
#include "platform/automation/Conversions.h"

namespace platform::ado {

// Text types are length-checked on their CStr form, so a number bound to a text parameter is
// measured as its printed text; the scale reaches storedValue only for Numeric and Decimal,
// otherwise -1.
StoredValue Parameter::bindValue(const Variant& override) const
{
    const Variant& v = override.isMissing() ? m_value : override;
    std::string what = "parameter '" + m_name + "'";
    checkLength(isTextType(m_type) && !v.isNull() && !v.isEmpty() ? Variant(CStr(v)) : v, m_type, m_size, what);
    StoredValue s = storedValue(v, m_type, (m_type == adNumeric || m_type == adDecimal) ? m_numericScale : -1);
    // Whole digits are those before '.', less a leading '-', and a value starting with "0" or "-0"
    // counts as none. With precision 5 and scale 2, "1234.5" has 4 whole digits against room for 3
    // and raises, while "123.45" passes. A precision of 0 skips the check.
    if ((m_type == adNumeric || m_type == adDecimal) && m_precision > 0 && s.kind == StoredKind::Text) {
        auto digits = s.bytes.find('.');
        size_t whole = digits == std::string::npos ? s.bytes.size() : digits;
        if (!s.bytes.empty() && s.bytes[0] == '-')
            --whole;
        if (s.bytes.rfind("0", 0) == 0 || s.bytes.rfind("-0", 0) == 0)
            whole = 0;
        if (static_cast<int>(whole) > m_precision - m_numericScale)
            raise(hr::DataOverflow, "ADODB.Parameter",
                  "Arithmetic overflow: " + s.bytes + " does not fit " + what + " (numeric " + std::to_string(m_precision) +
                      "," + std::to_string(m_numericScale) + ").");
    }
    return s;
}

const DispatchTable& Parameter::dispatchTable() const
{
    using E = DispatchTable::Entry<Parameter>;
    using K = InvokeKind;
    auto last = [](Args& a) -> const Variant& { return a.required(a.count() - 1); };
    // Wraps a setter so its dispatch entry returns an empty Variant.
    auto none = [](auto&& f) {
        return [f](Parameter& p, Args& a) {
            f(p, a);
            return Variant();
        };
    };
    static const DispatchTable table = DispatchTable::of<Parameter>({
        E{"Name", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(p.Name()); }},
        E{"Name", K::PropertyPut, 1, none([last](Parameter& p, Args& a) { p.setName(CStr(last(a))); })},
        E{"Value", K::PropertyGet, 0, [](Parameter& p, Args&) { return p.Value(); }, 0},
        E{"Value", K::PropertyPut, 1, none([last](Parameter& p, Args& a) { p.setValue(last(a)); }), 0},
        E{"Type", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(int32_t(p.Type())); }},
        E{"Type", K::PropertyPut, 1,
          none([last](Parameter& p, Args& a) { p.setType(static_cast<DataTypeEnum>(CLng(last(a)))); })},
        E{"Direction", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(int32_t(p.Direction())); }},
        E{"Direction", K::PropertyPut, 1, none([last](Parameter& p, Args& a) {
              p.setDirection(static_cast<ParameterDirectionEnum>(CLng(last(a))));
          })},
        E{"Precision", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(uint8_t(p.Precision())); }},
        E{"Precision", K::PropertyPut, 1, none([last](Parameter& p, Args& a) { p.setPrecision(CByte(last(a))); })},
        E{"NumericScale", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(uint8_t(p.NumericScale())); }},
        E{"NumericScale", K::PropertyPut, 1,
          none([last](Parameter& p, Args& a) { p.setNumericScale(CByte(last(a))); })},
        E{"Size", K::PropertyGet, 0, [](Parameter& p, Args&) { return Variant(p.Size()); }},
        E{"Size", K::PropertyPut, 1, none([last](Parameter& p, Args& a) { p.setSize(CLng(last(a))); })},
    });
    return table;
}

}  // namespace platform::ado
