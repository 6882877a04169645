// _IDSXObject: one directory entry and the entry operations under its container.
#pragma once

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

// All members are pure virtual and IDSXObject implements them. QueryInterface recognises an object
// by a dynamic_cast to this class.
class _IDSXObject : public platform::Object {
public:
    // QueryInterface accepts this identifier and previousIid below, both only for objects deriving
    // from this class.
    static constexpr const char* iid = "{33CC820F-121F-4221-B48E-57EBB11C6955}";
    // IDSXObject___v0: callers built against the interface's previous version.
    static constexpr const char* previousIid = "{B6181CE5-EDD0-4FD1-906C-CE3288D722AA}";

    virtual BStr Version() = 0;
    // Arguments are pointers because the dispatch adapter passes each TextArg's and VariantArg's
    // get() result straight through.
    virtual void Init(BStr* iHost, BStr* iContainer, BStr* iObject, BStr* iUsername, BStr* iPassword,
                      platform::Variant* iAttriblist) = 0;
    virtual void Rebind(BStr* iUsername, BStr* iPassword) = 0;
    virtual platform::Variant GetAttribValue(BStr* iAttribute) = 0;
    virtual void SetAttribValue(BStr* iAttribute, platform::Variant* iValue) = 0;
    virtual void ClearAttribValue(BStr* iAttribute) = 0;
    virtual bool HasAttribValue(BStr* iAttribute) = 0;
    // iAttributes: a Scripting Dictionary of attribute names and values.
    virtual void AddObject(platform::Variant* iClass, BStr* iNamingAttr, platform::ObjectPtr* iAttributes) = 0;
    virtual void DeleteObject(BStr* iClass, BStr* iName) = 0;
    // GetInfo takes a single Variant; IDSXObject leaves it untouched.
    virtual void GetInfo(platform::Variant* iAttributes) = 0;
    virtual bool InitializeConnectionPool(platform::Variant* i_aPoolParameterNames,
                                          platform::Variant* i_aPoolParameterValues) = 0;
    virtual bool InitializeCache(platform::Variant* i_aCacheParameterNames,
                                 platform::Variant* i_aCacheParameterValues) = 0;

    // Returns the class's one static table, shared by every object unless a subclass overrides
    // this again.
    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace profacet
