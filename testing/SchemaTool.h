// The schema tool portalix-db of this build.
#pragma once

#include <string>

namespace portalix::test {

std::string schemaToolProgram();

}  // namespace portalix::test
