// IDSXSchema: Profacet's own class for _IDSXSchema. It only carries the interface: every member
// does nothing and succeeds with the empty value of its result.
#pragma once

#include "directory/profacet/_IDSXSchema.h"

namespace profacet {

class IDSXSchema : public _IDSXSchema {
public:
    static constexpr const char* clsid = "{92E7CBD6-5A00-4BB3-980F-AFCBB70B5611}";
    static constexpr const char* progId = "Profacet.IDSXSchema";

    std::string className() const override { return "IDSXSchema"; }

    BStr Version() override { return {}; }
    void Init(BStr*, BStr*, BStr*, BStr*) override {}
    void AddProperty(BStr*, BStr*, BStr*, int16_t*, BStr*) override {}
    void AddClass(BStr*, BStr*, platform::Variant*, platform::Variant*, platform::Variant*, BStr*) override {}
    void AddPropertyToClass(BStr*, BStr*) override {}
    void RemoveProperty(BStr*, BStr*, BStr*, int16_t*, BStr*) override {}
    void RemoveClass(BStr*, BStr*, platform::Variant*, platform::Variant*, platform::Variant*, BStr*) override {}
    void RemovePropertyFromClass(BStr*, BStr*) override {}
};

}  // namespace profacet
