// Shape: a statement's literals as parameters, so that statements which differ only in
// their values are translated and compiled once.
//
// statementShape() finds the literals of a SELECT, INSERT, UPDATE or DELETE that are plain
// values (compared, assigned, listed in VALUES or IN) and gives the text with those
// literals taken out (the shape, the cache key) and the values in order. Literals whose
// text the translation depends on, or whose replacement could change a result, stay in
// the shape as they are: in the select list (they name columns), ORDER BY and GROUP BY
// (positions), TOP, LIKE patterns and ESCAPE, function arguments (CONVERT styles, DATEADD
// parts), the texts 'True' and 'False' (bit comparisons) and numbers too long for 64 bits.
// Statements with "?" placeholders, variables, ODBC escapes or several statements are not
// shaped at all.
//
// Equal values of predicates (WHERE, ON, HAVING) are one value with several places, so that
// the planner sees "A > x OR (A = x AND ...)" as starting at x, and the translation sees
// them equal, as in the text (a paging condition's range depends on it).
//
// shapeTranslation() translates a shape once (cached with the other translations) and
// gives the provider's SQL with one "?" per value, in the order of the values, or numbered
// ("?1") when a value has several places or the translation moved or repeated one; none
// when the translation drops a value, so the caller falls back to the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/dialect/Dialect.h"

namespace platform::ado::dialect {

struct ShapeValue {
    enum class Kind : uint8_t { Text, Integer, Real };
    Kind kind = Kind::Text;
    std::string text;  // Text: the literal's characters, its doubled quotes undone; Real: as written
    int64_t integer = 0;
    double real = 0;
};

struct Shape {
    std::string key;  // the statement with a marker where each value was
    std::vector<ShapeValue> values;
};

// The shape of the statement, or none when it has no value to take out or must run as text.
std::optional<Shape> statementShape(std::string_view sqlServerText);

// The provider's SQL for the shape, a "?" for each value; null when the shape cannot run
// with its values as parameters. Translation errors are raised as for the text.
std::shared_ptr<const std::string> shapeTranslation(const Shape& shape, Target target = Target::SQLite);

// The same as a translation: the SQL with its "?"s, whether it returns rows, and the
// LOCK TABLE statements of its table hints (PostgreSQL), which name tables, never values.
std::shared_ptr<const Translation> shapeStatement(const Shape& shape, Target target);

// shapeStatement() with a "?" of its own for each place a value went (PostgreSQL types each
// from its own context); `order` gets the index of the value of each "?", in the SQL's
// order.
std::shared_ptr<const Translation> shapeStatement(const Shape& shape, Target target, std::vector<size_t>& order);

}  // namespace platform::ado::dialect
