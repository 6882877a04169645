// DField: one result column of a DRecordset page with the current row's value. The
// recordset copies a row's values into its fields whenever the current row changes.
#pragma once
#include <cstdint>
#include <string>
#include "platform/automation/Object.h"

namespace omrial {

class DField : public platform::Object {
public:
    std::string className() const override { return "DField"; }
    const platform::DispatchTable& dispatchTable() const override;

    int16_t Hidden_Data_Index_ = 0;
    int16_t Type_ = 0;
    std::string Name;
    platform::Variant Value;

    platform::Variant GetDefault() const { return Value; }
};

}  // namespace omrial
