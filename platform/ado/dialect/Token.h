// Token: one lexical unit of a SQL Server statement, with the blanks that preceded it.
//
// Strings keep their body exactly as written between the quotes (doubled quotes included),
// so a literal leaves the translator byte for byte; quoted names keep the name itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ado::dialect {

enum class TokenKind {
    Word,        // keyword or plain identifier
    QuotedName,  // [name] or "name"; text is the name without quotes
    String,      // '...' or N'...'; text is the body between the quotes
    Number,
    Param,       // ?
    Variable,    // @name
    Operator,    // = <> != !< !> < > <= >= + - * / % & | ^ ~
    Comma,
    Dot,
    Semicolon,
    Group,       // ( ... ): children hold the tokens inside
};

struct Token {
    TokenKind kind = TokenKind::Word;
    std::string text;
    std::string lead;        // white space before the token in the source ("" when glued)
    bool national = false;   // N'...'
    std::vector<Token> children;  // Group only
    std::string closeLead;        // Group only: white space before ")"
    // Where the tokenizer found the token: [begin, end) of the source text (a Group from
    // "(" through ")"). Tokens made by the rewriter have none (0, 0).
    size_t begin = 0, end = 0;
    // A String or Number that is a place of a statement's shape: the index of its value.
    // It renders as a parameter, never as its text (-1: a literal of its own).
    int32_t place = -1;

    bool isWord(std::string_view upper) const;  // a Word equal to upper, any case
    bool isOp(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
};

using Tokens = std::vector<Token>;

// Whether `name` (any case) is an aggregate function of SQL Server or of a provider
// (GROUP_CONCAT, TOTAL, STRING_AGG): a call of one turns a query's rows into one.
bool isAggregateName(std::string_view name);

// A string literal's characters: its body (Token::text of a String) with each doubled quote
// undone.
std::string literalText(std::string_view body);

Token makeWord(std::string text, std::string lead = " ");
Token makeOp(std::string text, std::string lead = " ");
Token makeGroup(Tokens children, std::string lead = " ");

}  // namespace platform::ado::dialect
