/*
 * Reads a locale item from platform/nls and keeps it only if it fits 50 characters together with a
 * terminating NUL; otherwise it answers an empty text.
 */
#include "components/omrial/FormatFunctions.h"

#include "platform/automation/Text.h"
#include "platform/nls/Nls.h"

namespace omrial {

namespace {
constexpr int32_t kBufferChars = 50;
}

std::string GetLocaleText(uint32_t locale, uint32_t item)
{
    auto text = platform::nls::GetLocaleInfo(locale, item);
    if (!text || platform::Len(*text) + 1 > kBufferChars)
        return "";
    return TextBeforeNul(*text);
}

std::string TextBeforeNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

}  // namespace omrial
