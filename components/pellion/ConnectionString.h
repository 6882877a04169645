// The catalog database's connection string, one per thread and shared by every class of
// Pellion: whichever class fills it first on a thread decides where it came from, and it
// is never refreshed afterwards (a value of blanks only counts as unset).
#pragma once

#include <string>

#include "components/support/Sql.h"

namespace pellion {

// The thread's variable itself, for a class that fills it from another source first.
std::string& catalogConnectionVariable();

// The thread's value; when unset, taken from Traxis.Configuration (server store,
// connection "Pellion") and kept.
std::string CatalogConnectionString();

// A new connection opened with CatalogConnectionString(); the caller closes it.
support::ConnectionPtr OpenCatalogConnection();

}  // namespace pellion
