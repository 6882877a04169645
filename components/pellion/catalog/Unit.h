// Unit: reads the units of measure (table UNIT): the set of valid codes, and the code
// named by a text that is either a unit's code or its name. Keeps nothing between calls.
// Its delete and integrity answers are retired in favour of TUnit.
#pragma once

#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class Unit : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Unit";
    static constexpr const char* ClassID = "{6B1D2E43-E1B6-4B1F-A830-6395766FBF29}";

    std::string className() const override { return "Unit"; }
    const platform::DispatchTable& dispatchTable() const override;

    bool Delete(const std::string& iUnitCode);
    // Every code, mapped to itself, in the order the database returns them.
    platform::ObjectPtr GetAllUnits();
    // The code of the unit whose code or name is the text; "" when none.
    std::string getUnitCodeFromDescription(const std::string& iUnitDescription);

    bool Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    bool BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                      const platform::Variant& iValues);
};

}  // namespace pellion
