// KeyLock: the key a look-up's WHERE fixes, described so that the provider can lock it with
// the values the statement actually runs with.
//
// On PostgreSQL an UPDLOCK, HOLDLOCK look-up locks its key with pg_advisory_xact_lock on a
// 63-bit hash of the table, the key's columns and their values. A value may be a literal of
// the text (known when the text is translated), a place of a statement shape or a "?" of a
// Command (known only when the statement runs), so the translation carries where each value
// comes from and the provider makes the hash just before it runs the statement. Every value
// is read as its column's type reads it (the provider knows the types when the statement
// runs), so values the WHERE finds equal lock one key, whether a literal, a shape's place or
// a "?" gives them. A timestamp is read by the server itself, in the lock statement, exactly
// as the WHERE reads it. No value ever goes into SQL text: the hash and the timestamps'
// texts are bound parameters.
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

    // The type of the key's column, as the provider finds it in the catalog: how the
    // column reads a value compared with it. Unknown reads a value as it is written.
    enum class ColumnType : uint8_t { Unknown, Text, Number, Float, Timestamp };

    struct Column {
        std::string name;  // lower case
        Compare compare = Compare::Text;
        Source source = Source::Literal;
        bool negated = false;  // a number place written after a minus sign
        std::string value;     // Literal: the value in its compared form (text(), number())
        std::string written;   // Literal: a text's characters, or a number with its sign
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
    // A value the server reads as a timestamp: its text goes to the lock statement.
    static std::string timestamp(std::string_view text);

    // The compared form of a text (a text literal, a text bound to a "?") or of a number as
    // written (a number literal with its sign, a number bound) compared with a column of
    // `type`: a text of a number column is a number ('07' = 7), a float column's value is
    // the double it reads as (0.1 = 0.10000000000000001), a timestamp column's text is what
    // the server reads ('20040307' = '3/7/2004'). A number compared with a text or
    // timestamp column keeps its number form.
    static std::string ofText(ColumnType type, std::string_view text);
    static std::string ofNumber(ColumnType type, std::string_view written);

    // The lock's number for these values, values[i] the compared form of columns[i]'s;
    // for values that hold no timestamp() form.
    int64_t id(const std::vector<std::string>& values) const;

    // The arguments of the lock statement: the hash of the table, the columns and the
    // values the client reads, and the texts of the timestamps, which the server reads and
    // hashes into it (in that order; none when the key holds no timestamp).
    struct Arguments {
        int64_t id = 0;
        std::vector<std::string> timestamps;

        // As the statement's parameters are sent: the hash as text, then the timestamps.
        std::vector<std::string> texts() const;
    };
    Arguments arguments(const std::vector<std::string>& values) const;
};

// The lock statement of a key with `timestamps` timestamps: $1 the hash of the rest, $2...
// the timestamps' texts, each read as the server reads a timestamp compared with a column.
std::string keyLockSql(size_t timestamps);

// The statement that takes the advisory lock `id` to the end of the transaction.
std::string advisoryLockStatement(int64_t id);

// A 63-bit hash of the parts, each with its length, so no two lists of parts run together.
int64_t advisoryLockId(const std::vector<std::string>& parts);

}  // namespace platform::ado::dialect
