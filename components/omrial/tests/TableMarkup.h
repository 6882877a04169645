// The fixed markup around every table the page toolkit writes, shared by the table and
// grid tests.
#pragma once

#include <string>

namespace omrial::testing {

inline const std::string LE = "\r\n";
inline const std::string kBegin = LE + "<!-- Begin Omrial.Table Object -->" + LE;

}  // namespace omrial::testing
