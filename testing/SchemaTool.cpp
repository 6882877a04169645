#include "testing/SchemaTool.h"

namespace portalix::test {

std::string schemaToolProgram() { return PORTALIX_DB_BIN; }

}  // namespace portalix::test
