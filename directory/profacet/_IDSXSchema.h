// _IDSXSchema: adds attribute types and object classes to the directory schema.
// iSingleValued is a VARIANT_BOOL: only -1 (True) means single-valued.
#pragma once

#include <cstdint>

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

// Members take their arguments through pointers, which the dispatch adapters supply from TextArg,
// ShortArg and VariantArg.
class _IDSXSchema : public platform::Object {
public:
    static constexpr const char* iid = "{5F118A9F-B82B-486D-A990-E84624C818C1}";

    virtual BStr Version() = 0;
    virtual void Init(BStr* iHost, BStr* iRoot, BStr* iUsername, BStr* iPassword) = 0;
    // iSingleValued points at the 16-bit flag; by the rule above, a value of 1 is not
    // single-valued, only -1 is.
    virtual void AddProperty(BStr* iName, BStr* iSyntax, BStr* iOid, int16_t* iSingleValued, BStr* iDescription) = 0;
    virtual void AddClass(BStr* iName, BStr* iOid, platform::Variant* iSuperiors, platform::Variant* iMust,
                          platform::Variant* iMay, BStr* iDescription) = 0;
    virtual void AddPropertyToClass(BStr* iClassname, BStr* iPropertyName) = 0;
    // Takes the same five arguments, in the same order, as AddProperty.
    virtual void RemoveProperty(BStr* iName, BStr* iSyntax, BStr* iOid, int16_t* iSingleValued,
                                BStr* iDescription) = 0;
    // Mirrors AddClass, including the three list Variants.
    virtual void RemoveClass(BStr* iName, BStr* iOid, platform::Variant* iSuperiors, platform::Variant* iMust,
                             platform::Variant* iMay, BStr* iDescription) = 0;
    virtual void RemovePropertyFromClass(BStr* iClassname, BStr* iPropertyName) = 0;

    // Returns the one static table, through which callers by name or slot reach the overriding
    // members.
    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace profacet
