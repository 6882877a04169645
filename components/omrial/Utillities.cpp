#include "components/omrial/Utillities.h"

#include "components/omrial/Table.h"

namespace omrial {

namespace {

// Objects here offer one interface, their class's: the class name answers the query.
platform::ObjectPtr castTo(const platform::Variant& value, std::string_view className)
{
    if (!value.isObject() || !value.asObject())
        return nullptr;
    const platform::ObjectPtr& object = value.asObject();
    return object->className() == className ? object : nullptr;
}

}  // namespace

platform::ObjectPtr CastToTable(const platform::Variant& value)
{
    if (!value.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<Table>(value.asObject());
}
platform::ObjectPtr CastToDGrid(const platform::Variant& value) { return castTo(value, "DGrid"); }

}  // namespace omrial
