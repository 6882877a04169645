// OwnConnection: a connection that a directory operation opens for itself rather than
// takes from the pool (the schema's changes, the validator's bind, the utility's reads).
// A failure is recorded in the operation's context at the caller's position and raised;
// a refused bind names the server and port it went to, as the pool's errors do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapClient.h"

namespace dirbridge {

// A connection to the server of `hostText` ("host", or "host:port" with a port of its
// own), at `port` when the text names none (389 when that is 0 or less).
std::unique_ptr<LdapSession> OpenOwnConnection(ErrorContext& context, int32_t position, const std::string& hostText,
                                               int32_t port);
// The same connection, bound as `user` with `password`.
std::unique_ptr<LdapSession> OpenBoundConnection(ErrorContext& context, int32_t position, const std::string& hostText,
                                                 int32_t port, const std::string& user, const std::string& password);

}  // namespace dirbridge
