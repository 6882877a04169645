// The module EnumLocales: the thread's list of supported locale identifiers, filled from
// the system's enumeration one identifier text at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane {

// The calling thread's list; each thread has its own.
std::vector<int32_t>& LocaleList();

// The enumeration callback: reads the last four hexadecimal digits of the identifier text
// and appends that number to the list. False (ending the enumeration) when the text holds
// no such number.
bool EnumLocalesProc(std::string_view localeText);

}  // namespace corvane
