// BridgeDatabase: a SQLite bridge database for the tests, made once per process from
// db/backend.sql with a few instances, providers and translations, and set as the
// bridge's connection string.
//
// Instances: 17 (HV5, every ASM property, componentid COMP17, Server), 18 (HV5,
// ASMRequired "yes", Server), 20 (type OTHER), 30 (HV5, two properties both named Port).
// Providers of HV5: Orders (applications 1 and 2), O'Brien (application 1).
#pragma once

#include <string>

namespace javelle::test {

// Creates the database and sets the connection string, the first time it is called.
const std::string& bridgeDatabase();

}  // namespace javelle::test
