// Token helpers: keyword tests and the constructors the rewriter uses for new tokens.
#include "platform/ado/dialect/Token.h"

#include "platform/automation/AsciiText.h"

namespace platform::ado::dialect {

bool Token::isWord(std::string_view upper) const
{
    if (kind != TokenKind::Word || text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

bool isAggregateName(std::string_view name)
{
    static constexpr std::string_view aggregates[] = {
        "COUNT", "COUNT_BIG", "SUM", "MIN", "MAX", "AVG", "STDEV", "STDEVP", "VAR", "VARP",
        "TOTAL", "GROUP_CONCAT", "STRING_AGG"};
    for (std::string_view a : aggregates)
        if (equalsNoCase(name, a))
            return true;
    return false;
}

std::string literalText(std::string_view body)
{
    std::string text;
    text.reserve(body.size());
    for (size_t k = 0; k < body.size(); ++k) {
        text += body[k];
        if (body[k] == '\'' && k + 1 < body.size() && body[k + 1] == '\'')
            ++k;  // the second quote of a doubled one
    }
    return text;
}

Token makeWord(std::string text, std::string lead)
{
    Token t;
    t.kind = TokenKind::Word;
    t.text = std::move(text);
    t.lead = std::move(lead);
    return t;
}

Token makeOp(std::string text, std::string lead)
{
    Token t;
    t.kind = TokenKind::Operator;
    t.text = std::move(text);
    t.lead = std::move(lead);
    return t;
}

Token makeGroup(Tokens children, std::string lead)
{
    Token t;
    t.kind = TokenKind::Group;
    t.text.push_back('(');
    t.lead = std::move(lead);
    t.children = std::move(children);
    return t;
}

}  // namespace platform::ado::dialect
