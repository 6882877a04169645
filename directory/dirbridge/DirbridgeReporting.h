// DirbridgeReporting: Dirbridge's event source and its process-wide reporting lock,
// which serialises the error contexts' work and the writing of event entries. It is
// separate from the connection pool's lock; no code holds both.
#pragma once

#include "directory/dirbridge/ErrorContext.h"

namespace dirbridge {

const ErrorReporting& DirbridgeReporting();

}  // namespace dirbridge
