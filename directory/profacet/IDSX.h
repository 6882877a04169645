// IDSX: Profacet's own class for _IDSX. It only carries the interface: every member
// does nothing and succeeds with the empty value of its result.
#pragma once

#include "directory/profacet/_IDSX.h"

namespace profacet {

class IDSX : public _IDSX {
public:
    static constexpr const char* clsid = "{25B1EA35-7033-4FF3-BF4E-F5A5A6B69F85}";
    static constexpr const char* progId = "Profacet.IDSX";

    std::string className() const override { return "IDSX"; }

    BStr Version() override { return {}; }
    std::shared_ptr<_IDSXSchema> GetSchema() override { return {}; }
    std::shared_ptr<_IDSXObject> GetObject() override { return {}; }
    std::shared_ptr<_IDSXValidator> GetValidator() override { return {}; }
    std::shared_ptr<_IDSXSearch> GetSearch() override { return {}; }
    BStr CheckConfiguration(const BStr&) override { return {}; }
};

}  // namespace profacet
