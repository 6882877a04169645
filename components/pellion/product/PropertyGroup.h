// PropertyGroup: named sets of properties (PROPERTYGROUP, PROPSBYPROPGROUP) and keeping a
// product's property values (PRODUCTPROPVALUE) in line with its group.
//
// Registered with "transaction required"; each step runs on a connection of its own that
// joins the caller's transaction, so an abort vote undoes what a failed call had sent.
// Writers vote commit on success and abort on failure and raise through Err_Raise with
// "Pellion.PropertyGroup." and the operation's name. A group in use is no error: Delete
// and CanDelete answer False.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class PropertyGroup : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.PropertyGroup";
    static constexpr const char* ClassID = "{5A2E9C14-D7B3-4F60-8C1A-93E6B2F47D05}";

    std::string className() const override { return "PropertyGroup"; }
    const platform::DispatchTable& dispatchTable() const override;

    bool Delete(int32_t iPropertyGroupId);
    // True when the referential checker allows it and no product or commodity uses the group.
    bool CanDelete(int32_t iPropertyGroupId);
    // Brings the values of product iProductID (or, for -1, of every product of the group)
    // in line with the group's members: values of non-members go unless their property is
    // external, members without a value get their default value.
    bool UpdateGroupChange(int32_t iPropertyGroupId, int32_t iProductID);
    [[noreturn]] void GetPropertyGroupData();
    int32_t Insert(const std::string& iPropertyGroupName);
    void AddPropertyToPropertyGroup(int32_t iPropertyGroupId, int32_t iPropertyId, bool iMandatory);
    void AddPropertyToPropertyGroupEx(int32_t iPropertyGroupId, int32_t iPropertyId, bool iMandatory,
                                      bool iShowInProductSheet);

private:
    void addMember(int32_t groupId, int32_t propertyId, bool mandatory, const platform::Variant& showInProductSheet);
};

}  // namespace pellion
