// IUtility: Dirtools' dual interface. Each parameter is an input text by pointer (a null
// pointer is a missing argument); the result is a text.
#pragma once

#include "directory/profacet/BStr.h"
#include "platform/automation/Object.h"

namespace dirtools {

using profacet::BStr;

class IUtility : public platform::Object {
public:
    static constexpr const char* iid = "{E24F45F1-EBE0-48FB-8979-704D5FEAA712}";

    virtual BStr getAdminPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword) = 0;
    virtual BStr getHostVersion(BStr* iHostName, BStr* iPort) = 0;
    virtual BStr getMemScriptPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword) = 0;

    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace dirtools
