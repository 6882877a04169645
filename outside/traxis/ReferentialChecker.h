// ReferentialChecker: cross-component reference checks, driven by the declared table of
// references in $PORTALIX_HOME/config/references.ini. Each section names a column that
// refers to another table's key, and the components that answer for both tables:
//
//   [PRODUCT.BUSINESSPARTNERID]
//   References=BUSINESSPARTNER.BUSINESSPARTNERID
//   Owner=Pellion.Product
//   ParentOwner=Corvane.BusinessPartner
//
// Before a write, the parent's owner is asked whether each referenced key exists; before
// a delete, every referring owner is asked whether the key is still used (Exists) and
// then told to clear what depends on it (BeforeDelete). The components are created in
// the caller's context, so they share its transaction. Names compare without case.
#pragma once

#include <string>
#include <vector>

#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"

namespace traxis {

struct Reference {
    std::string table, column;              // the referring column
    std::string parentTable, parentColumn;  // the key it refers to
    std::string owner, parentOwner;         // ProgIDs answering IReferentialIntegrity
};

class ReferentialChecker : public platform::Object {
public:
    ReferentialChecker();
    explicit ReferentialChecker(std::vector<Reference> references) : m_references(std::move(references)) {}
    std::string className() const override { return "ReferentialChecker"; }
    const platform::DispatchTable& dispatchTable() const override;

    bool CheckTableReferences(const std::string& tableName, const platform::SafeArray& keyNames,
                              const platform::SafeArray& keyValues);
    bool NotifyDelete(const std::string& tableName, const platform::SafeArray& keyNames,
                      const platform::SafeArray& keyValues);
    bool CheckReferences(const std::string& origin, const std::string& tableName, const platform::SafeArray& keyNames,
                         const platform::SafeArray& keyValues);
    bool CheckDelete(const std::string& origin, const std::string& tableName, const platform::SafeArray& keyNames,
                     const platform::SafeArray& keyValues);

    static std::vector<Reference> loadReferences();

private:
    std::vector<Reference> m_references;
};

}  // namespace traxis
