// SqlTokenizer: a hand-written lexer for SQL Server statement text.
#include "platform/ado/dialect/SqlTokenizer.h"

#include "platform/ado/dialect/DateText.h"
#include "platform/ado/dialect/DialectError.h"

namespace platform::ado::dialect {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// Identifiers may hold any non-ASCII letter; the bytes of UTF-8 sequences are taken whole.
bool isWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool isWordPart(char c) { return isWordStart(c) || isDigit(c) || c == '@' || c == '$'; }

std::string preview(std::string_view text, size_t pos)
{
    std::string s(text.substr(pos, 20));
    return s;
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    Tokens run()
    {
        std::vector<Tokens> stack(1);
        std::vector<Token> openers;
        std::string lead;
        while (true) {
            lead += skipSpaceAndComments();
            if (m_pos >= m_text.size())
                break;
            char c = m_text[m_pos];
            if (c == '(') {
                size_t begin = m_pos++;
                // The rewriter recurses per level; SQL Server itself stops far below this.
                if (openers.size() >= 256)
                    raiseDialectError("The statement nests parentheses too deeply.");
                Token g;
                g.kind = TokenKind::Group;
                g.text = "(";
                g.begin = begin;
                g.lead = std::move(lead);
                lead.clear();
                openers.push_back(std::move(g));
                stack.emplace_back();
                continue;
            }
            if (c == ')') {
                ++m_pos;
                if (openers.empty())
                    raiseDialectError("Incorrect syntax near ')'.");
                Token g = std::move(openers.back());
                openers.pop_back();
                g.children = std::move(stack.back());
                g.closeLead = std::move(lead);
                g.end = m_pos;
                lead.clear();
                stack.pop_back();
                stack.back().push_back(std::move(g));
                continue;
            }
            size_t begin = m_pos;
            Token t = next();
            t.begin = begin;
            t.end = m_pos;
            t.lead = std::move(lead);
            lead.clear();
            stack.back().push_back(std::move(t));
        }
        if (!openers.empty())
            raiseDialectError("Incorrect syntax: a '(' is not closed.");
        return std::move(stack.front());
    }

    Tokens first(size_t count)
    {
        Tokens out;
        while (out.size() < count) {
            skipSpaceAndComments();
            if (m_pos >= m_text.size() || m_text[m_pos] == '(' || m_text[m_pos] == ')')
                break;
            size_t begin = m_pos;
            Token t = next();
            t.begin = begin;
            t.end = m_pos;
            out.push_back(std::move(t));
        }
        return out;
    }

private:
    std::string skipSpaceAndComments()
    {
        std::string ws;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (isSpace(c)) {
                ws += c;
                ++m_pos;
            } else if (c == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '-') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
                ws += ' ';
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                // SQL Server nests block comments.
                int depth = 0;
                do {
                    if (m_pos + 1 < m_text.size() && m_text[m_pos] == '/' && m_text[m_pos + 1] == '*') {
                        ++depth;
                        m_pos += 2;
                    } else if (m_pos + 1 < m_text.size() && m_text[m_pos] == '*' && m_text[m_pos + 1] == '/') {
                        --depth;
                        m_pos += 2;
                    } else if (m_pos < m_text.size()) {
                        ++m_pos;
                    } else {
                        raiseDialectError("Missing end comment mark '*/'.");
                    }
                } while (depth > 0);
                ws += ' ';
            } else {
                break;
            }
        }
        return ws;
    }

    Token next()
    {
        char c = m_text[m_pos];
        Token t;
        if (c == '\'')
            return stringLiteral(false);
        if ((c == 'N' || c == 'n') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
            ++m_pos;
            return stringLiteral(true);
        }
        if (c == '[')
            return quotedName(']');
        if (c == '"')
            return quotedName('"');
        if (isDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && isDigit(m_text[m_pos + 1])))
            return number();
        if (c == '@') {
            size_t start = m_pos++;
            while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
                ++m_pos;
            t.kind = TokenKind::Variable;
            t.text = std::string(m_text.substr(start, m_pos - start));
            return t;
        }
        if (isWordStart(c)) {
            size_t start = m_pos++;
            while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
                ++m_pos;
            t.kind = TokenKind::Word;
            t.text = std::string(m_text.substr(start, m_pos - start));
            return t;
        }
        if (c == '{')
            return odbcEscape();
        ++m_pos;
        switch (c) {
        case ',': t.kind = TokenKind::Comma; t.text = ","; return t;
        case '.': t.kind = TokenKind::Dot; t.text = "."; return t;
        case ';': t.kind = TokenKind::Semicolon; t.text = ";"; return t;
        case '?': t.kind = TokenKind::Param; t.text = "?"; return t;
        default: break;
        }
        t.kind = TokenKind::Operator;
        char n = m_pos < m_text.size() ? m_text[m_pos] : '\0';
        if ((c == '<' && (n == '>' || n == '=')) || (c == '>' && n == '=') ||
            (c == '!' && (n == '=' || n == '<' || n == '>'))) {
            ++m_pos;
            t.text = std::string{c, n};
            return t;
        }
        switch (c) {
        case '=': case '<': case '>': case '+': case '-': case '*': case '/': case '%':
        case '&': case '|': case '^': case '~':
            t.text = std::string(1, c);
            return t;
        default:
            break;
        }
        raiseDialectError("Incorrect syntax near '" + preview(m_text, m_pos - 1) + "'.");
    }

    Token stringLiteral(bool national)
    {
        size_t start = ++m_pos;  // after the opening quote
        while (true) {
            if (m_pos >= m_text.size())
                raiseDialectError("Unclosed quotation mark after the character string '" +
                                  preview(m_text, start) + "'.");
            if (m_text[m_pos] == '\'') {
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
                    m_pos += 2;
                    continue;
                }
                break;
            }
            ++m_pos;
        }
        Token t;
        t.kind = TokenKind::String;
        t.national = national;
        t.text = std::string(m_text.substr(start, m_pos - start));
        ++m_pos;
        return t;
    }

    Token quotedName(char close)
    {
        size_t open = m_pos++;
        std::string name;
        while (true) {
            if (m_pos >= m_text.size())
                raiseDialectError("Unclosed quoted name after '" + preview(m_text, open) + "'.");
            char c = m_text[m_pos++];
            if (c == close) {
                if (m_pos < m_text.size() && m_text[m_pos] == close) {
                    name += close;
                    ++m_pos;
                    continue;
                }
                break;
            }
            name += c;
        }
        if (name.empty())
            raiseDialectError("An object or column name is missing or empty.");
        Token t;
        t.kind = TokenKind::QuotedName;
        t.text = std::move(name);
        return t;
    }

    Token number()
    {
        size_t start = m_pos;
        if (m_text[m_pos] == '0' && m_pos + 1 < m_text.size() &&
            (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X'))
            raiseUntranslatable("a binary literal (0x...)");
        while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                ++m_pos;
        }
        // An exponent only when digits follow: "5END" is 5 and END, as SQL Server reads it.
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            size_t p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-'))
                ++p;
            if (p < m_text.size() && isDigit(m_text[p])) {
                m_pos = p;
                while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                    ++m_pos;
            }
        }
        Token t;
        t.kind = TokenKind::Number;
        t.text = std::string(m_text.substr(start, m_pos - start));
        return t;
    }

    // {d 'yyyy-mm-dd'} and {ts 'yyyy-mm-dd hh:mm:ss[.fff]'} become date literals in the
    // stored form; other ODBC escapes are refused.
    Token odbcEscape()
    {
        size_t open = m_pos++;
        skipSpaceAndComments();
        size_t start = m_pos;
        while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
            ++m_pos;
        std::string kind(m_text.substr(start, m_pos - start));
        for (auto& ch : kind)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (kind != "d" && kind != "ts")
            raiseUntranslatable("the ODBC escape {" + kind + " ...}");
        skipSpaceAndComments();
        if (m_pos >= m_text.size() || m_text[m_pos] != '\'')
            raiseDialectError("Incorrect syntax near '" + preview(m_text, open) + "'.");
        Token value = stringLiteral(false);
        skipSpaceAndComments();
        if (m_pos >= m_text.size() || m_text[m_pos] != '}')
            raiseDialectError("Incorrect syntax near '" + preview(m_text, open) + "'.");
        ++m_pos;
        bool ok = false;
        auto parsed = parseDateText(value.text);
        if (parsed && value.text.find('\'') == std::string::npos) {
            // The escapes take ISO text only: yyyy-mm-dd, and a time after it for ts.
            const std::string& v = value.text;
            bool iso = v.size() >= 10 && v[4] == '-' && v[7] == '-';
            ok = iso && (kind == "d" ? v.size() == 10 : v.size() >= 19);
        }
        if (!ok)
            raiseDialectError("The ODBC escape {" + kind + " '" + value.text +
                              "'} does not hold a valid date.");
        value.text = formatStorageDate(*parsed);
        return value;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

Tokens SqlTokenizer::tokenize(std::string_view text)
{
    return Lexer(text).run();
}

Tokens SqlTokenizer::leading(std::string_view text, size_t count)
{
    return Lexer(text).first(count);
}

}  // namespace platform::ado::dialect
