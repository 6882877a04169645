// PostgresLocks: key and application locks as PostgreSQL advisory locks.
#include "platform/ado/dialect/PostgresLocks.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/automation/AsciiText.h"

namespace platform::ado::dialect {

namespace {

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }

bool sameName(const Token& t, const std::string& name) { return isName(t) && asciiLower(t.text) == asciiLower(name); }

// The "?" placeholders before s[end], inside parentheses too: the number of the next one.
uint32_t parametersBefore(const Tokens& s, size_t end)
{
    uint32_t n = 0;
    for (size_t k = 0; k < end && k < s.size(); ++k) {
        if (s[k].kind == TokenKind::Param)
            ++n;
        else if (s[k].kind == TokenKind::Group)
            n += parametersBefore(s[k].children, s[k].children.size());
    }
    return n;
}

bool holdsAggregate(const Tokens& seq)
{
    for (size_t k = 0; k < seq.size(); ++k) {
        if (seq[k].kind == TokenKind::Group) {
            if (holdsAggregate(seq[k].children))
                return true;
            continue;
        }
        if (k + 1 < seq.size() && seq[k + 1].kind == TokenKind::Group && isName(seq[k]) && isAggregateName(seq[k].text))
            return true;
    }
    return false;
}

// A window function (a word OVER before its parenthesis) anywhere in the statement: FOR
// UPDATE cannot lock the rows of a query that has one.
bool holdsWindow(const Tokens& seq)
{
    for (size_t k = 0; k < seq.size(); ++k) {
        if (seq[k].kind == TokenKind::Group) {
            if (holdsWindow(seq[k].children))
                return true;
        } else if (seq[k].isWord("OVER") && k + 1 < seq.size() && seq[k + 1].kind == TokenKind::Group) {
            return true;
        }
    }
    return false;
}

// One condition of the WHERE: a column of the table equal to a value whose source is
// known (added to `key`: a literal, a shape's place or a "?"), or anything else (false).
// `parameters`: the "?" placeholders of the statement before `s`.
bool keyEquality(const Tokens& s, size_t from, size_t to, const std::string& table, const std::string& alias,
                 uint32_t parameters, std::vector<KeyLock::Column>& key)
{
    auto column = [&](size_t at, size_t end) -> std::optional<std::string> {
        // C, T.C or dbo.T.C, where T names the table or its alias.
        size_t n = end - at;
        if (n == 1 && isName(s[at]))
            return asciiLower(s[at].text);
        bool qualified = n == 3 && isName(s[at]) && s[at + 1].kind == TokenKind::Dot && isName(s[at + 2]) &&
                         (sameName(s[at], table) || (!alias.empty() && sameName(s[at], alias)));
        bool owned = n == 5 && s[at].isWord("DBO") && s[at + 1].kind == TokenKind::Dot && sameName(s[at + 2], table) &&
                     s[at + 3].kind == TokenKind::Dot && isName(s[at + 4]);
        if (qualified || owned)
            return asciiLower(s[end - 1].text);
        return std::nullopt;
    };
    auto value = [&](size_t at, size_t end) -> std::optional<KeyLock::Column> {
        KeyLock::Column c;
        size_t n = end - at;
        bool signedNumber = n == 2 && (s[at].isOp("-") || s[at].isOp("+")) && s[at + 1].kind == TokenKind::Number;
        if (n != 1 && !signedNumber)
            return std::nullopt;
        const Token& v = s[end - 1];
        c.negated = signedNumber && s[at].isOp("-");
        if (v.kind == TokenKind::Param && n == 1) {
            c.source = KeyLock::Source::Parameter;
            c.compare = KeyLock::Compare::AsBound;
            c.index = parameters + parametersBefore(s, at);
            return c;
        }
        if (v.kind != TokenKind::String && v.kind != TokenKind::Number)
            return std::nullopt;
        c.compare = v.kind == TokenKind::String ? KeyLock::Compare::Text : KeyLock::Compare::Number;
        if (v.place >= 0) {
            c.source = KeyLock::Source::Place;
            c.index = static_cast<uint32_t>(v.place);
            return c;
        }
        c.written = v.kind == TokenKind::String ? literalText(v.text) : (c.negated ? "-" : "") + v.text;
        c.value = v.kind == TokenKind::String ? KeyLock::text(c.written) : KeyLock::number(c.written);
        return c;
    };
    size_t eq = from;
    while (eq < to && !s[eq].isOp("="))
        ++eq;
    if (eq == from || eq + 1 >= to)
        return false;
    // column = value, or value = column
    const std::pair<size_t, size_t> left{from, eq}, right{eq + 1, to};
    for (const auto& [c, v] : {std::pair{left, right}, std::pair{right, left}}) {
        auto name = column(c.first, c.second);
        if (!name)
            continue;
        if (auto val = value(v.first, v.second)) {
            val->name = std::move(*name);
            key.push_back(std::move(*val));
            return true;
        }
    }
    return false;
}

// The conditions of s[from, to) joined by AND (the AND of BETWEEN x AND y aside): each that
// sets a column equal to a value goes into `key`; a condition in parentheses is read the
// same way when it only joins conditions by AND, so "(A = 1)" fixes A as "A = 1" does.
void conjuncts(const Tokens& s, size_t from, size_t to, const std::string& table, const std::string& alias,
               uint32_t parameters, std::vector<KeyLock::Column>& key)
{
    bool between = false;
    size_t start = from;
    for (size_t k = from; k <= to; ++k) {
        if (k < to) {
            if (s[k].isWord("BETWEEN"))
                between = true;
            if (!s[k].isWord("AND"))
                continue;
            if (between) {  // the AND of BETWEEN x AND y
                between = false;
                continue;
            }
        }
        if (k == start + 1 && s[start].kind == TokenKind::Group) {
            const Tokens& inner = s[start].children;
            bool onlyAnd = !inner.empty() && !inner[0].isWord("SELECT") &&
                           std::none_of(inner.begin(), inner.end(), [](const Token& t) { return t.isWord("OR"); });
            if (onlyAnd)
                conjuncts(inner, 0, inner.size(), table, alias, parameters + parametersBefore(s, start), key);
        } else if (k > start) {
            keyEquality(s, start, k, table, alias, parameters, key);
        }
        start = k + 1;
    }
}

}  // namespace

