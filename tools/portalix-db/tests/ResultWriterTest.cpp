// The text of each kind of value in the tool's output.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/automation/DateTime.h"
#include "tools/portalix-db/ResultWriter.h"

using namespace portalixdb;
using platform::Variant;

// Each case pairs a Variant with the exact text formatField must give. Doubles keep only as many
// digits as they need (0.1 + 0.2 keeps all 17). A Currency of 125000 prints as 12.5000 and -5 as
// -0.0005. Tab, newline, carriage return and backslash in strings are escaped, so one field stays
// on one line.
TEST(ResultWriter, FormatsEachKindOfValue)
{
    struct Case {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant::null(), "NULL"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(int16_t(-7)), "-7"},
        {Variant(int32_t(2147483647)), "2147483647"},
        {Variant(uint8_t(255)), "255"},
        {Variant(1.085), "1.085"},
        {Variant(0.1 + 0.2), "0.30000000000000004"},
        {Variant(1e21), "1e+21"},
        {Variant(2.5f), "2.5"},
        {Variant(platform::Currency{125000}), "12.5000"},
        {Variant(platform::Currency{-5}), "-0.0005"},
        {Variant(platform::makeDate({2024, 3, 9, 0, 0, 0})), "2024-03-09 00:00:00"},
        {Variant(platform::makeDate({1999, 12, 31, 23, 59, 58})), "1999-12-31 23:59:58"},
        {Variant("Bürobedarf"), "Bürobedarf"},
        {Variant(""), ""},
        {Variant("a\tb\nc\\d\re"), "a\\tb\\nc\\\\d\\re"},
    };
    // The streamed expected text labels which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(formatField(c.value), c.text) << c.text;
}

// columns and row write tab-separated lines, and row formats its values the same way (a null
// prints as NULL). rowsAffected prints a line for zero or more rows and nothing for -1.
TEST(ResultWriter, WritesHeaderRowsAndCounts)
{
    std::ostringstream out;
    ResultWriter w(out);
    w.columns({"CODE", "NAME"});
    w.row({Variant("EUR"), Variant::null()});
    w.rowsAffected(3);
    w.rowsAffected(0);
    w.rowsAffected(-1);  // a statement that changes no rows prints nothing
    EXPECT_EQ(out.str(), "CODE\tNAME\nEUR\tNULL\n(3 rows affected)\n(0 rows affected)\n");
}
