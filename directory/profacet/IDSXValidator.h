// IDSXValidator: Profacet's own class for _IDSXValidator. It only carries the interface: every member
// does nothing and succeeds with the empty value of its result.
#pragma once

#include "directory/profacet/_IDSXValidator.h"

namespace profacet {

class IDSXValidator : public _IDSXValidator {
public:
    static constexpr const char* clsid = "{AB6327F9-7CF3-4ACC-B6E5-176894DE381C}";
    static constexpr const char* progId = "Profacet.IDSXValidator";

    std::string className() const override { return "IDSXValidator"; }

    BStr Version() override { return {}; }
    void Init(BStr*, BStr*) override {}
    bool Validate(platform::Variant*, platform::Variant*) override { return false; }
    int32_t ValidateEx(platform::Variant*, platform::Variant*) override { return 0; }
};

}  // namespace profacet
