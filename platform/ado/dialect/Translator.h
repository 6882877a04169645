// Translator: rewrites one SQL Server statement, as tokens, into SQLite SQL.
//
// The rewriting works on the token tree (parentheses nest), so literals and names are never
// touched by accident: TOP becomes LIMIT at the end of its own SELECT, parenthesised UNION
// operands become derived tables, INSERT gains INTO and DELETE gains FROM, table hints and
// dbo. prefixes go, and CREATE TABLE gains the collations and the triggers that give the
// columns SQL Server's comparisons and values. Anything it does not know raises an error
// naming it; it never passes on a statement whose meaning it would change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/Token.h"

namespace platform::ado::dialect {

// Where render() put the places of a shape: SQLite numbers each place by its value ("?N",
// N counting values from 1, so a value in several places is one parameter); PostgreSQL
// numbers the places in turn ("$N", each place a parameter typed from its own context).
// `values` gets the value of each place written, in the order of the text.
struct PlaceWriter {
    Target target = Target::SQLite;
    std::vector<uint32_t> values;
};

class Translator {
public:
    explicit Translator(Target target) : m_target(target) {}

    Translation translate(std::string_view text);
    // The same for a text already split into tokens, whose places (Token::place) are
    // written as parameters by `places`.
    Translation translate(Tokens tokens, PlaceWriter* places);

private:
    Translation statement(Tokens& seq);
    void query(Tokens& seq);
    void select(Tokens& seq, bool compoundOperand, bool topLevel);
    void expr(Tokens& seq);
    void insert(Tokens& seq);
    void update(Tokens& seq);
    void remove(Tokens& seq);
    Translation createTable(Tokens& seq);
    void createIndex(Tokens& seq);
    Translation setStatement(Tokens& seq);
    Translation transaction(Tokens& seq, Action action);
    Translation storedProcedure(Tokens& seq);

    Target m_target;
    PlaceWriter* m_places = nullptr;
};

// The statements of a text: its tokens cut at ";" (literals, names and comments are tokens
// of their own, so a ";" inside one never cuts), empty statements left out. Raises when
// nothing is left.
std::vector<Tokens> splitStatements(Tokens all);

// The SQL text of a token list (leading white space dropped); a shape's places are
// written by `places`, which must then be given.
std::string render(const Tokens& seq, PlaceWriter* places = nullptr);

// A call of one of the system procedures the dialect knows (with or without EXEC and an
// owner), checked: sp_columns 'T' names the table it asks for (its quotes undone, a "dbo."
// owner dropped); sp_tableoption 'T', 'option', 'value' changes nothing here;
// sp_getapplock @Resource = 'name', @LockMode = 'Exclusive' [, @LockOwner = 'Transaction']
// (or the same values in that order) names the resource of a lock its transaction holds.
// Any other procedure, or other arguments, raise.
struct ProcedureCall {
    enum class Procedure { Columns, TableOption, AppLock };
    Procedure procedure = Procedure::TableOption;
    std::string name;  // the table of sp_columns, the resource of sp_getapplock
};
ProcedureCall procedureCall(Tokens& seq);

}  // namespace platform::ado::dialect
