// LikePattern: SQL Server's LIKE, compiled once per pattern.
//
// % matches any run of characters, _ one character, [abc] / [a-c] / [^a-c] a class (ranges
// in the collation's order, so [a-c] takes B and ä), [%] [_] [[] the character itself, and an
// ESCAPE character makes the next one literal. Letters match case-insensitively, accents
// count. Trailing blanks do not matter: when the text and pattern do not match as they are,
// they are matched again without their trailing blanks.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <unicode/ucol.h>

namespace platform::ado::dialect {

class LikePattern {
public:
    LikePattern(std::string_view pattern, std::optional<int32_t> escape);

    // collator orders class ranges; it may be null, then ranges compare by code point.
    bool matches(std::string_view text, const UCollator* collator) const;

    std::optional<int32_t> escape() const { return m_escape; }

private:
    struct Element {
        enum Kind { AnyRun, AnyOne, Char, Class } kind = Char;
        int32_t ch = 0;  // Char: case-folded
        bool negated = false;
        std::vector<int32_t> singles;  // case-folded
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };

    bool run(const std::vector<Element>& pattern, const std::vector<int32_t>& text,
             const UCollator* collator) const;
    bool matchOne(const Element& e, int32_t c, const UCollator* collator) const;

    std::vector<Element> m_elements;
    std::vector<Element> m_trimmed;  // without trailing blanks
    std::optional<int32_t> m_escape;
};

// The code points of UTF-8 text (invalid bytes become U+FFFD).
std::vector<int32_t> decodeUtf8(std::string_view text);

}  // namespace platform::ado::dialect
