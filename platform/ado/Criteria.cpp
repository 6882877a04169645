// Reading and evaluating filter criteria.
#include "platform/ado/Criteria.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Raise.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Text.h"

namespace platform::ado {

namespace {

// Recursive-descent reader over the criteria text: expression reads OR, term reads AND, factor
// reads one parenthesized group or one clause, so AND binds tighter than OR and "A OR B AND C"
// means A OR (B AND C). m_pos only moves forward, and every error leaves through fail or raise.
class Parser {
public:
    Parser(std::string_view text, const RowSet& rows) : m_text(text), m_rows(rows) {}

    // Builds a left-leaning chain, so "A OR B OR C" becomes Or(Or(A,B),C). `clauses` is bumped
    // once per clause read, including those inside parentheses.
    Criteria::Node expression(size_t& clauses)
    {
        Criteria::Node left = term(clauses);
        while (keyword("OR")) {
            Criteria::Node node;
            node.kind = Criteria::Node::Or;
            node.children.push_back(std::move(left));
            node.children.push_back(term(clauses));
            left = std::move(node);
        }
        return left;
    }

    // Called after expression so that leftover text such as "A = 1 B" raises instead of being
    // silently ignored.
    void end()
    {
        blanks();
        if (m_pos != m_text.size())
            fail("unexpected text");
    }

private:
    Criteria::Node term(size_t& clauses)
    {
        Criteria::Node left = factor(clauses);
        while (keyword("AND")) {
            Criteria::Node node;
            node.kind = Criteria::Node::And;
            node.children.push_back(std::move(left));
            node.children.push_back(factor(clauses));
            left = std::move(node);
        }
        return left;
    }

    // The field must exist in `rows` at parse time; its column index is stored so evaluate can
    // index row.values without looking the name up again.
    Criteria::Node factor(size_t& clauses)
    {
        blanks();
        if (peek() == '(') {
            ++m_pos;
            Criteria::Node inner = expression(clauses);
            blanks();
            if (peek() != ')')
                fail("missing ')'");
            ++m_pos;
            return inner;
        }
        Criteria::Node clause;
        std::string name = fieldName();
        clause.column = m_rows.find(name);
        if (clause.column < 0)
            raise(hr::InvalidArgument, "ADODB.Recordset", "Unknown field '" + name + "' in the criteria.");
        clause.op = op();
        clause.value = value();
        ++clauses;
        return clause;
    }

    std::string fieldName()
    {
        blanks();
        // A bracketed name runs to the first ']', so it may hold blanks or operator characters but
        // never ']' itself; "[]" yields an empty name that then fails the field lookup.
        if (peek() == '[') {
            size_t close = m_text.find(']', m_pos);
            if (close == std::string_view::npos)
                fail("missing ']'");
            std::string name(m_text.substr(m_pos + 1, close - m_pos - 1));
            m_pos = close + 1;
            return name;
        }
        size_t start = m_pos;
        // Bytes of 0x80 and above are accepted so UTF-8 names work without brackets.
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) ||
                                         m_text[m_pos] == '_' || static_cast<unsigned char>(m_text[m_pos]) >= 0x80))
            ++m_pos;
        if (start == m_pos)
            fail("a field name expected");
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::string op()
    {
        blanks();
        // The two-character operators are tried first so "<=" is not read as "<" followed by a
        // stray "=".
        for (const char* o : {"<=", ">=", "<>", "=", "<", ">"}) {
            size_t n = std::char_traits<char>::length(o);
            if (m_text.substr(m_pos, n) == o) {
                m_pos += n;
                return o;
            }
        }
        // LIKE is read only after the symbols fail and, through keyword, only as a whole word.
        if (keyword("LIKE"))
            return "LIKE";
        fail("an operator expected");
    }

