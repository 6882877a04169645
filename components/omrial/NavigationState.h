// NavigationState: where a paged list stands, packed into a short text that travels from
// one request to the next in a link, a hidden field or a reader's state argument.
//
// Integers are written as decimal text ending in "x" with "-" as "z"; texts as a three-
// character length header and the UTF-16 code units of their characters joined by "+"
// (Null: header " z1" and no body). The text comes from outside: the decoder accepts only
// well-formed states with numbers in range and raises an invalid-argument error (5) for
// anything else.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omrial {

enum NavigationAction : int16_t { NavNone = -1, NavFirst = 0, NavNext = 1, NavPrevious = 2, NavLast = 3 };

struct NavigationState {
    int16_t action = NavNone;
    int32_t total = -1;
    int32_t firstRecord = 1;
    std::string sortFields;
    bool sortReversed = false;
    std::vector<std::optional<std::string>> edgeValues;  // Next and Previous only; nullopt is Null
    int32_t pageNumber = 1;
    int32_t windowFirst = 0;
    int32_t windowLast = 0;
    int32_t targetPage = 0;  // query arguments only; never written by encode()

    std::string encode() const;
    // withTarget: a target page may follow (query-string mode).
    static NavigationState decode(std::string_view text, bool withTarget);

    static std::string encodeInteger(int32_t value);
    static std::string encodeText(const std::optional<std::string>& value);

    // The most edge values a state may carry (one per sort element).
    static constexpr int32_t maxEdgeValues = 64;
};

}  // namespace omrial
