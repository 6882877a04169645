// Messages: Feldrix's string table, English and German with the same ids. The language
// follows the user's locale (LC_ALL, LC_MESSAGES, LANG), English otherwise.
#pragma once

#include <cstdarg>
#include <string>

namespace feldrix {

enum class Language { English, German };

// The language of the user's locale; tests may set one explicitly.
Language CurrentLanguage();
void SetLanguage(Language language);
void UseUserLanguage();

// The text of message `id` in the current language ("" for an unknown id).
std::string LoadMessage(int id);

// Formats a message with printf rules ("%s" a text, "%d" an integer, "%2.3f" a double).
std::string FormatMessage(const char* format, ...);
std::string FormatMessageV(const char* format, va_list args);

}  // namespace feldrix
