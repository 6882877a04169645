// Batch splitting and a small tokenizer for SQL Server text. The splitter tracks the
// same lexical states as the tokenizer (strings, names, comments, which nest in SQL
// Server) so that only a GO line at the top level ends a batch.
#include "tools/portalix-db/SqlScript.h"

#include <cctype>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace portalixdb {

namespace {

// Checks the six ASCII white-space characters directly rather than calling std::isspace, so the
// answer does not depend on the locale or on whether char is signed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A line that holds GO alone, optionally followed by a line comment.
bool isGoLine(std::string_view line)
{
    // Blanks around the word are allowed, and sameWord ignores case, so "  go  " and "Go" both
    // count.
    line = platform::trimBlanks(line, platform::asciiWhiteSpace);
    // A line such as GOTO or GO1 passes this first test but fails the next one, because whatever
    // follows the first two characters must be empty or start a line comment.
    if (line.size() < 2 || !sameWord(line.substr(0, 2), "GO"))
        return false;
    // "GO -- done" ends a batch, but "GO 5" does not: it stays in the batch as text.
    std::string_view rest = platform::trimBlanks(line.substr(2), platform::asciiWhiteSpace);
    return rest.empty() || rest.substr(0, 2) == "--";
}

// Lexical state carried from one line to the next.
struct ScanState {
    int blockDepth = 0;   // nesting of /* */ comments
    char quote = 0;       // ' " or ] while inside a literal or a delimited name

    // addLine checks this before it scans the current line, so only literals and comments left
    // open by earlier lines can keep a GO line from ending the batch.
    bool atTopLevel() const { return blockDepth == 0 && quote == 0; }

    // Takes one line without its line break. A -- comment ends with its line and needs no state;
    // open block comments and quotes carry over to the next line.
    void scanLine(std::string_view line)
    {
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            char next = i + 1 < line.size() ? line[i + 1] : '\0';
            // Inside a literal or name only the closing delimiter matters; comment markers and
            // brackets are plain text. For 'it''s', the doubled quote skips both characters and
            // the literal stays open until the last quote.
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
                // Single and double quotes are both tracked only by their closing character. An N
                // prefix needs no case of its own, because the N is an ordinary character before
                // the quote.
                quote = c;
            } else if (c == '[') {
                // A doubled ]] inside the name is handled by the branch above, which skips the
                // pair and leaves the name open.
                quote = ']';
            }
        }
    }
};

// Removes leading lines that hold only white space, keeping the first real line whole. Trailing
// white space of any kind, including the '\n' that addLine appended, is cut character by
// character.
std::string trimBlankLines(const std::string& text)
{
    size_t begin = 0;
    // Drop whole blank lines at the front; keep the indentation of the first real line.
    while (true) {
        size_t eol = text.find('\n', begin);
        std::string_view line = std::string_view(text).substr(begin, eol == std::string::npos ? std::string::npos : eol - begin);
        // The last line, which has no '\n' after it, always stops this loop even when it is blank;
        // the backward trim below then removes it.
        if (eol == std::string::npos || !platform::trimBlanks(line, platform::asciiWhiteSpace).empty())
            break;
        begin = eol + 1;
    }
    size_t end = text.size();
    // end never moves below begin, so text that is blank after begin gives an empty string.
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// The lengths must match first, so "GO" never equals "GOTO". Each byte goes through unsigned char,
// as std::toupper requires for bytes above 0x7F.
bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// current gathers the lines since the last GO, each ending in '\n'. currentFirst is the script
// line where that gathering began, and lineNumber counts the lines seen so far.
struct BatchSplitter::State {
    ScanState scan;
    std::string current;
    int currentFirst = 1;
    int lineNumber = 0;
};

BatchSplitter::BatchSplitter() : m_state(std::make_unique<State>()) {}
BatchSplitter::~BatchSplitter() = default;

// Hands over the gathered text and always empties the buffer. A buffer of only blanks and
// comments, such as the lines between two GO lines, gives no batch. The scan state is left as it
// is.
std::optional<Batch> BatchSplitter::take()
{
    State& st = *m_state;
    std::optional<Batch> batch;
    if (!isBlankSql(st.current)) {
        // The batch's first line is its first line that is not blank.
        int first = st.currentFirst;
        // Moves the first line past leading blank lines. Example: with currentFirst 4 and text "\n
        // \nSELECT 1\n", the two newlines before SELECT give first = 6, the line of SELECT.
        for (size_t i = 0; i < st.current.size() && isSpace(st.current[i]); ++i)
            if (st.current[i] == '\n')
                ++first;
        batch = Batch{trimBlankLines(st.current), first};
    }
    st.current.clear();
    return batch;
}

std::optional<Batch> BatchSplitter::addLine(std::string_view line)
{
    State& st = *m_state;
    // Takes a line with "\n", with "\r\n" or with no break at all, so text from getline and
    // scripts with CRLF line ends are tested for GO alike.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The count goes up before the GO test, so a GO line also advances it.
    ++st.lineNumber;
    if (st.scan.atTopLevel() && isGoLine(line)) {
        std::optional<Batch> batch = take();
        // The next batch can start no earlier than the line after GO; take() later moves that
        // start past any leading blank lines.
        st.currentFirst = st.lineNumber + 1;
        return batch;
    }
    // Each line is stored with its '\n', which tokenize needs so that a -- comment ends at its own
    // line instead of taking the lines after it.
    st.current.append(line);
    st.current.push_back('\n');
    // The line is scanned after it is stored, so the state is up to date when the next line is
    // tested for GO.
    st.scan.scanLine(line);
    return std::nullopt;
}

std::optional<Batch> BatchSplitter::finish()
{
    // Gives the text after the last GO, or the whole input when it holds no GO. Text with an
    // unclosed literal or comment still becomes a batch here, because isBlankSql does not call it
    // blank.
    return take();
}

// Feeds the script line by line through a BatchSplitter, the same path that the sql command uses
// for standard input.
std::vector<Batch> splitBatches(std::string_view script)
{
    std::vector<Batch> batches;
    BatchSplitter splitter;
    size_t pos = 0;
    // When the script ends in '\n', pos reaches its size and no empty last line is added. An empty
    // script gives no lines, and finish() then returns nothing.
    while (pos < script.size()) {
        size_t eol = script.find('\n', pos);
        size_t end = eol == std::string_view::npos ? script.size() : eol;
        if (auto batch = splitter.addLine(script.substr(pos, end - pos)))
            batches.push_back(std::move(*batch));
        pos = end + 1;
    }
    if (auto batch = splitter.finish())
        batches.push_back(std::move(*batch));
    return batches;
}

bool isBlankSql(std::string_view text)
{
    try {
        // Goes by the tokenizer, so the text is blank exactly when it holds no token.
        return tokenize(text).empty();
    } catch (const platform::Error&) {
        return false;  // an unterminated literal is text the server must see and refuse
    }
}

// Scans the text once. Each branch consumes one whole token, or one run of blanks or a comment,
// and leaves i on the first byte after it. A token's begin and end offsets index sql, and end is
// exclusive.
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
            // The '\n' is left for the white-space branch. A -- comment at the very end of the
            // text just ends with it.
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
            // For [name] and "name", the token text is the bare name: the delimiters are dropped
            // and a doubled closer becomes one character, so [a]]b] gives a]b.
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
            // Any other byte is a one-character Punct token, so ';', '(' and ',' each stand alone
            // and "<=" gives two tokens.
            tokens.push_back({Token::Punct, std::string(1, c), i, i + 1});
            ++i;
        }
    }
    return tokens;
}

}  // namespace portalixdb
