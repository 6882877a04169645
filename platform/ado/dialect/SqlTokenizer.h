// SqlTokenizer: splits SQL Server statement text into tokens, nesting parentheses.
//
// Handles N'...' strings, [bracketed] and "double-quoted" names, -- and nested /* */
// comments, numbers glued to keywords ("5AND"), and turns ODBC date escapes ({d '...'},
// {ts '...'}) into plain date literals. Malformed text raises the dialect error.
// Each token keeps its place in the text, so a caller can cut the text at a word that
// stands outside literals, names and comments.
#pragma once

#include <string_view>

#include "platform/ado/dialect/Token.h"

namespace platform::ado::dialect {

class SqlTokenizer {
public:
    static Tokens tokenize(std::string_view text);
    // At most the first `count` tokens, read no further than they need; a parenthesis
    // ends them early.
    static Tokens leading(std::string_view text, size_t count);
};

}  // namespace platform::ado::dialect
