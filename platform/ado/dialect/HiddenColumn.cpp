// HiddenColumn: the end of a plain SELECT's column list, read with the dialect's lexer.
#include "platform/ado/dialect/HiddenColumn.h"

#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

std::optional<size_t> hiddenColumnPlace(std::string_view sql)
{
    SqlLexer lexer(sql);
    Lexeme l;
    auto is = [&](std::string_view word) {
        return l.kind == TokenKind::Word && equalsNoCase(sql.substr(l.begin, l.end - l.begin), word);
    };
    try {
        if (!lexer.next(l) || !is("SELECT") || !lexer.next(l) || is("DISTINCT"))
            return std::nullopt;
        std::optional<size_t> from;
        int depth = 0;
        bool ended = false;
        do {
            if (ended)
                return std::nullopt;  // a second statement
            if (l.kind == TokenKind::Group) {
                depth += l.closes ? -1 : 1;
                continue;
            }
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
