// The Lib_Validate field checks.
#include "components/support/Validate.h"

#include <string>

#include "components/support/General.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace support {

using namespace platform;

namespace {

// The kind a declared type name accepts besides Null; nullopt: any value fits.
std::optional<VbVarType> acceptedKind(std::string_view declared)
{
    struct Declared {
        std::string_view name;
        VbVarType kind;
    };
    static constexpr Declared table[] = {
        {"Boolean", vbBoolean}, {"Byte", vbByte},     {"Double", vbDouble}, {"Integer", vbInteger},
        {"Long", vbLong},       {"Single", vbSingle}, {"String", vbString},
    };
    for (const auto& d : table)
        if (d.name == declared)
            return d.kind;
    return std::nullopt;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Luhn: from the right, every second digit doubled, a doubled 10 or more counting as the
// sum of its digits; the total must be a multiple of 10. nullopt: a character is no digit.
std::optional<bool> luhnPasses(std::u16string_view number)
{
    int sum = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        char16_t c = number[number.size() - 1 - i];
        if (!isDigit(c))
            return std::nullopt;
        int value = c - u'0';
        if (i % 2 == 1) {
            value *= 2;
            if (value >= 10)
                value = value / 10 + value % 10;
        }
        sum += value;
    }
    return sum % 10 == 0;
}

// The card number check: at most one key, the first rule that fails.
bool Val_CheckCardNumber(int16_t cardType, const std::string& number, const ObjectPtr& result)
{
    if (cardType != Visa && cardType != MasterCard && cardType != Amex)
        return true;
    auto fail = [&](const char* key) {
        result->call("AddError", key);
        return false;
    };
    if (Trim(number).empty())
        return fail("QKVGE1106");
    std::u16string digits = toUtf16(number);
    size_t length = digits.size();
    bool lengthFits = cardType == Visa ? (length == 13 || length == 16) : cardType == MasterCard ? length == 16 : length == 15;
    if (!lengthFits)
        return fail("QKVGE1100");
    char16_t first = digits[0], second = digits[1];
    bool prefixFits = cardType == Visa         ? first == u'4'
                      : cardType == MasterCard ? first == u'5' && second >= u'1' && second <= u'5'
                                               : first == u'3' && (second == u'4' || second == u'7');
    if (!prefixFits)
        return fail("QKVGE1102");
    // A number with a character that is no digit is an invalid number, not a run-time error.
    if (luhnPasses(digits) != true)
        return fail("QKVGE1103");
    return true;
}

}  // namespace

bool Val_IsFilled(Dictionary& dict, std::string_view sField, std::optional<bool> vRequired)
{
    const Variant* value = dict.find(Variant(sField));
    if (!value)
        return vRequired ? !*vRequired : true;
    if (value->isNull() || value->isEmpty())
        return vRequired ? !*vRequired : false;
    if (!value->isString())
        return true;
    return !Trim(value->asString()).empty();
}

bool Val_IsPercentage(Dictionary& dict, const Variant& vField)
{
    const Variant* value = dict.find(vField);
    if (!value || value->isNull())
        return true;
    double number;
    try {
        number = CDbl(*value);
    } catch (const Error&) {
        return false;  // no number is no percentage
    }
    return number >= 0 && number <= 100;
}

ObjectPtr Val_CheckCreditCardFields(Dictionary& dict, const Variant& vNumberField, const Variant& vTypeField,
                                    const Variant& vExpiryField)
{
    ObjectPtr result = Gen_GetComponent("Traxis.ResultObject");
    const Variant* typeValue = dict.find(vTypeField);
    if (!typeValue || typeValue->isNull())
        return result;
    int16_t cardType = CInt(*typeValue);
    bool valid = true;

    // Read as the dictionary reads: an absent entry is added with Empty.
    Variant number = dict.Item(vNumberField);
    std::string numberText;
    if (number.isNull()) {
        if (cardType != OTHER) {
            result->call("AddError", "QKVGE1104");
            valid = false;
        }
    } else {
        numberText = CStr(number);
    }

    Variant expiry = dict.Item(vExpiryField);
    if (expiry.isNull()) {
        if (cardType != OTHER) {
            result->call("AddError", "QKVGE1105");
            valid = false;
        }
    } else if (!IsDate(expiry)) {
        result->call("AddError", "QKVGE1108");
        valid = false;
    }
    // The expiry takes part in no rule beyond being a date; a past date is accepted.

    if (cardType != OTHER && valid)
        Val_CheckCardNumber(cardType, numberText, result);
    return result;
}

bool Val_IsWithinMaxLength(Dictionary& dict, std::string_view sField, int16_t iMaxLength)
{
    const Variant* value = dict.find(Variant(sField));
    if (!value)
        return true;
    return Len(CStr(*value)) <= iMaxLength;
}

ObjectPtr Val_CheckFieldTypes(Dictionary& dict, const Variant& asFieldNames, const Variant& asFieldTypes)
{
    ObjectPtr result = Gen_GetComponent("Traxis.ResultObject");
    const SafeArray& names = asFieldNames.asArray();
    const SafeArray& types = asFieldTypes.asArray();
    for (const auto& entry : dict.entries()) {
        std::string column = CStr(entry.key);
        std::optional<VbVarType> kind;
        for (int32_t i = 0; i <= names.ubound(); ++i) {
            if (CStr(names.at(i)) == column) {
                kind = acceptedKind(CStr(types.at(i)));
                break;
            }
        }
        if (kind && !entry.item.isNull() && entry.item.type() != *kind)
            result->call("AddFieldError", "QKVBR9000", column);
    }
    return result;
}

bool Val_HasDigits(Dictionary& dict, const Variant& vField, bool bRequired)
{
    const Variant* value = dict.find(vField);
    if (!value)
        return true;
    std::string text = value->isNull() ? std::string() : CStr(*value);
    if (text.empty())
        return !bRequired;
    int digits = 0;
    for (char c : text)
        if (c >= '0' && c <= '9')
            ++digits;
    return digits >= 2;
}

}  // namespace support
