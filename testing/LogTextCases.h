// LogTextCases: the texts a caller, a request or a file may hand a log, and how a
// line-at-a-time log writes them: control characters visibly, everything else as given.
// Every writer's test runs the same table, so no writer is left that lets a text add a
// line of its own.
#pragma once

#include <string>
#include <vector>

namespace portalix::test {

struct LogTextCase {
    const char* what;
    std::string text;     // what the caller hands in
    std::string written;  // what the entry holds in its place
};

inline const std::vector<LogTextCase>& logTextCases()
{
    static const std::vector<LogTextCase> cases{
        {"CR", "one\rtwo", "one\\rtwo"},
        {"LF", "one\ntwo", "one\\ntwo"},
        {"CR LF", "one\r\ntwo", "one\\r\\ntwo"},
        {"TAB", "one\ttwo", "one\\ttwo"},
        {"ESC", "\x1b[2Jred", "\\x1b[2Jred"},
        {"NUL", std::string("one\0two", 7), "one\\x00two"},
        {"DEL", "one\x7ftwo", "one\\x7ftwo"},
        {"other C0 controls", "\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
        {"C1 controls as UTF-8 (NEL, CSI)", "one\xc2\x85two\xc2\x9b", "one\\u0085two\\u009b"},
        // U+00A0, just past the C1 controls, is text.
        {"UTF-8 text", "Müller ☃ \xc2\xa0📎", "Müller ☃ \xc2\xa0📎"},
        {"no control characters", "Catalog commit successful. [x] : 100% 'a' \"b\"",
         "Catalog commit successful. [x] : 100% 'a' \"b\""},
        {"backslashes", "C:\\temp\\new \\n \\x1b \\", "C:\\temp\\new \\n \\x1b \\"},
        {"a forged entry", "I.NAME\n2026-01-01 00:00:00\tERROR\tForged.Source\tforged line",
         "I.NAME\\n2026-01-01 00:00:00\\tERROR\\tForged.Source\\tforged line"},
    };
    return cases;
}

}  // namespace portalix::test
