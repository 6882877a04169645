// IDSXObject: Profacet's own class for _IDSXObject. It only carries the interface: every member
// does nothing and succeeds with the empty value of its result.
#pragma once

#include "directory/profacet/_IDSXObject.h"

namespace profacet {

class IDSXObject : public _IDSXObject {
public:
    static constexpr const char* clsid = "{92419FC2-1C90-4231-B607-87965CC2C7F1}";
    static constexpr const char* progId = "Profacet.IDSXObject";

    std::string className() const override { return "IDSXObject"; }

    BStr Version() override { return {}; }
    void Init(BStr*, BStr*, BStr*, BStr*, BStr*, platform::Variant*) override {}
    void Rebind(BStr*, BStr*) override {}
    platform::Variant GetAttribValue(BStr*) override { return {}; }
    void SetAttribValue(BStr*, platform::Variant*) override {}
    void ClearAttribValue(BStr*) override {}
    bool HasAttribValue(BStr*) override { return false; }
    void AddObject(platform::Variant*, BStr*, platform::ObjectPtr*) override {}
    void DeleteObject(BStr*, BStr*) override {}
    void GetInfo(platform::Variant*) override {}
    bool InitializeConnectionPool(platform::Variant*, platform::Variant*) override { return false; }
    bool InitializeCache(platform::Variant*, platform::Variant*) override { return false; }
};

}  // namespace profacet
