// The command line: switches, their values and where the walk stops.
#include <gtest/gtest.h>

#include "tools/feldrix/CommandLine.h"

using namespace feldrix;

namespace {

// Checks ParseCommandLine against a table of argument lists, each paired with the field values the
// parse must yield, and checks UsageText against one exact string. Each Case row holds the
// arguments first and then the expected values, in the same order the loop compares them.
struct Case {
    std::vector<std::string> args;
    std::string bmecat, protocol, schema;
    int32_t logOption, append, validateOnly;
    uint8_t marker;
};

}  // namespace

TEST(CommandLine, SwitchTable)
{
    // Only the empty row expects validateOnly 2; rows with arguments expect 0, or 1 after /V. The
    // last row expects "/fx" to set nothing, and the row with two /f values expects the later one,
    // c.xml.
    const Case cases[] = {
        {{}, "", "", "", 1, 0, 2, 0},
        {{"/f", "a.xml"}, "a.xml", "", "", 1, 0, 0, 0},
        {{"/F", "a.xml", "/LO", "2", "/L+", "p.log"}, "a.xml", "p.log", "", 2, 1, 0, 0},
        {{"/f", "a.xml", "/l", "p.log", "/q", "/v"}, "a.xml", "p.log", "", 1, 0, 0, 0},  // stops at /q
        {{"/f"}, "", "", "", 1, 0, 0, 0},                                               // value missing
        {{"/l", "p.log"}, "", "p.log", "", 1, 0, 0, 0},
        {{"/f", "a.xml", "/lo", "many"}, "a.xml", "", "", 0, 0, 0, 0},
        {{"/f", "a.xml", "/lo", "-1"}, "a.xml", "", "", -1, 0, 0, 0},
        {{"/f", "a.xml", "/x", "s.xsd", "/V"}, "a.xml", "", "s.xsd", 1, 0, 1, 1},
        {{"/f", "/v"}, "/v", "", "", 1, 0, 0, 0},  // a value that looks like a switch is a value
        {{"/l+", "a.log", "/l", "b.log", "/f", "b.xml", "/f", "c.xml"}, "c.xml", "b.log", "", 1, 1, 0, 0},
        {{"/fx", "a.xml"}, "", "", "", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Tags each failure with that row's arguments, so failing rows can be told apart within
        // the loop.
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto p = ParseCommandLine(c.args);
        EXPECT_EQ(p.bmecatFile, c.bmecat);
        EXPECT_EQ(p.protocolFile, c.protocol);
        EXPECT_EQ(p.schemaFile, c.schema);
        EXPECT_EQ(p.logOption, c.logOption);
        EXPECT_EQ(p.append, c.append);
        EXPECT_EQ(p.validateOnly, c.validateOnly);
        EXPECT_EQ(p.validateMarker, c.marker);
    }
}

TEST(CommandLine, UsageText)
{
    // The comparison is exact, so any change to spacing or brackets fails.
    EXPECT_EQ(UsageText(), "feldrix /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]");
}
