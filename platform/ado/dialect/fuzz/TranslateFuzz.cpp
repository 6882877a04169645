// Fuzz target over the translator, for SQLite and for PostgreSQL alike. Two kinds of
// input, chosen by the first byte:
// raw statement text, and streams of SQL Server tokens built from the bytes (so the
// rewriter, not only the lexer, sees deep and odd shapes). Either way translation either
// succeeds or raises the dialect error; and every string literal put into a token stream
// outside LIKE patterns comes out of a successful translation byte for byte. The tokens
// of raw text lie in order inside it, each where its own text stands.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/automation/Error.h"

using namespace platform::ado::dialect;

namespace {

const char* const vocabulary[] = {
    "SELECT", "DISTINCT", "TOP", "10", "*", "FROM", "T", "P", "dbo", ".", ",", "(", ")", "WHERE", "AND",
    "OR", "NOT", "=", "<>", "!=", "!<", "<", ">=", "+", "-", "UNION", "ALL", "ORDER", "BY", "ASC", "DESC",
    "GROUP", "HAVING", "IN", "LIKE", "ESCAPE", "IS", "NULL", "INSERT", "INTO", "VALUES", "UPDATE", "SET",
    "DELETE", "WITH", "TABLOCKX", "HOLDLOCK", "index", "as", "OUTPUT", "CREATE", "TABLE", "INDEX", "ON",
    "NVARCHAR", "INT", "IDENTITY", "PRIMARY", "KEY", "DEFAULT", "BIT", "DATETIME", "GETDATE", "COUNT",
    "[A]", "\"B\"", "?", "5AND", "{d '2004-03-07'}", "{ts '2004-03-07 09:05:01'}", "sp_columns",
    "sp_tableoption", "BEGIN", "TRANSACTION", "COMMIT", "ROLLBACK", "COMPUTE", "EXISTS", "CASE", "WHEN",
    "THEN", "END", "INTO", "0=1", "--", "/*", "*/", "\t", ";", "@x", "#t", "PERCENT", "TIES",
};
constexpr size_t vocabularySize = sizeof vocabulary / sizeof vocabulary[0];

// Tokens within [from, to), in order; a word, number or name starts where its text does.
void checkPlaces(std::string_view text, const Tokens& tokens, size_t from, size_t to)
{
    for (const auto& t : tokens) {
        if (t.begin < from || t.end > to || t.begin >= t.end)
            std::abort();
        std::string_view slice = text.substr(t.begin, t.end - t.begin);
        bool placed = true;
        switch (t.kind) {
        case TokenKind::Word:
        case TokenKind::Number:
        case TokenKind::Variable:
        case TokenKind::Operator:
            placed = slice == t.text;
            break;
        case TokenKind::QuotedName:
            placed = slice.front() == '[' || slice.front() == '"';
            break;
        case TokenKind::String:
            placed = slice.back() == '\'' || slice.back() == '}';
            break;
        case TokenKind::Group:
            placed = slice.front() == '(' && slice.back() == ')';
            checkPlaces(text, t.children, t.begin + 1, t.end - 1);
            break;
        default:
            placed = slice.size() == 1;
            break;
        }
        if (!placed)
            std::abort();
        from = t.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string text;
    std::vector<std::string> literals;
    if (data[0] & 1) {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
        try {
            checkPlaces(text, SqlTokenizer::tokenize(text), 0, text.size());
        } catch (const platform::Error& e) {
            if (e.number() != DB_E_ERRORSINCOMMAND)
                std::abort();
        }
    } else {
        for (size_t i = 1; i < size; ++i) {
            uint8_t b = data[i];
            if (b >= 0xF0) {
                // A literal whose body is the next bytes (quotes doubled as the components do).
                size_t n = std::min<size_t>(b - 0xF0 + 1, size - i - 1);
                std::string body;
                for (size_t k = 0; k < n; ++k) {
                    char c = static_cast<char>(data[i + 1 + k]);
                    body += c;
                    if (c == '\'')
                        body += '\'';
                }
                i += n;
                literals.push_back(body);
                text += (b & 1) ? " N'" : " '";
                text += body + "'";
            } else {
                text += ' ';
                text += vocabulary[b % vocabularySize];
            }
        }
    }
    // LIKE patterns are rewritten on purpose (PostgreSQL's default escape character is
    // doubled), so a statement with LIKE in it proves nothing about its literals.
    bool literalsCheckable = text.find("sp_") == std::string::npos && text.find("--") == std::string::npos &&
                             text.find("/*") == std::string::npos && text.find("LIKE") == std::string::npos;
    for (Target target : {Target::SQLite, Target::PostgreSQL}) {
        try {
            auto t = translateStatement(text, target);
            if (t->action == Action::Execute && literalsCheckable)
                for (const auto& body : literals)
                    if (t->sql.find("'" + body + "'") == std::string::npos)
                        std::abort();  // a literal did not survive
        } catch (const platform::Error& e) {
            if (e.number() != DB_E_ERRORSINCOMMAND)
                std::abort();
        }
    }
    return 0;
}
