// Shape: a statement's literals as parameters, so that statements which differ only in
// their values are translated and compiled once.
//
// statementShape() reads a SELECT, INSERT, UPDATE or DELETE with the dialect's tokenizer
// and takes the literal tokens that are plain values (compared, assigned, listed in VALUES
// or IN) as places: the shape is the text with each place written as the kind of its value
// (the cache key), and the values are positions in the text, never copies. Literals whose
// text the translation depends on, or whose replacement could change a result, stay in the
// shape as they are: in the select list (they name columns), ORDER BY and GROUP BY
// (positions), TOP, LIKE patterns and ESCAPE, function arguments (CONVERT styles, DATEADD
// parts), the texts 'True' and 'False' (bit comparisons), numbers glued to a word and
// numbers too long for 64 bits. Statements with "?" placeholders, variables, ODBC escapes
// or several statements are not shaped at all, nor those with more than MaxShapePlaces
// places. The scan is linear in the length of the text.
//
// Equal values of predicates (WHERE, ON, HAVING) are one value with several places, so that
// the planner sees "A > x OR (A = x AND ...)" as starting at x, and the translation sees
// them equal, as in the text (a paging condition's range depends on it). Values are equal
// only when they are the same value exactly: texts byte for byte (and both N'...' or
// neither), integers by value, decimals digit for digit (leading zeros aside).
//
// shapeTranslation() translates a shape once (cached with the other translations): the
// tokens of the text with the places marked go through the translator, which writes each
// place as a parameter. None when the translation drops a value or is refused, so the
// caller runs the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/dialect/Dialect.h"

namespace platform::ado::dialect {

// More places than this and a statement runs as its text: a shape that large is rarely
// run again, and keeping it would cost more than translating the text once.
inline constexpr size_t MaxShapePlaces = 4096;

struct ShapeValue {
    enum class Kind : uint8_t { Text, Integer, Decimal, Float };
    Kind kind = Kind::Text;
    bool national = false;      // N'...'
    size_t begin = 0, end = 0;  // the literal in the text: '...' with its quotes (and its N), or the number
    int64_t integer = 0;        // Integer: the value
};

struct ShapePlace {
    size_t begin = 0;  // where the literal starts in the text
    uint32_t value = 0;
};

struct Shape {
    std::string_view text;  // the statement; the caller keeps it while it uses the shape
    // The text with each place written as the kind of its value ("?t", "?n", "?i", "?d",
    // "?f") or as the earlier value it repeats ("?=2;"): equal for statements that differ
    // only in their values. The text holds no "?" of its own outside literals, names and
    // comments, so no text can be taken for another's key.
    std::string key;
    std::vector<ShapeValue> values;
    // The places of values met before (a predicate repeating an equal value), in the order
    // of the text; every other place is its value's own literal.
    std::vector<ShapePlace> repeats;
    size_t placeCount = 0;

    // The value as the statement writes it: a text's characters (doubled quotes undone,
    // in `scratch` when there are any), a number as written.
    std::string_view value(size_t i, std::string& scratch) const;
};

// The shape of the statement, or none when it has no value to take out or must run as text.
std::optional<Shape> statementShape(std::string_view sqlServerText);

// The provider's SQL for the shape, a "?N" for each place (N the number of its value, from
// 1); null when the shape cannot run with its values as parameters. Translation errors are
// not raised: the text, run instead, reports them with its own values.
std::shared_ptr<const std::string> shapeTranslation(const Shape& shape, Target target = Target::SQLite);

// A shape's translation with the value of each of its parameters, in the SQL's order.
struct ShapedTranslation : Translation {
    std::vector<uint32_t> order;
};

// The same as a translation: the SQL, whether it returns rows, the LOCK TABLE statements
// of its table hints (PostgreSQL), which name tables, never values, and the key lock of an
// UPDLOCK, HOLDLOCK look-up, whose values are the shape's places (or literals it kept). For
// PostgreSQL each place is a parameter of its own ("$1", "$2", ...), typed from its own
// context; `order` holds the index of the value of each.
std::shared_ptr<const ShapedTranslation> shapeStatement(const Shape& shape, Target target);

}  // namespace platform::ado::dialect
