// Property: the typed product properties (PROPERTY) and the values of enumeration
// properties (PROPERTYENUM): create, change, delete, list and look up definitions.
//
// Registered with "transaction required". Every call opens its own read-committed
// connections and closes them on every path; writers and readers vote commit on success
// and abort on failure (the paged list never votes), and failures are raised through
// Err_Raise with "Pellion.Property." and the operation's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

// Datatype: the type of a property's product values.
enum Datatype : int16_t {
    STRINGPROPERTYTYPE = 1,
    NUMBERPROPERTYTYPE = 2,
    ENUMPROPERTYTYPE = 3,
    DATEPROPERTYTYPE = 4,
};

class Property : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Property";
    static constexpr const char* ClassID = "{B4F07A2D-61C3-4E85-A9D1-7E23C56B08F9}";

    std::string className() const override { return "Property"; }
    const platform::DispatchTable& dispatchTable() const override;

    // False (and an abort vote) when the referential checker refuses the delete.
    bool Delete(int32_t iPropertyId);
    [[noreturn]] void DeleteUserProperties(const std::string& iUserID);
    [[noreturn]] void DeleteOfficeProperties(const std::string& iOfficeDescription);
    // A new row from parallel arrays of column names and values. The key is returned as
    // a 16-bit integer; a key that does not fit is removed again and error 6 raised.
    int16_t Insert20(const platform::Variant& iFields, const platform::Variant& iValues);
    int16_t Insert(const std::string& iPropertyName, int16_t iDataType);
    // Sets the named columns (never the key, whose name is skipped when written exactly
    // "PROPERTYID"); naming DATATYPE with a type other than ENUMPROPERTYTYPE removes the
    // property's enumeration values.
    bool Update20(int32_t iPropertyId, const platform::Variant& iFields, const platform::Variant& iValues);
    platform::Variant Update(int32_t iPropertyId, const std::string& iPropertyName, int16_t iDataType);
    platform::ObjectPtr GetPropertyData(const platform::Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                        int32_t i_iPageSize,
                                        const platform::Variant& i_alPropertyIDs = platform::Variant::missing(),
                                        const std::string& i_sSortTableFieldNames = "");
    int16_t getDataType(int32_t i_lPropertyID);
    std::string GetPropertyName(int32_t i_lPropertyID);
    // 0 when no property has the name.
    int32_t GetPropertyIDFromName(const std::string& i_sPropertyName);
    // SEQUENCEID (as text) to VALUE, in the order the rows come.
    std::shared_ptr<platform::Dictionary> getPropertyEnums(int32_t iPropertyId);
    int32_t Insert21(const std::string& iPropertyName, int16_t iDataType, const std::string& iDefaultValue,
                     bool iExternal);

    // IReferentialIntegrity
    bool Exists(const std::string& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    bool BeforeDelete(const std::string& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);

private:
    void DeleteEnums(int32_t propertyId);
};

}  // namespace pellion
