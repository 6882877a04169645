/*
 * Checks the Gen_ helpers that build SQL literals and LIKE patterns, turn Null into defaults, look
 * up a value by key and format US dates. It also checks that the MTS votes raise nothing when
 * there is no context.
 */
#include <gtest/gtest.h>

#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace support;

// Empty and Null both give null, and text becomes an N'' literal with its quotes doubled. Booleans
// become 1 and 0, a date is quoted as month/day/year, and an array raises.
TEST(General, SqlLiterals)
{
    struct Case {
        Variant value;
        std::string literal;
    } cases[] = {
        {Variant(), "null"},
        {Variant::null(), "null"},
        {Variant("O'Neil"), "N'O''Neil'"},
        {Variant(""), "N''"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(42), "42"},
        {Variant(2.5), "2.5"},
        {Variant(DateSerial(2004, 3, 7)), "'3/7/2004'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gen_SqlValue(c.value), c.literal) << c.literal;
    EXPECT_THROW(Gen_SqlValue(Variant(SafeArray())), Error);
}

TEST(General, LikePatterns)
{
    // The pattern puts %, _ and [ in brackets, turns * into % and leaves ] alone, while the escape
    // only doubles quotes.
    EXPECT_EQ(Gen_SqlLikePattern("50%_[a]*"), "N'50[%][_][[]a]%'");
    EXPECT_EQ(Gen_SqlLikePattern(""), "N''");
    EXPECT_EQ(Gen_SqlLikeEscape("it's]"), "it''s]");
}

TEST(General, NullHelpersAndLookup)
{
    EXPECT_EQ(Gen_NullToZero(Variant::null()), 0.0);
    EXPECT_EQ(Gen_NullToZero(Variant("2.5")), 2.5);
    EXPECT_THROW(Gen_NullToZero(Variant("x")), Error);
    // Gen_NullToString turns an error value into the text "Error 448", while Gen_NullToEmpty
    // raises on it.
    EXPECT_EQ(Gen_NullToString(Variant(ErrorCode{448})), "Error 448");
    EXPECT_THROW(Gen_NullToEmpty(Variant(ErrorCode{448})), Error);
    EXPECT_EQ(Gen_NullToEmpty(Variant()), "");

    Variant keys(SafeArray::vector({Variant("A"), Variant("B"), Variant("B")}, 1));
    Variant values(SafeArray::vector({Variant(1), Variant(2), Variant(3)}, 1));
    // The first of the two B keys wins, the match is case-sensitive, and empty arrays give Null.
    EXPECT_EQ(Gen_LookupValue("B", keys, values).asLong(), 2);
    EXPECT_TRUE(Gen_LookupValue("b", keys, values).isNull());
    EXPECT_TRUE(Gen_LookupValue("A", Variant(SafeArray()), Variant(SafeArray())).isNull());
}

TEST(General, USDatesAndVotesOutsideAContext)
{
    EXPECT_EQ(Gen_FormatUSDate(Variant(DateSerial(1999, 12, 31))), "12/31/1999");
    EXPECT_EQ(Gen_FormatUSDate(Variant(DateSerial(2005, 2, 1))), "2/1/2005");
    EXPECT_EQ(Gen_FormatUSDate(Variant("no date")), "");
    MTS_SetComplete();
    MTS_SetAbort();
}
