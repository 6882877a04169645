/*
 * Turns a Variant into the toolkit's Table or DGrid: a value holding no object gives null, and
 * dynamic_pointer_cast gives null for another class.
 */
#include "components/omrial/Utillities.h"

#include "components/omrial/DGrid.h"
#include "components/omrial/Table.h"

namespace omrial {

platform::ObjectPtr CastToTable(const platform::Variant& value)
{
    if (!value.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<Table>(value.asObject());
}

platform::ObjectPtr CastToDGrid(const platform::Variant& value)
{
    if (!value.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<DGrid>(value.asObject());
}

}  // namespace omrial
