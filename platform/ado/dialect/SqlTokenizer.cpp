// SqlTokenizer: a hand-written lexer for SQL Server statement text.
#include "platform/ado/dialect/SqlTokenizer.h"

#include <array>
#include <cstdint>

#include "platform/ado/dialect/DateText.h"
#include "platform/ado/dialect/DialectError.h"

namespace platform::ado::dialect {

namespace {

// Every statement a program runs passes here character by character: classes from a table.
enum CharClass : uint8_t { Space = 1, WordStart = 2, WordPart = 4, Digit = 8 };
constexpr auto charClasses = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
            k |= Space;
        // Identifiers may hold any non-ASCII letter; the bytes of UTF-8 sequences are taken whole.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c >= 0x80)
            k |= WordStart | WordPart;
        if (c >= '0' && c <= '9')
            k |= Digit | WordPart;
        if (c == '@' || c == '$')
            k |= WordPart;
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}();

inline bool is(char c, CharClass k) { return (charClasses[static_cast<unsigned char>(c)] & k) != 0; }
inline bool isDigit(char c) { return is(c, Digit); }
inline bool isSpace(char c) { return is(c, Space); }
inline bool isWordStart(char c) { return is(c, WordStart); }
inline bool isWordPart(char c) { return is(c, WordPart); }

std::string preview(std::string_view text, size_t pos)
{
    std::string s(text.substr(pos, 20));
    return s;
}

class Lexer {
public:
    explicit Lexer(std::string_view text, size_t from = 0) : m_text(text), m_pos(from) {}

    size_t position() const { return m_pos; }

    // The next lexeme, or false at the end of the text; `lead`, when given, gets the
    // blanks before it (a comment as one blank).
    bool next(Lexeme& l, std::string* lead)
    {
        skipSpaceAndComments(lead);
        if (m_pos >= m_text.size())
            return false;
        l = Lexeme{};
        l.begin = m_pos;
        char c = m_text[m_pos];
        if (c == '(' || c == ')') {
            ++m_pos;
            l.kind = TokenKind::Group;
            l.closes = c == ')';
        } else {
            lex(l);
        }
        l.end = m_pos;
        return true;
    }

    // The token of a lexeme other than a parenthesis, its text taken from the source.
    Token token(const Lexeme& l) const
    {
        Token t;
        t.kind = l.kind;
        t.national = l.national;
        t.begin = l.begin;
        t.end = l.end;
        std::string_view bytes = m_text.substr(l.begin, l.end - l.begin);
        if (l.kind == TokenKind::String) {
            t.text = l.escape ? m_escapeDate : std::string(bytes.substr(l.national ? 2 : 1, bytes.size() - (l.national ? 3 : 2)));
        } else if (l.kind == TokenKind::QuotedName) {
            char close = bytes.front() == '[' ? ']' : '"';
            for (size_t i = 1; i + 1 < bytes.size(); ++i) {
                t.text += bytes[i];
                if (bytes[i] == close)
                    ++i;  // a doubled closing character stands for one
            }
        } else {
            t.text = std::string(bytes);
        }
        return t;
    }

    Tokens run()
    {
        std::vector<Tokens> stack(1);
        std::vector<Token> openers;
        std::string lead;
        Lexeme l;
        while (next(l, &lead)) {
            if (l.kind == TokenKind::Group && !l.closes) {
                // The rewriter recurses per level; SQL Server itself stops far below this.
                if (openers.size() >= 256)
                    raiseDialectError("The statement nests parentheses too deeply.");
                Token g;
                g.kind = TokenKind::Group;
                g.text = "(";
                g.begin = l.begin;
                g.lead = std::move(lead);
                lead.clear();
                openers.push_back(std::move(g));
                stack.emplace_back();
                continue;
            }
            if (l.kind == TokenKind::Group) {
                if (openers.empty())
                    raiseDialectError("Incorrect syntax near ')'.");
                Token g = std::move(openers.back());
                openers.pop_back();
                g.children = std::move(stack.back());
                g.closeLead = std::move(lead);
                g.end = l.end;
                lead.clear();
                stack.pop_back();
                stack.back().push_back(std::move(g));
                continue;
            }
            Token t = token(l);
            t.lead = std::move(lead);
            lead.clear();
            stack.back().push_back(std::move(t));
        }
        if (!openers.empty())
            raiseDialectError("Incorrect syntax: a '(' is not closed.");
        return std::move(stack.front());
    }

