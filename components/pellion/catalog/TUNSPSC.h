// TUNSPSC: writes the classification code tree: deletes one code row, answers the
// referential checker, and loads codes with their descriptions from a workbook or an XML
// document. Requires a transaction; an upload writes code by code on one connection, so a
// failure part-way through is undone with the caller's transaction.
#pragma once

#include <cstdint>
#include <string>

#include "components/support/Sql.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

// What StoreUNSPSCCode did with one code.
enum StoreResult : int16_t {
    Stored = 0,              // code row inserted or overwritten (and the commodity, when asked)
    BadCode = 1,             // not 8 or 10 digits, or a "00" pair before further digits
    CodeNotWritten = 2,      // the code row exists and was not overwritten
    CommodityNotWritten = 3, // the code row was written, the commodity row exists and was not overwritten
    ParentMissing = 4,       // the level above the code has no row
};

// Stores one 8- or 10-digit code (trailing "00" pairs name the higher level) on the
// caller's connection. Refusals come back as the result; a failing database raises.
int16_t StoreUNSPSCCode(const support::ConnectionPtr& connection, const std::string& code,
                        const std::string& description, bool overwrite, bool updateCommodity);

class TUNSPSC : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.TUNSPSC";
    static constexpr const char* ClassID = "{9E2A146D-F049-40E0-BD70-C7C903F73B48}";

    std::string className() const override { return "TUNSPSC"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Deletes the one row of the code (not the rows below it); False with an abort vote
    // when the checker refuses.
    bool Delete(const std::string& iUNSPSCCode);
    // The codes not stored: code text as read -> StoreResult of its first failure.
    platform::ObjectPtr UploadFromXLS(const std::string& sFile, bool bOverwrite, bool bUpdCommodity);
    platform::ObjectPtr UploadFromXML(const std::string& sFile, bool bOverwrite, bool bUpdCommodity);

    // True when the key "UNSPSCCODES" (any case) names an existing code row.
    bool Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    bool BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                      const platform::Variant& iValues);
};

}  // namespace pellion
