/*
 * Collects locale identifiers into a list kept per thread, fed one identifier text at a time by
 * the system's enumeration. Each text is cut at its first NUL, and its last four characters are
 * read as hexadecimal and appended.
 */
#include "components/corvane/currency/EnumLocales.h"

#include <charconv>

namespace corvane {

std::vector<int32_t>& LocaleList()
{
    thread_local std::vector<int32_t> list;
    return list;
}

bool EnumLocalesProc(std::string_view localeText)
{
    std::string_view text = localeText.substr(0, localeText.find('\0'));
    if (text.size() < 4)
        return false;
    std::string_view digits = text.substr(text.size() - 4);
    uint32_t value = 0;
    // All four characters must parse, so "00000407" appends 0x407 (1031), while a short text or
    // one ending in "04G7" stops the enumeration.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    LocaleList().push_back(static_cast<int32_t>(value));
    return true;
}

}  // namespace corvane
