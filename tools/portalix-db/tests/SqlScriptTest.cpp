// Batch splitting at GO lines and the tokenizer behind it.
#include <gtest/gtest.h>

#include "platform/automation/Error.h"
#include "tools/portalix-db/SqlScript.h"

using namespace portalixdb;

namespace {

// Keeps only the batch texts, so the cases compare without line numbers.
std::vector<std::string> texts(std::string_view script)
{
    std::vector<std::string> out;
    for (const Batch& b : splitBatches(script))
        out.push_back(b.text);
    return out;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(SqlScript, SplitsAtLinesHoldingOnlyGo)
{
    struct Case {
        const char* script;
        Texts batches;
    } cases[] = {
        {"SELECT 1\nGO\nSELECT 2\nGO\n", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\ngo\nSELECT 2", {"SELECT 1", "SELECT 2"}},               // any case, last batch without GO
        {"SELECT 1\n  GO  \r\nSELECT 2\r\n", {"SELECT 1", "SELECT 2"}},     // blanks and CRLF
        {"SELECT 1\nGO -- end of the first\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\nGOTO\nGO", {"SELECT 1\nGOTO"}},                        // GOTO is no GO line
        {"SELECT 1 GO\nSELECT 2", {"SELECT 1 GO\nSELECT 2"}},              // GO not alone on its line
        {"SELECT 'a\nGO\nb'\nGO\nSELECT 2", {"SELECT 'a\nGO\nb'", "SELECT 2"}},  // inside a literal
        {"SELECT N'it''s\nGO\n'\nGO", {"SELECT N'it''s\nGO\n'"}},          // doubled quote keeps the literal open
        {"/* a\nGO\n/* nested\nGO\n*/ still\nGO\n*/ SELECT 1\nGO\nSELECT 2", {"/* a\nGO\n/* nested\nGO\n*/ still\nGO\n*/ SELECT 1", "SELECT 2"}},
        {"SELECT [a\nGO\n] FROM T\nGO", {"SELECT [a\nGO\n] FROM T"}},      // inside a bracketed name
        {"-- it's a comment\nSELECT 1\nGO", {"-- it's a comment\nSELECT 1"}},  // quote inside a line comment
        {"GO\n\nGO\n-- only a comment\nGO\n   \n", {}},                    // blank and comment-only batches
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(c.script), c.batches) << c.script;
}

TEST(SqlScript, BatchesKnowTheirFirstLine)
{
    std::vector<Batch> batches = splitBatches("\n-- header\n\nCREATE TABLE A (X INT)\nGO\n\n\nSELECT 1\nGO\n");
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].firstLine, 2);
    EXPECT_EQ(batches[0].text, "-- header\n\nCREATE TABLE A (X INT)");
    EXPECT_EQ(batches[1].firstLine, 8);
}

// Bracketed and double-quoted names come back without their quotes and with doubled quotes
// collapsed, as kind Name. An N'...' literal keeps its prefix, quotes and doubled quotes verbatim,
// as kind String. Comments yield no tokens, and >= comes out as two tokens.
TEST(SqlScript, TokenizesLiteralsNamesAndComments)
{
    std::vector<Token> t = tokenize("SELECT [Order Id], \"x\"\"y\" FROM dbo.T -- c\nWHERE A=N'it''s' /* c */ AND B>=1.5");
    std::vector<std::string> got;
    for (const Token& token : t)
        got.push_back(token.text);
    EXPECT_EQ(got, (std::vector<std::string>{"SELECT", "Order Id", ",", "x\"y", "FROM", "dbo", ".", "T", "WHERE", "A",
                                             "=", "N'it''s'", "AND", "B", ">", "=", "1.5"}));
    EXPECT_EQ(t[1].kind, Token::Name);
    EXPECT_EQ(t[11].kind, Token::String);
    // An unclosed string or block comment makes tokenize throw. isBlankSql instead returns false
    // for the open string.
    EXPECT_THROW(tokenize("SELECT 'open"), platform::Error);
    EXPECT_THROW(tokenize("SELECT /* open"), platform::Error);
    EXPECT_TRUE(isBlankSql("  -- only\n /* comments */ "));
    EXPECT_FALSE(isBlankSql("SELECT 'open"));
}
