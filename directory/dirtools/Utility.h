// Utility: reads three facts from the directory for outside callers: the portal
// administrator's password, the directory server's version and the membership
// administrator's password. Each call opens, uses and closes its own connection and
// reports failures under the event source "Portalix", without a lock. Passwords go to
// the caller only; no report or event ever carries one.
#pragma once

#include "directory/dirtools/IUtility.h"

namespace dirtools {

class Utility : public IUtility {
public:
    static constexpr const char* clsid = "{65EC545B-E4BC-4D6D-8BB7-4310F5BD6025}";
    static constexpr const char* progId = "Dirtools.Utility";

    std::string className() const override { return "Utility"; }

    // The first qxntpassword of cn=0,ou=Accounts,<root>, or "Error"; never fails.
    BStr getAdminPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword) override;
    // The first value of the attribute Version (any letter case) of cn=Monitor, read anonymously.
    BStr getHostVersion(BStr* iHostName, BStr* iPort) override;
    // The first userpassword of cn=Administrator,ou=Members,<root>; none when missing.
    BStr getMemScriptPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword) override;
};

}  // namespace dirtools
