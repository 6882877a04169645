#include "components/support/General.h"

#include "components/support/ErrorHandling.h"
#include "components/support/ReplaceAll.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/context/ObjectContext.h"

namespace support {

using namespace platform;

ObjectPtr Gen_GetComponent(std::string_view progId)
{
    try {
        if (auto* ctx = context::GetObjectContext())
            return ctx->CreateInstance(progId);
        return CreateObject(progId);
    } catch (...) {
        std::string id(progId);
        if (context::GetObjectContext())
            Err_Raise("Lib_General.Gen_GetComponent",
                      Variant("CreateInstance(" + id + ") failed.\r\n" +
                              "Note: Objects having 'Instancing=PublicNotCreatable' may only be instantiated with "
                              "'New', not with Gen_GetComponent()"));
        else
            Err_Raise("Lib_General.Gen_GetComponent", Variant("CreateObject(" + id + ") failed"));
        throw;
    }
}

double Gen_NullToZero(const Variant& value) { return value.isNull() ? 0.0 : CDbl(value); }

std::string Gen_NullToString(const Variant& value)
{
    if (value.isNull())
        return {};
    if (value.isError())
        return "Error " + std::to_string(value.asError().code);
    return CStr(value);
}

std::string Gen_NullToEmpty(const Variant& value)
{
    if (value.isNull())
        return {};
    if (value.isError())
        raiseStandard(err::TypeMismatch);
    return CStr(value);
}

Variant Gen_LookupValue(std::string_view key, const Variant& keys, const Variant& values)
{
    const SafeArray& k = keys.asArray();
    const SafeArray& v = values.asArray();
    int32_t lower = k.lbound(), upper = k.ubound();
    if (upper >= lower && (lower < -32768 || upper > 32767))
        raiseStandard(err::Overflow);
    for (int32_t i = lower; i <= upper; ++i)
        if (CStr(k.at(i)) == key)
            return v.at(i);
    return Variant::null();
}

std::string Gen_SqlValue(const Variant& value)
{
    switch (value.type()) {
    case vbEmpty:
    case vbNull:
        return "null";
    case vbString:
        return "N'" + Gen_SqlQuote(value.asString()) + "'";
    case vbDate:
        return "'" + Gen_SqlQuote(CStr(value)) + "'";
    case vbBoolean:
        return value.asBool() ? "1" : "0";
    default:
        if (value.isArray())
            raiseStandard(err::TypeMismatch);
        return CStr(value);
    }
}

std::string Gen_SqlQuote(std::string_view text) { return replaceAll(text, "'", "''"); }

std::string Gen_SqlLikeEscape(std::string_view text)
{
    // Brackets first, so the brackets added for % and _ are not escaped again.
    std::string s = Gen_SqlQuote(text);
    s = replaceAll(s, "[", "[[]");
    s = replaceAll(s, "%", "[%]");
    return replaceAll(s, "_", "[_]");
}

std::string Gen_SqlLikePattern(std::string_view text)
{
    return "N'" + replaceAll(Gen_SqlLikeEscape(text), "*", "%") + "'";
}

std::string Gen_FormatUSDate(const Variant& date)
{
    try {
        Date d = CDate(date);
        return std::to_string(Month(d)) + "/" + std::to_string(Day(d)) + "/" + std::to_string(Year(d));
    } catch (const Error&) {
        return {};
    }
}

}  // namespace support
