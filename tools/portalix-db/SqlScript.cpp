// Batch splitting and a small tokenizer for SQL Server text. The splitter tracks the
// same lexical states as the tokenizer (strings, names, comments, which nest in SQL
// Server) so that only a GO line at the top level ends a batch.
#include "tools/portalix-db/SqlScript.h"

#include <cctype>

#include "platform/automation/Error.h"

namespace portalixdb {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A line that holds GO alone, optionally followed by a line comment.
bool isGoLine(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || !sameWord(line.substr(0, 2), "GO"))
        return false;
    std::string_view rest = trim(line.substr(2));
    return rest.empty() || rest.substr(0, 2) == "--";
}

// Lexical state carried from one line to the next.
struct ScanState {
    int blockDepth = 0;   // nesting of /* */ comments
    char quote = 0;       // ' " or ] while inside a literal or a delimited name

    bool atTopLevel() const { return blockDepth == 0 && quote == 0; }

    void scanLine(std::string_view line)
    {
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (quote) {
                if (c == quote) {
                    if (next == quote)
                        ++i;  // doubled delimiter stands for itself
                    else
                        quote = 0;
                }
            } else if (blockDepth > 0) {
                if (c == '/' && next == '*') {
                    ++blockDepth;
                    ++i;
                } else if (c == '*' && next == '/') {
                    --blockDepth;
                    ++i;
                }
            } else if (c == '-' && next == '-') {
                return;  // the rest of the line is a comment
            } else if (c == '/' && next == '*') {
                blockDepth = 1;
                ++i;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '[') {
                quote = ']';
            }
        }
    }
};

std::string trimBlankLines(const std::string& text)
{
    size_t begin = 0;
    // Drop whole blank lines at the front; keep the indentation of the first real line.
    while (true) {
        size_t eol = text.find('\n', begin);
        std::string_view line = std::string_view(text).substr(begin, eol == std::string::npos ? std::string::npos : eol - begin);
        if (eol == std::string::npos || !trim(line).empty())
            break;
        begin = eol + 1;
    }
    size_t end = text.size();
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<Batch> splitBatches(std::string_view script)
{
    std::vector<Batch> batches;
    ScanState state;
    std::string current;
    int currentFirst = 1;
    int lineNumber = 0;

    auto finish = [&] {
        if (!isBlankSql(current)) {
            // The batch's first line is its first line that is not blank.
            int first = currentFirst;
            for (size_t i = 0; i < current.size() && isSpace(current[i]); ++i)
                if (current[i] == '\n')
                    ++first;
            batches.push_back({trimBlankLines(current), first});
        }
        current.clear();
    };

    size_t pos = 0;
    while (pos <= script.size()) {
        size_t eol = script.find('\n', pos);
        bool last = eol == std::string_view::npos;
        std::string_view line = script.substr(pos, last ? std::string_view::npos : eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lineNumber;
        if (state.atTopLevel() && isGoLine(line)) {
            finish();
            currentFirst = lineNumber + 1;
        } else {
            current.append(line);
            if (!last)
                current.push_back('\n');
            state.scanLine(line);
        }
        if (last)
            break;
        pos = eol + 1;
    }
    finish();
    return batches;
}

bool isBlankSql(std::string_view text)
{
    try {
        return tokenize(text).empty();
    } catch (const platform::Error&) {
        return false;  // an unterminated literal is text the server must see and refuse
    }
}

std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    size_t i = 0;
    auto fail = [](const std::string& what) {
        throw platform::Error(platform::err::E_FAIL, "portalix-db", what);
    };
    while (i < sql.size()) {
        char c = sql[i];
        char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (isSpace(c)) {
            ++i;
        } else if (c == '-' && next == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (c == '/' && next == '*') {
            int depth = 0;
            do {
                if (i + 1 >= sql.size())
                    fail("unterminated comment");
                if (sql[i] == '/' && sql[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == '*' && sql[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0);
        } else if (c == '\'' || ((c == 'N' || c == 'n') && next == '\'')) {
            size_t begin = i;
            i += c == '\'' ? 1 : 2;
            while (true) {
                if (i >= sql.size())
                    fail("unterminated string literal");
                if (sql[i] == '\'') {
                    if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.push_back({Token::String, std::string(sql.substr(begin, i - begin)), begin, i});
        } else if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            size_t begin = i++;
            std::string name;
            while (true) {
                if (i >= sql.size())
                    fail(c == '[' ? "unterminated bracketed name" : "unterminated quoted name");
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) {
                        name.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.push_back(sql[i++]);
            }
            tokens.push_back({Token::Name, name, begin, i});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(next)))) {
            size_t begin = i;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            tokens.push_back({Token::Number, std::string(sql.substr(begin, i - begin)), begin, i});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            size_t begin = i;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '@' ||
                                      sql[i] == '#' || sql[i] == '$' || static_cast<unsigned char>(sql[i]) >= 0x80))
                ++i;
            tokens.push_back({Token::Word, std::string(sql.substr(begin, i - begin)), begin, i});
        } else {
            tokens.push_back({Token::Punct, std::string(1, c), i, i + 1});
            ++i;
        }
    }
    return tokens;
}

}  // namespace portalixdb
