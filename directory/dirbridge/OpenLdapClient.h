// OpenLdapClient: LdapClient over OpenLDAP's libldap, protocol version 3.
//
// A connection that never answers must not hold a pooled connection (and the pool's
// lock) for ever, so every connection gets a time limit for connecting and for each
// synchronous call, and the wait for a bind answer has the same limit. The limit is the
// setting LdapTimeout (seconds, default 30; 0 waits without limit) under
// HKEY_LOCAL_MACHINE\SOFTWARE\Nexaris\Portalix\Dirbridge.
#pragma once

#include "directory/dirbridge/LdapClient.h"

namespace dirbridge {

class OpenLdapClient : public LdapClient {
public:
    std::unique_ptr<LdapSession> Open(const std::string& host, int port) override;
};

// The time limit in seconds that connections opened now get (0: none).
int LdapTimeoutSeconds();

}  // namespace dirbridge
