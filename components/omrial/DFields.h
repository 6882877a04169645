// DFields: the columns of a DRecordset page, by position or by name. A name may be
// bracketed or qualified: [P.NAME], P.NAME and NAME all find the column NAME.
#pragma once
#include <memory>
#include "components/omrial/DField.h"
#include "platform/automation/Collection.h"

namespace omrial {

class DFields : public platform::Object {
public:
    std::string className() const override { return "DFields"; }
    const platform::DispatchTable& dispatchTable() const override;

    void Initialize(std::shared_ptr<platform::Collection> iFieldsCollection) { m_fields = std::move(iFieldsCollection); }
    int32_t Count() const { return m_fields ? m_fields->Count() : 0; }
    // An unknown index or name raises ADO's item-not-found error (0x800A0CC1).
    std::shared_ptr<DField> Item(const platform::Variant& iIndexOrKey) const;
    std::shared_ptr<platform::Collection> NewEnum() const { return m_fields; }

private:
    std::shared_ptr<platform::Collection> m_fields;
};

}  // namespace omrial