std::optional<KeyLock> postgresKeyLock(const Tokens& s, size_t table, size_t hint)
{
    if (s.empty() || table >= hint || hint + 2 >= s.size() || !isName(s[table]))
        return std::nullopt;
    const std::string tableName = s[table].text;
    const std::string alias = hint - 1 > table ? s[hint - 1].text : std::string();
    size_t where = hint + 2;
    if (s[0].isWord("SELECT")) {
        // SELECT ... FROM T [alias] WITH (...) WHERE: one table, rows FOR UPDATE can lock.
        if (table == 0 || !s[table - 1].isWord("FROM") || !s[where].isWord("WHERE"))
            return std::nullopt;
        Tokens list(s.begin() + 1, s.begin() + static_cast<long>(table) - 1);
        for (const Token& t : list)
            if (t.isWord("DISTINCT") || t.isWord("INTO") || t.isWord("FROM"))
                return std::nullopt;
        if (holdsAggregate(list) || holdsWindow(s))
            return std::nullopt;
    } else if (s[0].isWord("DELETE")) {
        if (!(table == 1 || (table == 2 && s[1].isWord("FROM"))) || hint != table + 1 || !s[where].isWord("WHERE"))
            return std::nullopt;
    } else if (s[0].isWord("UPDATE")) {
        if (table != 1 || hint != 2)
            return std::nullopt;
        while (where < s.size() && !s[where].isWord("WHERE")) {
            if (s[where].isWord("FROM"))
                return std::nullopt;
            ++where;
        }
        if (where == s.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }

    KeyLock key;
    key.table = asciiLower(tableName);
    size_t end = where + 1;
    for (; end < s.size() && !s[end].isWord("ORDER"); ++end) {
        const Token& t = s[end];
        if (t.isWord("OR") || t.isWord("GROUP") || t.isWord("HAVING") || t.isWord("UNION") || t.isWord("EXCEPT") ||
            t.isWord("INTERSECT") || t.isWord("FOR") || t.isWord("OPTION") || t.kind == TokenKind::Semicolon)
            return std::nullopt;
    }
    if (end == where + 1)
        return std::nullopt;
    conjuncts(s, where + 1, end, tableName, alias, 0, key.columns);
    if (key.columns.empty())
        return std::nullopt;
    return key;
}

std::string postgresAppLock(std::string_view resource)
{
    return advisoryLockStatement(advisoryLockId({"application", std::string(resource)}));
}

}  // namespace platform::ado::dialect
