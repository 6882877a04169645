// Text functions of the automation language over UTF-8 strings. Lengths, positions and
// character codes count UTF-16 code units, as automation strings do, so Len, Mid and
// maximum-length checks agree with what the system stored and compared on its origin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"

namespace platform {

// UTF-8 <-> UTF-16; invalid UTF-8 bytes become U+FFFD.
std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view text);
// Appends the code point `cp` (at most U+10FFFF) in UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

int32_t Len(std::string_view s);
std::string Left(std::string_view s, int32_t length);
std::string Right(std::string_view s, int32_t length);
// Mid with 1-based start; length < 0 means to the end. start < 1 raises 5.
std::string Mid(std::string_view s, int32_t start, int32_t length = -1);
// 1-based position or 0; start < 1 raises 5.
int32_t InStr(int32_t start, std::string_view s, std::string_view find, CompareMode mode = CompareMode::Binary);
inline int32_t InStr(std::string_view s, std::string_view find, CompareMode mode = CompareMode::Binary)
{
    return InStr(1, s, find, mode);
}
// start = -1 searches from the end.
int32_t InStrRev(std::string_view s, std::string_view find, int32_t start = -1,
                 CompareMode mode = CompareMode::Binary);
// Replace all (count = -1) occurrences from 1-based start; the result begins at start.
std::string Replace(std::string_view s, std::string_view find, std::string_view with, int32_t start = 1,
                    int32_t count = -1, CompareMode mode = CompareMode::Binary);
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
std::string Trim(std::string_view s);   // blanks (U+0020) only
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string Space(int32_t n);
std::string String(int32_t n, char16_t c);
int32_t AscW(std::string_view s);  // first code unit; empty raises 5
std::string ChrW(int32_t code);
// -1, 0, 1; Text compare ignores case for all letters.
int StrComp(std::string_view a, std::string_view b, CompareMode mode = CompareMode::Binary);
// The case-folded text under which Text compare finds two texts equal (for hashing keys).
std::string foldCase(std::string_view s);
SafeArray Split(std::string_view s, std::string_view delimiter = " ", int32_t limit = -1,
                CompareMode mode = CompareMode::Binary);
std::string Join(const SafeArray& items, std::string_view delimiter = " ");
std::string StrReverse(std::string_view s);

// Format of numbers and dates for the pictures the system uses ("0.00", "#,##0.00",
// "yyyy-mm-dd", "hh:nn:ss", "General Number", "Short Date", ...).
std::string Format(const Variant& value, std::string_view picture = {});

}  // namespace platform
