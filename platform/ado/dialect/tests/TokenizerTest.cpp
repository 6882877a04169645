// The tokenizer's places: each token names the bytes it came from, so callers can cut
// statement text outside literals, names and comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/automation/Error.h"

namespace {

using namespace platform::ado::dialect;

std::vector<std::string> slices(std::string_view text, const Tokens& tokens)
{
    std::vector<std::string> out;
    for (const auto& t : tokens)
        out.emplace_back(text.substr(t.begin, t.end - t.begin));
    return out;
}

TEST(Tokenizer, TokensKnowTheirPlaceInTheText)
{
    struct Case {
        std::string text;
        std::vector<std::string> topLevel;
    };
    const std::vector<Case> cases = {
        {"SELECT [x'] FROM T", {"SELECT", "[x']", "FROM", "T"}},
        {"a=N'x UNION y'--c\nUNION", {"a", "=", "N'x UNION y'", "UNION"}},
        {"1UNION /* UNION */ (SELECT 2)", {"1", "UNION", "(SELECT 2)"}},
        {"d = {d '2004-03-07'};", {"d", "=", "{d '2004-03-07'}", ";"}},
        {"\"a b\".c", {"\"a b\"", ".", "c"}},
    };
    for (const auto& c : cases) {
        Tokens tokens = SqlTokenizer::tokenize(c.text);
        EXPECT_EQ(slices(c.text, tokens), c.topLevel) << c.text;
    }
    std::string nested = "(a, (b))";
    Tokens tokens = SqlTokenizer::tokenize(nested);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(slices(nested, tokens.front().children), (std::vector<std::string>{"a", ",", "(b)"}));
}

// The flat reader gives the same tokens, parentheses as tokens of their own.
TEST(Tokenizer, TheFlatReaderGivesTheSameTokensOneByOne)
{
    std::string text = "SELECT [a]]b], N'x''y' FROM T WHERE (C = 1.5e3) -- c\n AND D = {d '2004-03-07'};";
    std::vector<std::string> got;
    SqlLexer lexer(text);
    Lexeme l;
    while (lexer.next(l))
        got.emplace_back(text.substr(l.begin, l.end - l.begin));
    EXPECT_EQ(got, (std::vector<std::string>{"SELECT", "[a]]b]", ",", "N'x''y'", "FROM", "T", "WHERE", "(", "C", "=",
                                             "1.5e3", ")", "AND", "D", "=", "{d '2004-03-07'}", ";"}));
    SqlLexer broken("SELECT 'open");
    EXPECT_THROW(while (broken.next(l)) {}, platform::Error);
}

}  // namespace
