// HiddenColumn: the end of a plain SELECT's column list, read with the dialect's lexer.
#include "platform/ado/dialect/HiddenColumn.h"

#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

bool isWord(std::string_view sql, const Lexeme& l, std::string_view word)
{
    return l.kind == TokenKind::Word && equalsNoCase(sql.substr(l.begin, l.end - l.begin), word);
}

// The function name a word or a quoted name gives ("COUNT"(*) calls COUNT on both
// providers), empty for other tokens.
std::string_view callableName(std::string_view sql, const Lexeme& l)
{
    if (l.kind == TokenKind::Word)
        return sql.substr(l.begin, l.end - l.begin);
    if (l.kind == TokenKind::QuotedName)
        return sql.substr(l.begin + 1, l.end - l.begin - 2);
    return {};
}

// Whether the call whose "(" `ahead` has just read is a window function: OVER follows its
// parentheses, and it gives a value for each row instead of one for them all.
bool windowCall(SqlLexer ahead, std::string_view sql)
{
    Lexeme l;
    for (int depth = 1; depth > 0;) {
        if (!ahead.next(l))
            return false;
        if (l.kind == TokenKind::Group)
            depth += l.closes ? -1 : 1;
    }
    return ahead.next(l) && isWord(sql, l, "OVER");
}

}  // namespace

std::optional<size_t> hiddenColumnPlace(std::string_view sql)
{
    SqlLexer lexer(sql);
    Lexeme l;
    auto is = [&](std::string_view word) { return isWord(sql, l, word); };
    try {
        if (!lexer.next(l) || !is("SELECT") || !lexer.next(l) || is("DISTINCT"))
            return std::nullopt;
        std::optional<size_t> from;
        int depth = 0;
        int nested = 0;  // the depth of the nested SELECT the lexer is in (0: none)
        bool opened = false, aggregateNamed = false;  // what the token before this one was
        bool ended = false;
        do {
            if (ended)
                return std::nullopt;  // a second statement
            if (l.kind == TokenKind::Group) {
                if (!l.closes) {
                    ++depth;
                    // An aggregate of the statement's own rows (one in a nested SELECT
                    // counts that query's rows): one result row stands for all of them.
                    if (aggregateNamed && nested == 0 && !windowCall(lexer, sql))
                        return std::nullopt;
                } else {
                    if (depth == nested)
                        nested = 0;
                    --depth;
                }
                opened = !l.closes;
                aggregateNamed = false;
                continue;
            }
            if (opened && nested == 0 && is("SELECT"))
                nested = depth;
            opened = false;
            aggregateNamed = isAggregateName(callableName(sql, l));
            if (depth > 0)
                continue;
            if (l.kind == TokenKind::Semicolon)
                ended = true;
            else if (is("FROM") && !from)
                from = l.begin;
            else if (is("UNION") || is("EXCEPT") || is("INTERSECT") || is("INTO") || is("GROUP") || is("HAVING"))
                return std::nullopt;
        } while (lexer.next(l));
        return from;
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

}  // namespace platform::ado::dialect
