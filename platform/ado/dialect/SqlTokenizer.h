// SqlTokenizer: splits SQL Server statement text into tokens, nesting parentheses.
//
// Handles N'...' strings, [bracketed] and "double-quoted" names, -- and nested /* */
// comments, numbers glued to keywords ("5AND"), and turns ODBC date escapes ({d '...'},
// {ts '...'}) into plain date literals. Malformed text raises the dialect error.
// Each token keeps its place in the text, so a caller can cut the text at a word that
// stands outside literals, names and comments. SqlLexer gives the same tokens flat, one at
// a time, as places in the text, without building the tree or copying any text: what reads
// every statement a program runs (its shape) uses it.
#pragma once

#include <string_view>

#include "platform/ado/dialect/Token.h"

namespace platform::ado::dialect {

// One token as SqlLexer finds it: its kind and its bytes [begin, end) in the text.
// Parentheses are tokens of their own (kind Group, `closes` for ")"); comments and blanks
// are skipped.
struct Lexeme {
    TokenKind kind = TokenKind::Word;
    bool closes = false;    // Group: ")"
    bool national = false;  // N'...'
    bool escape = false;    // an ODBC date escape {d '...'}: a String whose value is not its bytes
    size_t begin = 0, end = 0;
};

// The same tokens one at a time, nothing stored: for a reader that needs each once.
// Malformed text raises as tokenize() does; parentheses are not checked for balance.
class SqlLexer {
public:
    explicit SqlLexer(std::string_view text) : m_text(text) {}
    bool next(Lexeme& l);

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

class SqlTokenizer {
public:
    static Tokens tokenize(std::string_view text);
    // At most the first `count` tokens, read no further than they need; a parenthesis
    // ends them early.
    static Tokens leading(std::string_view text, size_t count);
};

}  // namespace platform::ado::dialect
