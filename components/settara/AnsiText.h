// AnsiText: texts as the bytes of the ANSI code page (Windows-1252) in which enciphered
// values have always been stored, and back. A character that the code page cannot hold
// is refused rather than replaced, so no value is ever stored altered.
#pragma once

#include <string>
#include <string_view>

namespace settara {

// UTF-8 to Windows-1252 bytes; raises 0x80040000 for a character outside the code page
// or for invalid UTF-8 (the text itself never appears in the error).
std::string toAnsi(std::string_view utf8);
// Windows-1252 bytes to UTF-8. The five bytes the code page leaves unassigned read as
// the control characters of the same number, as Windows reads them.
std::string fromAnsi(std::string_view bytes);

// Byte length of the first `units` UTF-16 code units of a UTF-8 text (the whole text
// when it is shorter), so character counts agree with how automation strings count.
size_t utf16Prefix(std::string_view utf8, size_t units);
// Length of a UTF-8 text in UTF-16 code units.
size_t utf16Length(std::string_view utf8);

}  // namespace settara
