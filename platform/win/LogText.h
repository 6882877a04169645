// LogText: a caller's text as a line-at-a-time log holds it. Every log the system writes
// one line per entry (the site log, the event log, the loader's protocol, the directory
// import's log) passes the parts a caller, a request or a file hands in through here, so
// no input can end an entry early or add a line that reads like one of the system's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::win {

// The text with its control characters written visibly: LF, CR and TAB as "\n", "\r" and
// "\t", the other C0 controls and DEL as "\x" and two lowercase hex digits ("\x1b",
// "\x00"), and the C1 controls U+0080..U+009F given as UTF-8 (U+0085 ends a line for
// some readers) as "\u0085". Everything else is kept byte for byte: a backslash stays
// one backslash, and a text without control characters comes back unchanged.
//
// With a limit the result holds at most `limit` bytes and ends at a whole character or
// escape.
std::string LogText(std::string_view text, size_t limit = std::string::npos);

}  // namespace platform::win
