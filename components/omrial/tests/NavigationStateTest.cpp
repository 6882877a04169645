// Navigation state text: the worked examples round-trip; hostile texts are refused with
// the invalid-argument error and nothing else.
#include <gtest/gtest.h>

#include <random>

#include "components/omrial/NavigationState.h"
#include "platform/automation/Error.h"

using omrial::NavigationState;

TEST(NavigationState, WorkedExamplesRoundTrip)
{
    // The three-character " 11" is the length of "78+65+77+69", the joined codes of "NAME". encode
    // must give back the exact text, so each state has only one spelling.
    const std::string first = "0xz1x1x 1178+65+77+690x1x0x0x";
    NavigationState s = NavigationState::decode(first, false);
    EXPECT_EQ(s.action, omrial::NavFirst);
    EXPECT_EQ(s.total, -1);
    EXPECT_EQ(s.firstRecord, 1);
    EXPECT_EQ(s.sortFields, "NAME");
    EXPECT_FALSE(s.sortReversed);
    EXPECT_EQ(s.pageNumber, 1);
    EXPECT_EQ(s.windowFirst, 0);
    EXPECT_EQ(s.windowLast, 0);
    EXPECT_EQ(s.encode(), first);

    // The edge values include a missing one, written " z1" between "Bolt" and "117"; the number is
    // held as text.
    const std::string next =
        "1x57x11x 4778+65+77+69+44+32+80+82+73+67+69+32+68+69+83+670x2x 1466+111+108+116 z1  849+49+551x1x5x";
    NavigationState n = NavigationState::decode(next, false);
    EXPECT_EQ(n.action, omrial::NavNext);
    EXPECT_EQ(n.total, 57);
    EXPECT_EQ(n.firstRecord, 11);
    EXPECT_EQ(n.sortFields, "NAME, PRICE DESC");
    ASSERT_EQ(n.edgeValues.size(), 3u);
    EXPECT_EQ(n.edgeValues[0], std::optional<std::string>("Bolt"));
    EXPECT_FALSE(n.edgeValues[1].has_value());
    EXPECT_EQ(n.edgeValues[2], std::optional<std::string>("117"));
    EXPECT_EQ(n.windowLast, 5);
    EXPECT_EQ(n.encode(), next);
}

TEST(NavigationState, TextsAndIntegers)
{
    struct Case {
        std::optional<std::string> value;
        std::string text;
    } cases[] = {
        {"abc", "  897+98+99"},
        {"", "  0"},
        {std::nullopt, " z1"},
        {"\xE9\xBF\xBF", "  6-24577"},         // U+9FFF: a negative code unit
        {"\xF0\x9F\x98\x80", " 12-10179+-8704"},  // a surrogate pair
    };
    for (auto& c : cases) {
        EXPECT_EQ(NavigationState::encodeText(c.value), c.text);
        NavigationState s;
        s.action = omrial::NavNext;
        s.edgeValues = {c.value};
        // Placed in a Next state, the value must also survive a whole encode and decode.
        EXPECT_EQ(NavigationState::decode(s.encode(), false).edgeValues[0], c.value);
    }
    // Integers end with "x", and a negative one is marked by "z" instead of a minus sign.
    EXPECT_EQ(NavigationState::encodeInteger(-1), "z1x");
    EXPECT_EQ(NavigationState::encodeInteger(25), "25x");
}

TEST(NavigationState, TargetPageOnlyInQueryMode)
{
    // A text with one extra "3x" field after the standard ones.
    const std::string text = "0xz1x1x 1178+65+77+690x1x0x0x3x";
    EXPECT_EQ(NavigationState::decode(text, true).targetPage, 3);
    EXPECT_EQ(NavigationState::decode(text, false).targetPage, 0);
    // A blank target field gives page 0 rather than an error.
    EXPECT_EQ(NavigationState::decode("0xz1x1x  00x1x0x0x x", true).targetPage, 0);
}

TEST(NavigationState, HostileTextsAreRefused)
{
    // Each text must fail with InvalidProcedureCall and no other error. They are decoded in query
    // mode, so the target page field is checked too.
    const char* cases[] = {
        "",
        "0",
        "9x0x1x  00x1x0x0x",                  // no such action
        "0x99999999999x1x  00x1x0x0x",        // out of range
        "0xz5x1x  00x1x0x0x",                 // total below -1
        "0xz1x1x999",                         // body longer than the text
        "0xz1x1x  2ab0x1x0x0x",               // not a number
        "0xz1x1x  599999",                    // code unit out of range
        "1xz1x1x  00x99999x",                 // too many edge values
        "1xz1x1x  00x0x",                     // missing edge value
        "0xz1x1x  00x1x0x",                   // missing window
        "0xz1x1x 1' OR 1=1 --0x1x0x0x",
        "0xz1x1x  00xz1x0x0x",                // negative page
        "1xz1x1x  00xz1x2147483647x0x0x",     // page arithmetic would overflow
        "0xz1x1x  00x1x0x0x2147483647x",      // target page out of range
    };
    for (const char* c : cases) {
        try {
            NavigationState::decode(c, true);
            ADD_FAILURE() << c;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), platform::err::InvalidProcedureCall) << c;
        }
    }
}

TEST(NavigationState, RandomTextsNeverCrash)
{
    // The fixed seed lets a failing text be reproduced.
    std::mt19937 rng(7);
    // The format's own characters plus two letters, so most edits keep a text that looks almost
    // valid.
    const std::string alphabet = "0123456789xz+- ab";
    std::string base = "1x57x11x 4778+65+77+69+44+32+80+82+73+67+69+32+68+69+83+670x2x 1466+111+108+116 z1  849+49+551x1x5x";
    for (int i = 0; i < 20000; ++i) {
        std::string t = base;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k)
            t[rng() % t.size()] = alphabet[rng() % alphabet.size()];
        // One text in five is also cut short, which can leave it empty.
        if (rng() % 5 == 0)
            t.resize(rng() % t.size());
        try {
            NavigationState::decode(t, true);
        } catch (const platform::Error& e) {
            // Any other platform error stops the loop and prints the text, and an exception of
            // another type escapes and fails the test.
            ASSERT_EQ(e.number(), platform::err::InvalidProcedureCall) << t;
        }
    }
}
