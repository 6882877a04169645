// IDSXSearch: Profacet's own class for _IDSXSearch. It only carries the interface: every member
// does nothing and succeeds with the empty value of its result.
#pragma once

#include "directory/profacet/_IDSXSearch.h"

namespace profacet {

class IDSXSearch : public _IDSXSearch {
public:
    static constexpr const char* clsid = "{D0BFBB0B-E83D-4E00-BEB1-A8E755B9164A}";
    static constexpr const char* progId = "Profacet.IDSXSearch";

    std::string className() const override { return "IDSXSearch"; }

    BStr Version() override { return {}; }
    void Init(BStr*, BStr*, BStr*, BStr*) override {}
    platform::ObjectPtr Search(BStr*, platform::Variant*, int16_t*) override { return {}; }
};

}  // namespace profacet
