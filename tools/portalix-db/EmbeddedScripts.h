// The schema and seed files of db/, built into the program so that it needs no files
// beside it. The build generates the definitions from the files themselves.
#pragma once

#include <string_view>

namespace portalixdb::embedded {

std::string_view catalogSchema();
std::string_view commonSchema();
std::string_view backendSchema();
std::string_view catalogSeed();
std::string_view commonSeed();

}  // namespace portalixdb::embedded
