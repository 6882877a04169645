// TCatalog: the transactional writer half of the catalog classes. Grants users and
// profiles whole catalogs, clears their grants, and rebuilds a user's USERNODE list from
// the grants; answers the referential checker for categories and supplier bindings.
//
// Requires a transaction: every connection a call opens joins it, so a failure anywhere
// in a call (which votes abort) leaves nothing of it behind. Keeps no state between calls.
// Operations not built yet raise E_NOTIMPL.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class TCatalog : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.TCatalog";
    static constexpr const char* ClassID = "{24B637F7-9862-4852-AEA8-3A5029817BD0}";

    std::string className() const override { return "TCatalog"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Deletes every row of the user (or profile) in CATALOGNODEBYUSER.
    bool ClearUserCatalogIDs(const std::string& i_sUserID, bool i_bIsProfile = false);
    // Replaces the user's (or profile's) rows by one catalog-wide row per catalog id.
    bool UpdateUserCatalogIDs(const std::string& i_sUserID, const platform::Variant& i_aCatalogIDs,
                              bool i_bIsProfile = false);
    // Rebuilds the user's USERNODE rows from the grants in active catalogs, breadth first.
    bool PopulateUserNodes(const std::string& i_sUserID);

    // Whether the first key's value is in use (CATEGORYID, BUSINESSPARTNERID).
    bool IReferentialIntegrity_Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                                      const platform::Variant& iValues);
    bool IReferentialIntegrity_BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                                            const platform::Variant& iValues);
};

}  // namespace pellion
