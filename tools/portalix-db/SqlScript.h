// SqlScript: the text of a SQL Server script cut into batches at lines that hold only
// GO, as the server's own command-line tools cut it. A GO inside a string literal, a
// bracketed or quoted name or a block comment does not end a batch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portalixdb {

struct Batch {
    std::string text;  // the batch without its GO line, blank lines trimmed at both ends
    int firstLine = 1; // 1-based line of the script where the batch's text begins; 0: none
};

// Cuts a script into batches line by line, so that a reader can run each batch as soon
// as its GO line arrives.
class BatchSplitter {
public:
    BatchSplitter();
    ~BatchSplitter();
    // Takes one line (its line break optional); answers the batch that a GO line ends.
    std::optional<Batch> addLine(std::string_view line);
    // The text after the last GO, at the end of the input.
    std::optional<Batch> finish();

private:
    struct State;
    std::optional<Batch> take();
    std::unique_ptr<State> m_state;
};

// The batches of a script, in order. Batches holding nothing but blanks and comments
// are left out; text after the last GO is a batch of its own.
std::vector<Batch> splitBatches(std::string_view script);

// True when the text holds nothing but white space and comments.
bool isBlankSql(std::string_view text);

// One token of SQL text: a word (keyword or plain name), a bracketed or double-quoted
// name (kind Name, text without the delimiters), a number, a string literal (text as
// written, N prefix and quotes included) or one punctuation character.
struct Token {
    enum Kind { Word, Name, Number, String, Punct } kind = Punct;
    std::string text;
    size_t begin = 0;  // offsets into the scanned text
    size_t end = 0;
};

// Tokens of SQL text with comments and white space dropped. Raises platform::Error for
// an unterminated literal, name or comment.
std::vector<Token> tokenize(std::string_view sql);

// Case-insensitive comparison of ASCII words, as SQL keywords compare.
bool sameWord(std::string_view a, std::string_view b);

}  // namespace portalixdb
