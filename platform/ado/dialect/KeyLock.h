// KeyLock: the key a look-up's WHERE fixes, described so that the provider can lock it with
// the values the statement actually runs with.
//
// On PostgreSQL an UPDLOCK, HOLDLOCK look-up locks its key with pg_advisory_xact_lock on a
// 63-bit hash of the table, the key's columns and their values. A value may be a literal of
// the text (known when the text is translated), a place of a statement shape or a "?" of a
// Command (known only when the statement runs), so the translation carries where each value
// comes from and the provider makes the hash just before it runs the statement. Every value
// goes through the same normalisation, so a literal, a shape's place and a "?" of the same
// value lock the same key. No value ever goes into SQL text: the hash is a bound parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ado::dialect {

struct KeyLock {
    // How the column's value is compared for the lock: as a text (as the text columns'
    // collation compares: letter case, width and trailing blanks do not count), as a
    // number (zeros and notation that do not change it do not count), or, for a "?", as
    // the kind of the value bound to it (numbers as numbers, anything else as text).
    enum class Compare : uint8_t { Text, Number, AsBound };
    // Where the value comes from when the statement runs.
    enum class Source : uint8_t { Literal, Place, Parameter };

    struct Column {
        std::string name;  // lower case
        Compare compare = Compare::Text;
        Source source = Source::Literal;
        bool negated = false;  // a number place written after a minus sign
        std::string value;     // Literal: the value in its compared form (text(), number())
        uint32_t index = 0;    // Place: the shape's value; Parameter: the "?" (0 the first of the text)
    };

    std::string table;  // lower case
    std::vector<Column> columns;

    // Whether every value is in the text: the lock is known once the text is translated.
    bool literalOnly() const;

    // The compared form of a value of each kind; equal values of one kind give equal forms.
    static std::string text(std::string_view value);
    // A number as written: an optional sign, digits with an optional point, an optional
    // exponent. Anything else is taken as written.
    static std::string number(std::string_view written);
    static std::string bytes(std::string_view value);
    static std::string null();

    // The lock's number for these values, values[i] the compared form of columns[i]'s.
    int64_t id(const std::vector<std::string>& values) const;
};

// The statement that takes the advisory lock `id` to the end of the transaction.
std::string advisoryLockStatement(int64_t id);

// A 63-bit hash of the parts, each with its length, so no two lists of parts run together.
int64_t advisoryLockId(const std::vector<std::string>& parts);

}  // namespace platform::ado::dialect
