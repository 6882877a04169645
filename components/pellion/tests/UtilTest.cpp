// The date checks of the imports.
#include <gtest/gtest.h>

#include <thread>

#include "components/pellion/product/Util.h"

namespace {

TEST(UtilTest, DatesAreCheckedByLocale)
{
    struct Case {
        const char* text;
        int32_t locale;
        bool valid;
    };
    const Case cases[] = {
        {"12/31/2003", 1033, true},  {"2/29/2024", 1033, true},   {"31/12/2003", 1033, false},
        {"2/30/2024", 1033, false},  {"31.12.2003", 1031, true},  {"12/31/2003", 1031, false},
        {"no date", 1033, false},    {"", 1033, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pellion::IsValidDate(c.text, c.locale), c.valid) << c.text << " " << c.locale;
    EXPECT_TRUE(pellion::IsValidUSDate("1/5/2026"));
    EXPECT_FALSE(pellion::IsValidUSDate("13/5/2026"));
}

TEST(UtilTest, EachThreadKeepsItsOwnParser)
{
    auto first = pellion::GetDataFunctions();
    EXPECT_EQ(pellion::GetDataFunctions(), first);
    platform::ObjectPtr other;
    std::thread([&] { other = pellion::GetDataFunctions(); }).join();
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
}

}  // namespace