    // The first count tokens of the outer level, up to the first parenthesis.
    Tokens first(size_t count)
    {
        Tokens out;
        Lexeme l;
        while (out.size() < count && next(l, nullptr) && l.kind != TokenKind::Group)
            out.push_back(token(l));
        return out;
    }

private:
    void skipSpaceAndComments(std::string* ws)
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (isSpace(c)) {
                if (ws)
                    *ws += c;
                ++m_pos;
            } else if (c == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '-') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
                if (ws)
                    *ws += ' ';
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
                if (ws)
                    *ws += ' ';
            } else {
                break;
            }
        }
    }

    void lex(Lexeme& t)
    {
        char c = m_text[m_pos];
        if (c == '\'') {
            stringLiteral();
            t.kind = TokenKind::String;
            return;
        }
        if ((c == 'N' || c == 'n') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
            ++m_pos;
            stringLiteral();
            t.kind = TokenKind::String;
            t.national = true;
            return;
        }
        if (c == '[' || c == '"') {
            quotedName(c == '[' ? ']' : '"');
            t.kind = TokenKind::QuotedName;
            return;
        }
        if (isDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && isDigit(m_text[m_pos + 1]))) {
            number();
            t.kind = TokenKind::Number;
            return;
        }
        if (c == '@') {
            ++m_pos;
            while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
                ++m_pos;
            t.kind = TokenKind::Variable;
            return;
        }
        if (isWordStart(c)) {
            ++m_pos;
            while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
                ++m_pos;
            t.kind = TokenKind::Word;
            return;
        }
        if (c == '{') {
            odbcEscape();
            t.kind = TokenKind::String;
            t.escape = true;
            return;
        }
        ++m_pos;
        switch (c) {
        case ',': t.kind = TokenKind::Comma; return;
        case '.': t.kind = TokenKind::Dot; return;
        case ';': t.kind = TokenKind::Semicolon; return;
        case '?': t.kind = TokenKind::Param; return;
        default: break;
        }
        t.kind = TokenKind::Operator;
        char n = m_pos < m_text.size() ? m_text[m_pos] : '\0';
        if ((c == '<' && (n == '>' || n == '=')) || (c == '>' && n == '=') ||
            (c == '!' && (n == '=' || n == '<' || n == '>'))) {
            ++m_pos;
            return;
        }
        switch (c) {
        case '=': case '<': case '>': case '+': case '-': case '*': case '/': case '%':
        case '&': case '|': case '^': case '~':
            return;
        default:
            break;
        }
        raiseDialectError("Incorrect syntax near '" + preview(m_text, m_pos - 1) + "'.");
    }

    // Moves past a '...' literal whose opening quote is at the current place.
    void stringLiteral()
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
        ++m_pos;
    }

    void quotedName(char close)
    {
        size_t open = m_pos++;
        bool empty = true;
        while (true) {
            if (m_pos >= m_text.size())
                raiseDialectError("Unclosed quoted name after '" + preview(m_text, open) + "'.");
            char c = m_text[m_pos++];
            if (c == close) {
                if (m_pos < m_text.size() && m_text[m_pos] == close) {
                    ++m_pos;
                    empty = false;
                    continue;
                }
                break;
            }
            empty = false;
        }
        if (empty)
            raiseDialectError("An object or column name is missing or empty.");
    }

    void number()
    {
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
    }

    // {d 'yyyy-mm-dd'} and {ts 'yyyy-mm-dd hh:mm:ss[.fff]'} become date literals in the
    // stored form (kept in m_escapeDate); other ODBC escapes are refused.
    void odbcEscape()
    {
        size_t open = m_pos++;
        skipSpaceAndComments(nullptr);
        size_t start = m_pos;
        while (m_pos < m_text.size() && isWordPart(m_text[m_pos]))
            ++m_pos;
        std::string kind(m_text.substr(start, m_pos - start));
        for (auto& ch : kind)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (kind != "d" && kind != "ts")
            raiseUntranslatable("the ODBC escape {" + kind + " ...}");
        skipSpaceAndComments(nullptr);
        if (m_pos >= m_text.size() || m_text[m_pos] != '\'')
            raiseDialectError("Incorrect syntax near '" + preview(m_text, open) + "'.");
        size_t literal = m_pos;
        stringLiteral();
        std::string v(m_text.substr(literal + 1, m_pos - literal - 2));
        skipSpaceAndComments(nullptr);
        if (m_pos >= m_text.size() || m_text[m_pos] != '}')
            raiseDialectError("Incorrect syntax near '" + preview(m_text, open) + "'.");
        ++m_pos;
        bool ok = false;
        auto parsed = parseDateText(v);
        if (parsed && v.find('\'') == std::string::npos) {
            // The escapes take ISO text only: yyyy-mm-dd, and a time after it for ts.
            bool iso = v.size() >= 10 && v[4] == '-' && v[7] == '-';
            ok = iso && (kind == "d" ? v.size() == 10 : v.size() >= 19);
        }
        if (!ok)
            raiseDialectError("The ODBC escape {" + kind + " '" + v + "'} does not hold a valid date.");
        m_escapeDate = formatStorageDate(*parsed);
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_escapeDate;  // the date of the last ODBC escape, in the stored form
};

}  // namespace

Tokens SqlTokenizer::tokenize(std::string_view text)
{
    return Lexer(text).run();
}

bool SqlLexer::next(Lexeme& l)
{
    Lexer lexer(m_text, m_pos);
    bool found = lexer.next(l, nullptr);
    m_pos = lexer.position();
    return found;
}

Tokens SqlTokenizer::leading(std::string_view text, size_t count)
{
    return Lexer(text).first(count);
}

}  // namespace platform::ado::dialect
