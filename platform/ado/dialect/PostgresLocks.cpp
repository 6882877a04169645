// PostgresLocks: key and application locks as PostgreSQL advisory locks.
#include "platform/ado/dialect/PostgresLocks.h"

#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }

bool sameName(const Token& t, const std::string& name) { return isName(t) && lower(t.text) == lower(name); }

// A 63-bit hash of the parts, each with its length, so no two lists of parts run together.
int64_t lockKey(const std::vector<std::string>& parts)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&](std::string_view bytes) {
        for (unsigned char c : bytes)
            h = (h ^ c) * 1099511628211ull;
    };
    for (const auto& p : parts) {
        std::string length = std::to_string(p.size()) + ":";
        add(length);
        add(p);
    }
    return static_cast<int64_t>(h & 0x7FFFFFFFFFFFFFFFull);
}

std::string lockStatement(int64_t key) { return "SELECT pg_advisory_xact_lock(" + std::to_string(key) + "); "; }

// A text value as the text columns compare it: trailing blanks dropped, then the ICU sort
// key at secondary strength (letter case and width do not count, accents do), the
// strength of the columns' collation.
std::string textKey(const std::string& literalBody)
{
    std::string text;
    for (size_t k = 0; k < literalBody.size(); ++k) {
        text += literalBody[k];
        if (literalBody[k] == '\'' && k + 1 < literalBody.size() && literalBody[k + 1] == '\'')
            ++k;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // ICU collators must not be shared between threads: one a thread.
    thread_local std::unique_ptr<UCollator, void (*)(UCollator*)> collator(nullptr, ucol_close);
    if (!collator) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
        if (U_FAILURE(status))
            throw platform::Error(platform::err::E_FAIL, ErrorSource,
                                  std::string("The ICU collator cannot be opened: ") + u_errorName(status));
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t size = ucol_getSortKey(collator.get(), u.getBuffer(), u.length(), nullptr, 0);
    std::string key(static_cast<size_t>(size), '\0');
    ucol_getSortKey(collator.get(), u.getBuffer(), u.length(), reinterpret_cast<uint8_t*>(key.data()), size);
    return key;
}

// A number as written, without the zeros that do not change it (007, 2.50).
std::string numberKey(bool negative, std::string digits)
{
    if (digits.find_first_of("eE") != std::string::npos)
        return (negative ? "-" : "") + lower(digits);
    if (digits.find('.') != std::string::npos) {
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == '0' && digits[first + 1] != '.')
        ++first;
    digits.erase(0, first);
    if (digits.empty() || digits[0] == '.')
        digits.insert(0, "0");
    return (negative && digits != "0" ? "-" : "") + digits;
}

bool holdsAggregate(const Tokens& seq)
{
    static const char* aggregates[] = {"COUNT", "COUNT_BIG", "SUM", "MIN", "MAX", "AVG", "STDEV", "STDEVP", "VAR", "VARP"};
    for (size_t k = 0; k < seq.size(); ++k) {
        if (seq[k].kind == TokenKind::Group) {
            if (holdsAggregate(seq[k].children))
                return true;
            continue;
        }
        if (k + 1 < seq.size() && seq[k + 1].kind == TokenKind::Group)
            for (const char* a : aggregates)
                if (seq[k].isWord(a))
                    return true;
    }
    return false;
}

enum class Conjunct { Key, Other, Unknown };

// One condition of the WHERE: a column of the table equal to a literal (added to `key`),
// a column equal to a parameter (Unknown), or anything else.
Conjunct conjunct(const Tokens& s, size_t from, size_t to, const std::string& table, const std::string& alias,
                  std::vector<std::pair<std::string, std::string>>& key)
{
    auto column = [&](size_t at, size_t end) -> std::optional<std::string> {
        // C, T.C or dbo.T.C, where T names the table or its alias.
        size_t n = end - at;
        if (n == 1 && isName(s[at]))
            return lower(s[at].text);
        bool qualified = n == 3 && isName(s[at]) && s[at + 1].kind == TokenKind::Dot && isName(s[at + 2]) &&
                         (sameName(s[at], table) || (!alias.empty() && sameName(s[at], alias)));
        bool owned = n == 5 && s[at].isWord("DBO") && s[at + 1].kind == TokenKind::Dot && sameName(s[at + 2], table) &&
                     s[at + 3].kind == TokenKind::Dot && isName(s[at + 4]);
        if (qualified || owned)
            return lower(s[end - 1].text);
        return std::nullopt;
    };
    auto value = [&](size_t at, size_t end) -> std::optional<std::string> {
        size_t n = end - at;
        if (n == 1 && s[at].kind == TokenKind::String)
            return "t" + textKey(s[at].text);
        if (n == 1 && s[at].kind == TokenKind::Number)
            return "n" + numberKey(false, s[at].text);
        if (n == 2 && (s[at].isOp("-") || s[at].isOp("+")) && s[at + 1].kind == TokenKind::Number)
            return "n" + numberKey(s[at].isOp("-"), s[at + 1].text);
        return std::nullopt;
    };
    size_t eq = from;
    while (eq < to && !s[eq].isOp("="))
        ++eq;
    if (eq == from || eq + 1 >= to)
        return Conjunct::Other;
    // column = value, or value = column
    const std::pair<size_t, size_t> left{from, eq}, right{eq + 1, to};
    for (const auto& [c, v] : {std::pair{left, right}, std::pair{right, left}}) {
        auto name = column(c.first, c.second);
        if (!name)
            continue;
        if (v.second - v.first == 1 && s[v.first].kind == TokenKind::Param)
            return Conjunct::Unknown;
        if (auto val = value(v.first, v.second)) {
            key.emplace_back(*name, *val);
            return Conjunct::Key;
        }
    }
    return Conjunct::Other;
}

}  // namespace

std::optional<std::string> postgresKeyLock(const Tokens& s, size_t table, size_t hint)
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
        if (holdsAggregate(list))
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

    std::vector<std::pair<std::string, std::string>> key;
    size_t start = where + 1;
    bool between = false;
    for (size_t k = start;; ++k) {
        bool end = k == s.size() || s[k].isWord("ORDER");
        if (!end) {
            const Token& t = s[k];
            if (t.isWord("OR") || t.isWord("GROUP") || t.isWord("HAVING") || t.isWord("UNION") ||
                t.isWord("EXCEPT") || t.isWord("INTERSECT") || t.isWord("FOR") || t.isWord("OPTION") ||
                t.kind == TokenKind::Semicolon)
                return std::nullopt;
            if (t.isWord("BETWEEN"))
                between = true;
            if (!t.isWord("AND"))
                continue;
            if (between) {  // the AND of BETWEEN x AND y
                between = false;
                continue;
            }
        }
        if (k == start)
            return std::nullopt;
        if (conjunct(s, start, k, tableName, alias, key) == Conjunct::Unknown)
            return std::nullopt;
        if (end)
            break;
        start = k + 1;
    }
    if (key.empty())
        return std::nullopt;
    std::sort(key.begin(), key.end());
    std::vector<std::string> parts = {"key", lower(tableName)};
    for (auto& [column, value] : key) {
        parts.push_back(column);
        parts.push_back(value);
    }
    return lockStatement(lockKey(parts));
}

std::string postgresAppLock(std::string_view resource)
{
    return lockStatement(lockKey({"application", std::string(resource)}));
}

}  // namespace platform::ado::dialect
