// _IDSXValidator: checks a user's credentials and password policy against the directory.
#pragma once

#include <cstdint>

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

class _IDSXValidator : public platform::Object {
public:
    static constexpr const char* iid = "{356CFAF8-0D94-40AF-B406-E521EE561F56}";
    // IDSXValidator___v0: callers built against the interface's previous version.
    static constexpr const char* previousIid = "{7991AC3F-2EAB-4F33-B94A-C2F6036AB765}";

    virtual BStr Version() = 0;
    virtual void Init(BStr* iHost, BStr* iContainer) = 0;
    virtual bool Validate(platform::Variant* iUsername, platform::Variant* iPassword) = 0;
    // An outcome of qxPasswordPolicy, -1, -9, or the seconds until the password expires.
    virtual int32_t ValidateEx(platform::Variant* iUsername, platform::Variant* iPassword) = 0;

    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace profacet
