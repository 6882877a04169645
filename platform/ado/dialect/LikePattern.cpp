// LikePattern: compiling and matching SQL Server LIKE patterns.
#include "platform/ado/dialect/LikePattern.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace platform::ado::dialect {

// Each malformed UTF-8 sequence becomes one U+FFFD, so the result holds one entry per code point.
// No code point takes fewer than one byte, so text.size() is an upper bound for the reserve.
std::vector<int32_t> decodeUtf8(std::string_view text)
{
    std::vector<int32_t> out;
    out.reserve(text.size());
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

namespace {

// Simple case folding of a single code point, applied to both pattern and text, so 'A' and 'a'
// compare equal while accented letters stay distinct.
int32_t fold(int32_t c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

// Compares two single characters in the collation's order.
int compareChars(int32_t a, int32_t b, const UCollator* collator)
{
    // Without a collator, range ends compare by code point value.
    if (!collator)
        return a < b ? -1 : a > b ? 1 : 0;
    UChar ua[2], ub[2];
    int32_t la = 0, lb = 0;
    [[maybe_unused]] UBool err = false;
    // Any code point fits in two UTF-16 units, so two-element buffers always suffice.
    U16_APPEND(ua, la, 2, a, err);
    U16_APPEND(ub, lb, 2, b, err);
    UCollationResult r = ucol_strcoll(collator, ua, la, ub, lb);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace

LikePattern::LikePattern(std::string_view pattern, std::optional<int32_t> escape) : m_escape(escape)
{
    std::vector<int32_t> p = decodeUtf8(pattern);
    size_t i = 0;
    while (i < p.size()) {
        int32_t c = p[i];
        Element e;
        // An escape character at the very end has nothing to make literal, so it falls through to
        // the branches below as itself.
        if (escape && c == *escape && i + 1 < p.size()) {
            e.ch = fold(p[i + 1]);
            i += 2;
        } else if (c == '%') {
            e.kind = Element::AnyRun;
            ++i;
            // Runs of % collapse into one AnyRun, which keeps the backtracking in run from
            // retrying the same start points.
            if (!m_elements.empty() && m_elements.back().kind == Element::AnyRun)
                continue;
        } else if (c == '_') {
            e.kind = Element::AnyOne;
            ++i;
        } else if (c == '[') {
            // Find the closing ]; the first character of the class may itself be ].
            size_t j = i + 1;
            bool negated = j < p.size() && p[j] == '^';
            if (negated)
                ++j;
            size_t start = j;
            // A ] right after [ or [^ belongs to the class: "[]a]" holds ']' and 'a'.
            while (j < p.size() && (p[j] != ']' || j == start))
                ++j;
            if (j >= p.size()) {
                e.ch = '[';  // not closed: a plain [
                ++i;
            } else {
                e.kind = Element::Class;
                e.negated = negated;
                for (size_t k = start; k < j; ++k) {
                    // A range needs a character after the '-', so "[a-]" gives the singles 'a' and
                    // '-'. Range ends stay unfolded and are compared through the collator.
                    if (k + 2 < j && p[k + 1] == '-') {
                        e.ranges.emplace_back(p[k], p[k + 2]);
                        k += 2;
                    } else {
                        e.singles.push_back(fold(p[k]));
                    }
                }
                i = j + 1;
            }
        } else {
            e.ch = fold(c);
            ++i;
        }
        m_elements.push_back(std::move(e));
    }
    m_trimmed = m_elements;
    while (!m_trimmed.empty() && m_trimmed.back().kind == Element::Char && m_trimmed.back().ch == ' ')
        m_trimmed.pop_back();
}

bool LikePattern::matchOne(const Element& e, int32_t c, const UCollator* collator) const
{
    switch (e.kind) {
    case Element::AnyOne:
        return true;
    case Element::Char:
        return fold(c) == e.ch;
    case Element::Class: {
        bool in = false;
        int32_t f = fold(c);
        for (int32_t s : e.singles)
            if (s == f) {
                in = true;
                break;
            }
        for (size_t k = 0; !in && k < e.ranges.size(); ++k)
            in = compareChars(e.ranges[k].first, c, collator) <= 0 &&
                 compareChars(c, e.ranges[k].second, collator) <= 0;
        // For [^...] the result flips: a character outside the class matches.
        return in != e.negated;
    }
    case Element::AnyRun:
        // run consumes AnyRun before it calls matchOne, so this case is never matched here.
        break;
    }
    return false;
}

bool LikePattern::run(const std::vector<Element>& pattern, const std::vector<int32_t>& text,
                      const UCollator* collator) const
{
    // Two pointers with a return point at the last %: linear for most patterns.
    size_t t = 0, p = 0;
    // starP is SIZE_MAX until a % is seen, and then no backtracking is possible.
    size_t starP = SIZE_MAX, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == Element::AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && matchOne(pattern[p], text[t], collator)) {
            ++p;
            ++t;
        } else if (starP != SIZE_MAX) {
            // On a mismatch after a %, the % takes one more text character and matching resumes.
            // For "%ab" against "aab", the first try fails at the second 'a'. The % then takes one
            // 'a', and "ab" matches the rest.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing % elements can match the empty remainder.
    while (p < pattern.size() && pattern[p].kind == Element::AnyRun)
        ++p;
    return p == pattern.size();
}

bool LikePattern::matches(std::string_view text, const UCollator* collator) const
{
    std::vector<int32_t> t = decodeUtf8(text);
    if (run(m_elements, t, collator))
        return true;
    size_t n = t.size();
    while (n > 0 && t[n - 1] == ' ')
        --n;
    // Neither the text nor the pattern had trailing blanks, so a second run would only repeat the
    // first.
    if (n == t.size() && m_trimmed.size() == m_elements.size())
        return false;
    t.resize(n);
    return run(m_trimmed, t, collator);
}

}  // namespace platform::ado::dialect
