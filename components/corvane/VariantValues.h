// The small conversions Corvane's sources share between Variant arguments and the values
// they work with: optional arguments, objects, one-element arrays, flags and record fields.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace corvane {

// An argument the caller may leave out: Missing stays Missing.
inline platform::Variant optional(platform::Args& a, size_t i)
{
    return a.isMissing(i) ? platform::Variant::missing() : a[i];
}

// A paged list passed as an object; anything else is none.
inline platform::ObjectPtr pageOf(const platform::Variant& v) { return v.isObject() ? v.asObject() : nullptr; }

inline platform::Variant objectOrNothing(const platform::ObjectPtr& object)
{
    return object ? platform::Variant(object) : platform::Variant::nothing();
}

// The record dictionary a writer's first argument holds.
inline std::shared_ptr<platform::Dictionary> record(platform::Args& a)
{
    const platform::Variant& v = a.required(0);
    if (!v.isObject())
        platform::raiseStandard(platform::err::ObjectRequired, "Corvane");
    auto dictionary = v.as<platform::Dictionary>();
    if (!dictionary)
        platform::raiseStandard(platform::err::TypeMismatch, "Corvane");
    return dictionary;
}

// A one-element array of the value.
inline platform::Variant single(const platform::Variant& value)
{
    return platform::Variant(platform::SafeArray::vector({value}));
}

// The first element of an array; Empty for no array or an empty one.
inline platform::Variant firstElement(const platform::Variant& array)
{
    if (!array.isArray() || array.asArray().size() == 0)
        return platform::Variant();
    const platform::SafeArray& a = array.asArray();
    return a.at(a.lbound());
}

inline platform::SafeArray texts(std::initializer_list<const char*> items)
{
    std::vector<platform::Variant> values;
    for (const char* item : items)
        values.emplace_back(item);
    return platform::SafeArray::vector(std::move(values));
}

// Null counts as False.
inline bool flag(const platform::Variant& v) { return !v.isNull() && platform::CBool(v); }

// A record's field, or Empty where the record lacks it.
inline platform::Variant valueOf(const platform::Dictionary& record, const char* field)
{
    const platform::Variant* value = record.find(platform::Variant(field));
    return value ? *value : platform::Variant();
}

}  // namespace corvane
