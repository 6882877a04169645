// The module FormatFunctions: reading a locale item the way DataFunctions asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace omrial {

// The locale item's text as it fits a buffer of 50 characters with its terminating NUL;
// "" when the locale or item is unknown or the text is longer.
std::string GetLocaleText(uint32_t locale, uint32_t item);

// The text of a result buffer up to its first NUL.
std::string TextBeforeNul(std::string_view text);

}  // namespace omrial