    Variant value()
    {
        blanks();
        char c = peek();
        // Inside ' or " quotes a doubled quote stands for one, so 'O''Brien' reads O'Brien; #...#
        // has no escape, and its text is turned into a date by CDate.
        if (c == '\'' || c == '"' || c == '#') {
            std::string text;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    fail("unterminated value");
                if (m_text[m_pos] == c) {
                    if (c != '#' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c) {
                        text.push_back(c);
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                text.push_back(m_text[m_pos++]);
            }
            if (c == '#')
                return Variant(CDate(Variant(text)));
            return Variant(text);
        }
        if (keyword("NULL"))
            return Variant::null();
        size_t start = m_pos;
        // Collects a loose run of digits and +-.eE; parseNumber decides whether it is a number, so
        // an empty run or "1-2" ends in "a value expected".
        while (m_pos < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) ||
                                         std::strchr("+-.eE", m_text[m_pos])))
            ++m_pos;
        auto number = parseNumber(m_text.substr(start, m_pos - start));
        if (!number)
            fail("a value expected");
        return Variant(*number);
    }

    bool keyword(const char* word)
    {
        blanks();
        size_t n = std::char_traits<char>::length(word);
        // m_pos never passes the end, so the size subtraction cannot wrap; the comparison ignores
        // letter case.
        if (m_text.size() - m_pos < n || strncasecmp(m_text.data() + m_pos, word, n) != 0)
            return false;
        // A word that continues with a letter, digit or '_' is not the keyword, so "ORDER" is not
        // taken as OR.
        if (m_pos + n < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos + n])) ||
                                          m_text[m_pos + n] == '_'))
            return false;
        m_pos += n;
        return true;
    }

    void blanks()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    [[noreturn]] void fail(const char* what) const
    {
        raise(hr::InvalidArgument, "ADODB.Recordset",
              "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another: "
              "cannot read the criteria '" +
                  std::string(m_text) + "' (" + what + ").");
    }

    std::string_view m_text;
    const RowSet& m_rows;
    size_t m_pos = 0;
};

// Case-insensitive wildcard match: * and % stand for any run of characters.
bool like(std::string_view text, std::string_view pattern)
{
    // Greedy match with backtracking: `star` holds the last wildcard seen and `mark` the text
    // position it has absorbed up to; on a mismatch the wildcard takes one more character. For
    // "ABC" against "*C", the mismatches at A and B push mark to 2, then C matches and the pattern
    // is used up.
    std::string t = UCase(text), p = UCase(pattern);
    size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Trailing wildcards match an empty rest, so "AB" matches "AB*".
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '%'))
        ++pi;
    return pi == p.size();
}

bool evaluate(const Criteria::Node& n, const Row& row)
{
    switch (n.kind) {
    case Criteria::Node::And: return evaluate(n.children[0], row) && evaluate(n.children[1], row);
    case Criteria::Node::Or: return evaluate(n.children[0], row) || evaluate(n.children[1], row);
    case Criteria::Node::Clause: break;
    }
    const Variant& v = row.values[static_cast<size_t>(n.column)];
    // A NULL criterion answers only = and <>, and Empty counts as null; any other operator with
    // NULL matches nothing.
    if (n.value.isNull()) {
        bool isNull = v.isNull() || v.isEmpty();
        return n.op == "=" ? isNull : n.op == "<>" ? !isNull : false;
    }
    // Against a non-NULL criterion a null or empty field never matches, not even with <>.
    if (v.isNull() || v.isEmpty())
        return false;
    if (n.op == "LIKE")
        return like(CStr(v), CStr(n.value));
    std::optional<int> c;
    try {
        Variant left = v;
        // A text field compared with a number is first converted by CDbl; a text that cannot
        // convert throws platform::Error, which is caught so that row simply does not match
        // instead of stopping the whole filter.
        if (n.value.isNumber() && v.isString())
            left = Variant(CDbl(v));
        c = Compare(left, n.value, CompareMode::Text);
    } catch (const platform::Error&) {
        return false;
    }
    // An empty result from Compare counts as no match.
    if (!c)
        return false;
    if (n.op == "=")
        return *c == 0;
    if (n.op == "<>")
        return *c != 0;
    if (n.op == "<")
        return *c < 0;
    if (n.op == ">")
        return *c > 0;
    if (n.op == "<=")
        return *c <= 0;
    // Only ">=" is left here, since op returns one of seven operators and LIKE was handled above.
    return *c >= 0;
}

}  // namespace

// m_clauses is passed by reference, so the parser counts straight into the result.
std::shared_ptr<Criteria> Criteria::parse(std::string_view text, const RowSet& rows)
{
    auto c = std::make_shared<Criteria>();
    Parser p(text, rows);
    c->m_root = p.expression(c->m_clauses);
    p.end();
    return c;
}

bool Criteria::matches(const Row& row) const { return evaluate(m_root, row); }

}  // namespace platform::ado
