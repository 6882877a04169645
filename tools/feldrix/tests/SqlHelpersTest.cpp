// Element buffers, quoting and the icon rows.
#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/SqlHelpers.h"
#include "testing/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

TEST(SqlHelpers, AppendElementTextKeepsTheCapacity)
{
    SetLanguage(Language::English);
    // The process id in the name keeps concurrent test processes from sharing one log.
    auto log = std::filesystem::temp_directory_path() / ("feldrix-append-" + std::to_string(::getpid()) + ".log");
    g_uploadLog.Open(log.string(), 0, 2);
    std::string buffer = "ab";
    EXPECT_TRUE(AppendElementText(&buffer, "cde", 5, "TAG"));
    EXPECT_EQ(buffer, "abcde");
    buffer = "ab";
    try {
        // "ab" plus "cde" is 5 characters, over the capacity of 4. That throws code 1, and the
        // buffer keeps "ab".
        AppendElementText(&buffer, "cde", 4, "TAG");
        FAIL();
    } catch (const ElementTextError& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(buffer, "ab");
    // Capacity counts characters, not bytes.
    ElementBuffer umlauts(3);
    // The three umlauts are six bytes in UTF-8 but three characters, so they fill a capacity of 3
    // exactly.
    EXPECT_TRUE(AppendElementText(umlauts, "äöü", "TAG"));
    try {
        // A null buffer throws code 2 and writes "Out of Memory!" to the protocol.
        AppendElementText(nullptr, "x", 4, "TAG");
        FAIL();
    } catch (const ElementTextError& e) {
        EXPECT_EQ(e.code, 2);
    }
    g_uploadLog.Close();
    std::string text = TestDatabases::read(log);
    EXPECT_NE(text.find("The string 'cde' in the tag <TAG> is greater than the allowed size. The allowed size for "
                        "this tag is 4."),
              std::string::npos);
    EXPECT_NE(text.find("Out of Memory!"), std::string::npos);
    std::filesystem::remove(log);
}

// Per these cases, characters in the BMP take one unit and others two, and a cut never splits a
// character. For "a" plus a paperclip with a limit of 2, 1 + 2 = 3 exceeds 2, so only "a" is kept.
TEST(SqlHelpers, CutToWidthEndsBetweenCharactersAsTheColumnCounts)
{
    const struct {
        std::string text;
        size_t units;
        std::string cut;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9"},            // two bytes each, one unit
        {"\u20ac\u20ac\u20ac", 2, "\u20ac\u20ac"},            // three bytes each, one unit
        {"a\U0001F4CE\U0001F4CE", 4, "a\U0001F4CE"},     // outside the BMP: two units, never split
        {"a\U0001F4CE", 2, "a"},
        {"", 3, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutToWidth(c.text, c.units), c.cut) << c.text << " " << c.units;
        // Across all cases the result's TextLength never exceeds the limit.
        EXPECT_LE(TextLength(CutToWidth(c.text, c.units)), c.units);
    }
}

TEST(SqlHelpers, EscapeSqlQuotes)
{
    EXPECT_EQ(EscapeSqlQuotes(""), "");
    EXPECT_EQ(EscapeSqlQuotes("O'Neil"), "O''Neil");
    EXPECT_EQ(EscapeSqlQuotes("''"), "''''");
    // The whole text becomes one quoted literal, and its quote is doubled.
    EXPECT_EQ(SqlText("a'; DROP TABLE ICON; --"), "'a''; DROP TABLE ICON; --'");
}

TEST(SqlHelpers, IconRows)
{
    TestDatabases dbs;
    ASSERT_TRUE(dbs.ok);
    ASSERT_TRUE(dbs.seeded);
    auto c = platform::ado::Connection::create();
    c->Open(dbs.connectionString("catalog"));
    // An empty result gives -1 from QueryScalarId and "" from QueryText.
    EXPECT_EQ(QueryScalarId("SELECT ICONID FROM ICON WHERE 0=1", c), -1);
    EXPECT_EQ(QueryText("SELECT ICONFILENAME FROM ICON WHERE 0=1", c), "");
    int32_t before = QueryScalarId("SELECT COUNT(*) FROM ICON", c);
    // The first call inserts the missing name; the second finds it, so the count rises by exactly
    // one. The quote in the name exercises escaping.
    int32_t id = GetIconId("it's.gif", c);
    EXPECT_GT(id, 0);
    EXPECT_EQ(GetIconId("it's.gif", c), id);
    EXPECT_EQ(QueryScalarId("SELECT COUNT(*) FROM ICON", c), before + 1);
    EXPECT_EQ(QueryText("SELECT ICONFILENAME FROM ICON WHERE ICONID=" + std::to_string(id), c), "it's.gif");
    EXPECT_EQ(QueryScalarId("SELECT 0", c), 0);
    // With -1 the default id is looked up and cached. Adding another icon leaves the returned id
    // unchanged. The reset at the end keeps this database's id from reaching later tests.
    g_nDefaultIconId = -1;
    EXPECT_GT(GetDefaultIconId(c), 0);
    int32_t first = g_nDefaultIconId;
    GetIconId("other.gif", c);
    EXPECT_EQ(GetDefaultIconId(c), first);
    g_nDefaultIconId = -1;
    c->Close();
}
