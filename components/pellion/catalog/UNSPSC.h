// UNSPSC: reads the classification code tree (table UNSPSCCODES, one row per two-digit
// level under the full code of its parent): the codes of a level, a code's description,
// whether a code or anything below it exists. Its writers are retired in favour of TUNSPSC.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class UNSPSC : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.UNSPSC";
    static constexpr const char* ClassID = "{7062CAA2-70F2-4392-A208-5CA8EA59639A}";

    std::string className() const override { return "UNSPSC"; }
    const platform::DispatchTable& dispatchTable() const override;

    bool Delete(const std::string& iUNSPSCCode);
    // Full code -> description for the level, under the parent when one is given.
    platform::ObjectPtr GetAllUNSPSCCodes(int16_t iLevelNumber, const std::string& iParentCode);
    std::string getUNSPSCDescription(const std::string& i_UNSPSCCode);
    bool IsUNSPSCCodeExists(const std::string& i_UNSPSCCode);
    // Whether any row lies below the code, at any depth.
    bool CheckifChildExists(const std::string& i_sParentCode);

    bool Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    bool BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                      const platform::Variant& iValues);

private:
    // The codes of the code's own level under its parent; raises 5 for a one-character code.
    platform::ObjectPtr levelOf(const std::string& code);
};

}  // namespace pellion
