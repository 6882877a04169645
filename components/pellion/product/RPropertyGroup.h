// RPropertyGroup: the paged list of property groups. Registered with "transaction
// supported"; it never votes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class RPropertyGroup : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.RPropertyGroup";
    static constexpr const char* ClassID = "{C93B6F20-4E1A-4D87-B5F2-0A6D81E3C7A9}";

    std::string className() const override { return "RPropertyGroup"; }
    const platform::DispatchTable& dispatchTable() const override;

    // One page of "SELECT * FROM PROPERTYGROUP", limited to the given ids when there are some.
    platform::ObjectPtr GetPropertyGroupData(const platform::Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                             int16_t i_iPageSize,
                                             const platform::Variant& i_alPropertyGroupIDs = platform::Variant::missing(),
                                             const std::string& i_sSortTableFieldNames = "");
};

}  // namespace pellion
