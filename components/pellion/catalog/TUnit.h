// TUnit: deletes a unit of measure that no product uses, and answers the referential
// checker whether a unit exists. Requires a transaction: the product check (read
// committed) and the delete run on two connections of the caller's transaction.
#pragma once

#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class TUnit : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.TUnit";
    static constexpr const char* ClassID = "{CDC0AB4E-2300-47BE-B985-088C40FA16E4}";

    std::string className() const override { return "TUnit"; }
    const platform::DispatchTable& dispatchTable() const override;

    // False with an abort vote when the checker refuses or a product uses the unit;
    // raises when no such unit exists.
    bool Delete(const std::string& iUnitCode);

    // True when the key "UNITCODE" (any case) names an existing unit.
    bool Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    bool BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                      const platform::Variant& iValues);

private:
    bool canDeleteUnit(const std::string& iUnitCode);
};

}  // namespace pellion
