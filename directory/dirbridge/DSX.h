// DSX: Dirbridge's root object. It hands out a new, independent schema, entry,
// validator or search object on every call.
#pragma once

#include "directory/profacet/_IDSX.h"

namespace dirbridge {

class DSX : public profacet::_IDSX {
public:
    static constexpr const char* clsid = "{78FF9B03-2A9F-4DF0-AD4F-0C872262BB04}";
    static constexpr const char* progId = "Dirbridge.DSX";

    std::string className() const override { return "DSX"; }

    profacet::BStr Version() override { return {}; }
    std::shared_ptr<profacet::_IDSXSchema> GetSchema() override;
    std::shared_ptr<profacet::_IDSXObject> GetObject() override;
    std::shared_ptr<profacet::_IDSXValidator> GetValidator() override;
    std::shared_ptr<profacet::_IDSXSearch> GetSearch() override;
    // Checks nothing.
    profacet::BStr CheckConfiguration(const profacet::BStr&) override { return {}; }
};

}  // namespace dirbridge
