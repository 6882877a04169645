// Criteria: the conditions of Recordset.Filter and Recordset.Find, as ADO writes them:
// "FIELD op value" clauses (=, <>, <, >, <=, >=, LIKE) joined by AND and OR, with
// parentheses; values are 'quoted text', #dates#, numbers or NULL; LIKE patterns use *
// or % as wildcards. Texts compare without letter case.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/ado/RowSet.h"
#include "platform/automation/Variant.h"

namespace platform::ado {

class Criteria {
public:
    // Raises ADO's invalid-argument error for a text it cannot read or an unknown field.
    static std::shared_ptr<Criteria> parse(std::string_view text, const RowSet& rows);
    bool matches(const Row& row) const;
    // Number of clauses (Find accepts one).
    size_t clauseCount() const { return m_clauses; }

    struct Node {
        enum Kind { And, Or, Clause } kind = Clause;
        std::vector<Node> children;
        int column = -1;
        std::string op;
        Variant value;
    };

private:
    Node m_root;
    size_t m_clauses = 0;
};

}  // namespace platform::ado
