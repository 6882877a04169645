// SqlUtilities: tokenizer and date text for the paging queries.
#include "components/omrial/SqlUtilities.h"

#include <cctype>
#include <cmath>

#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Text.h"

namespace omrial {

namespace {

// Splits text that lies outside quotes into tokens. "(", ")" and "*" get blanks around them and
// the text is then cut at each blank, so "COUNT(*) AS n" gives COUNT, (, *, ), AS, n. Commas stay
// inside their tokens.
void splitOutside(const std::string& part, std::vector<std::string>& tokens)
{
    std::string spaced;
    for (char c : platform::Trim(part)) {
        if (c == '(' || c == ')' || c == '*') {
            spaced += ' ';
            spaced += c;
            spaced += ' ';
        } else {
            spaced += c;
        }
    }
    size_t i = 0;
    while (i < spaced.size()) {
        size_t j = spaced.find(' ', i);
        if (j == std::string::npos)
            j = spaced.size();
        // Runs of blanks yield empty pieces, which are dropped.
        if (j > i)
            tokens.push_back(spaced.substr(i, j - i));
        i = j + 1;
    }
}

// A token ending in the N of a national literal: "N", "=N", ",N", "(N" and the like, but
// not a name that happens to end in N.
bool nationalPrefix(const std::string& token)
{
    if (token.empty() || token.back() != 'N')
        return false;
    if (token.size() == 1)
        return true;
    // An identifier character before the N, or a byte of 0x80 and above, means the token is a name
    // such as COLUMN rather than a literal prefix.
    unsigned char before = static_cast<unsigned char>(token[token.size() - 2]);
    return !(std::isalnum(before) || before == '_' || before == '@' || before == '#' || before == '$' ||
             before == ']' || before == '"' || before >= 0x80);
}

}  // namespace

std::vector<std::string> TokenizeSql(std::string& text)
{
    for (char& c : text)
        if (c == '\t')
            c = ' ';
    std::vector<std::string> tokens;
    tokens.reserve(31);
    bool join = false;
    size_t index = 0, start = 0;
    for (;;) {
        size_t quote = text.find('\'', start);
        std::string part = text.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
        // The text is cut at every quote: even-numbered pieces lie outside literals and
        // odd-numbered ones are literal bodies.
        if (index % 2 == 0) {
            // An empty outside piece after the first lies between two quotes, as in a doubled
            // quote. 'it''s' yields the pieces it, empty and s, and join makes the second body
            // continue the previous token, giving 'it''s'.
            if (part.empty()) {
                if (index > 0)
                    join = true;
            } else {
                splitOutside(part, tokens);
            }
        } else {
            std::string quoted = "'" + part + "'";
            if (!tokens.empty() && join) {
                tokens.back() += quoted;
                join = false;
            } else if (!tokens.empty() && nationalPrefix(tokens.back())) {
                tokens.back() += quoted;
            } else {
                tokens.push_back(quoted);
            }
        }
        if (quote == std::string::npos)
            break;
        start = quote + 1;
        ++index;
    }
    return tokens;
}

std::string FormatSqlDateTime(platform::Date value)
{
    return PadWithZeros(platform::Year(value), 4) + PadWithZeros(platform::Month(value), 2) +
           PadWithZeros(platform::Day(value), 2) + " " + PadWithZeros(platform::Hour(value), 2) + ":" +
           PadWithZeros(platform::Minute(value), 2) + ":" + PadWithZeros(platform::Second(value), 2);
}

// Pads with leading zeros up to width and leaves longer numbers as they are: (7, 2) gives "07" and
// (123, 2) gives "123".
std::string PadWithZeros(int32_t n, int32_t width)
{
    std::string s = std::to_string(n);
    if (static_cast<int32_t>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace omrial
