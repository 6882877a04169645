#include "platform/win/LogText.h"

#include <gtest/gtest.h>

using platform::win::LogText;

namespace {

// A limit keeps whole characters and whole escapes: what is cut is left out, never split.
TEST(LogText, ALimitEndsAtAWholeCharacterOrEscape)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string written;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab\ncd", 3, "ab"},
        {"ab\ncd", 4, "ab\\n"},
        {"a\x1b", 4, "a"},
        {"a\x1b", 5, "a\\x1b"},
        {"a\xc2\x85", 6, "a"},
        {"a\xc2\x85", 7, "a\\u0085"},
        {"a€", 3, "a"},
        {"a€", 4, "a€"},
        {"a📎", 4, "a"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogText(c.text, c.limit), c.written) << c.text << " " << c.limit;
}

// Bytes of no character are kept as they came; only a whole C1 control is written visibly.
TEST(LogText, BytesOfNoCharacterAreKept)
{
    EXPECT_EQ(LogText("\x85 \xc2 \xc2\x85\x85 \xe2\x80"), "\x85 \xc2 \\u0085\x85 \xe2\x80");
}

}  // namespace
