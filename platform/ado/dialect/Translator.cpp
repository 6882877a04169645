// Translator: the rewriting rules from SQL Server statements to SQLite.
#include "platform/ado/dialect/Translator.h"

#include "platform/automation/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/ado/dialect/DialectError.h"
#include "platform/ado/dialect/PostgresTranslator.h"
#include "platform/ado/dialect/SqlServerType.h"
#include "platform/ado/dialect/SqlTokenizer.h"

namespace platform::ado::dialect {

namespace {

std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Appends item to a separated list.
void addItem(std::string& list, std::string_view separator, const std::string& item)
{
    if (!list.empty())
        list += separator;
    list += item;
}

bool isName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '@' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

void append(std::string& out, const std::string& lead, const std::string& text)
{
    std::string_view l = lead;
    if (l.empty() && !out.empty() && !text.empty()) {
        char a = out.back();
        char b = text.front();
        if ((isWordChar(a) && isWordChar(b)) || (a == '-' && b == '-') || (a == '/' && b == '*') ||
            (a == '*' && b == '/') || (a == '\'' && b == '\'') || (a == '"' && b == '"') ||
            (a == '.' && b >= '0' && b <= '9') || (isWordChar(a) && (b == '\'' || b == '"')) ||
            ((a == '\'' || a == ')') && isWordChar(b)))
            l = " ";
    }
    out += l;
    out += text;
}

void renderInto(std::string& out, const Tokens& seq, PlaceWriter* places)
{
    for (const auto& t : seq) {
        if (t.place >= 0) {
            if (!places)
                raiseDialectError("A statement shape was rendered without its places.");
            places->values.push_back(static_cast<uint32_t>(t.place));
            std::string parameter = places->target == Target::SQLite ? "?" + std::to_string(t.place + 1)
                                                                     : "$" + std::to_string(places->values.size());
            append(out, t.lead, parameter);
            continue;
        }
        switch (t.kind) {
        case TokenKind::String:
            append(out, t.lead, "'");
            out += t.text;
            out += '\'';
            break;
        case TokenKind::QuotedName: {
            std::string q = "\"";
            for (char c : t.text) {
                if (c == '"')
                    q += '"';
                q += c;
            }
            q += '"';
            append(out, t.lead, q);
            break;
        }
        case TokenKind::Group:
            append(out, t.lead, "(");
            renderInto(out, t.children, places);
            out += t.closeLead;
            out += ')';
            break;
        default:
            append(out, t.lead, t.text);
            break;
        }
    }
}

Token makeComma()
{
    Token t;
    t.kind = TokenKind::Comma;
    t.text = ",";
    t.lead = "";
    return t;
}

std::string describe(const Token& t)
{
    switch (t.kind) {
    case TokenKind::String: return "'" + t.text + "'";
    case TokenKind::QuotedName: return "[" + t.text + "]";
    case TokenKind::Group: return "(";
    default: return t.text;
    }
}

[[noreturn]] void syntaxNear(const Token& t)
{
    raiseDialectError("Incorrect syntax near '" + describe(t) + "'.");
}

[[noreturn]] void syntaxAtEnd()
{
    raiseDialectError("Incorrect syntax near the end of the statement.");
}

// Functions SQL Server and the translated SQL share, with the SQLite name where it differs.
const std::unordered_map<std::string, std::string>& knownFunctions()
{
    static const std::unordered_map<std::string, std::string> f = {
        {"COUNT", ""}, {"SUM", ""}, {"MIN", ""}, {"MAX", ""}, {"AVG", ""},
        {"UPPER", ""}, {"LOWER", ""}, {"LTRIM", ""}, {"RTRIM", ""}, {"ABS", ""},
        {"COALESCE", ""}, {"NULLIF", ""}, {"GETDATE", ""}, {"LEN", ""},
        {"ISNULL", "IFNULL"}, {"SUBSTRING", "SUBSTR"},
    };
    return f;
}

// Words that may stand before a parenthesis without being a function name.
bool isKeywordBeforeGroup(const std::string& u)
{
    static const std::unordered_set<std::string> k = {
        "IN", "EXISTS", "VALUES", "AND", "OR", "NOT", "WHERE", "ON", "FROM", "JOIN", "AS",
        "SELECT", "HAVING", "BY", "THEN", "ELSE", "WHEN", "CASE", "SET", "ALL", "ANY", "SOME",
        "DISTINCT", "UNION", "EXCEPT", "INTERSECT", "IS", "LIKE", "BETWEEN", "ESCAPE", "END",
        "CROSS", "APPLY", "INTO", "TOP", "ORDER", "GROUP", "LIMIT", "WITH", "OUTER", "INNER",
        "LEFT", "RIGHT", "FULL", "ASC", "DESC", "NULL", "RETURN", "CHECK",
    };
    return k.count(u) != 0;
}

bool isTableHint(const std::string& u)
{
    static const std::unordered_set<std::string> h = {
        "NOLOCK", "HOLDLOCK", "TABLOCK", "TABLOCKX", "ROWLOCK", "PAGLOCK", "UPDLOCK", "XLOCK",
        "READPAST", "READCOMMITTED", "READUNCOMMITTED", "REPEATABLEREAD", "SERIALIZABLE",
        "NOWAIT", "READCOMMITTEDLOCK", "FASTFIRSTROW", "NOEXPAND", "INDEX",
    };
    return h.count(u) != 0;
}

// A hint list "TABLOCKX, HOLDLOCK" or "index (IDX_1)": true when every item is a hint;
// an unknown first word means this is no hint list; an unknown later item is refused.
bool isHintList(const Tokens& items)
{
    if (items.empty() || items[0].kind != TokenKind::Word || !isTableHint(upper(items[0].text)))
        return false;
    size_t i = 0;
    while (i < items.size()) {
        const Token& h = items[i];
        if (h.kind != TokenKind::Word || !isTableHint(upper(h.text)))
            raiseUntranslatable("the table hint " + describe(h));
        ++i;
        if (h.isWord("INDEX")) {
            if (i < items.size() && items[i].kind == TokenKind::Group) {
                ++i;
            } else if (i + 1 < items.size() && items[i].isOp("=")) {
                i += 2;
            } else {
                raiseDialectError("Incorrect syntax near 'INDEX'.");
            }
        }
        if (i < items.size()) {
            if (items[i].kind != TokenKind::Comma)
                syntaxNear(items[i]);
            ++i;
        }
    }
    return true;
}

bool isComparison(const Token& t)
{
    if (t.kind != TokenKind::Operator)
        return false;
    const std::string& s = t.text;
    return s == "=" || s == "<>" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=";
}

// 1 for the text 'true', 2 for 'false' (any case), 0 otherwise.
int booleanText(const std::string& body)
{
    std::string u = upper(body);
    return u == "TRUE" ? 1 : u == "FALSE" ? 2 : 0;
}

bool isArithmetic(const Token& t)
{
    if (t.kind != TokenKind::Operator)
        return false;
    const std::string& s = t.text;
    return s == "+" || s == "-" || s == "*" || s == "/" || s == "%" || s == "&" || s == "|" ||
           s == "~";
}

// CAST(n AS NUMERIC): a number whose comparison with a text column converts the text, as
// SQL Server converts the character side of a comparison with a number.
Token numericCast(Tokens number, std::string lead)
{
    number.front().lead = "";
    Tokens inner = std::move(number);
    inner.push_back(makeWord("AS"));
    inner.push_back(makeWord("NUMERIC"));
    return makeGroup(std::move(inner), std::move(lead));  // the caller puts CAST before it
}

// Position of the first top-level word equal to w at or after from, or npos.
size_t findWord(const Tokens& seq, std::string_view w, size_t from = 0)
{
    for (size_t i = from; i < seq.size(); ++i)
        if (seq[i].isWord(w))
            return i;
    return std::string::npos;
}

// Drops a leading dbo. from the name chain starting at i (dbo.T, [dbo].[T], dbo.T.C).
void dropOwner(Tokens& seq, size_t i)
{
    if (i + 2 < seq.size() && isName(seq[i]) && upper(seq[i].text) == "DBO" &&
        seq[i + 1].kind == TokenKind::Dot && isName(seq[i + 2])) {
        if (i > 0 && seq[i - 1].kind == TokenKind::Dot)
            return;
        std::string lead = seq[i].lead;
        seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
        seq[i].lead = lead;
    }
}

// The name chain at i (T, dbo.T, [T]); returns the index after it.
size_t nameChain(Tokens& seq, size_t i)
{
    if (i >= seq.size())
        syntaxAtEnd();
    if (!isName(seq[i]))
        syntaxNear(seq[i]);
    if (seq[i].kind == TokenKind::Word && seq[i].text[0] == '#')
        raiseUntranslatable("the temporary table " + seq[i].text);
    dropOwner(seq, i);
    size_t j = i + 1;
    while (j + 1 < seq.size() && seq[j].kind == TokenKind::Dot && isName(seq[j + 1]))
        j += 2;
    if (j > i + 1)
        raiseUntranslatable("the qualified table name " + describe(seq[i]) + "." + describe(seq[i + 2]));
    return j;
}

// Drops a table hint WITH (...) or (...) at i, if there is one.
void dropHints(Tokens& seq, size_t i)
{
    if (i + 1 < seq.size() && seq[i].isWord("WITH") && seq[i + 1].kind == TokenKind::Group) {
        if (!isHintList(seq[i + 1].children))
            raiseUntranslatable("the table hint WITH (" + (seq[i + 1].children.empty() ? std::string()
                                 : describe(seq[i + 1].children[0])) + ")");
        seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
    }
}

void prependLead(Tokens& seq, size_t i, const std::string& lead)
{
    if (i < seq.size() && seq[i].lead.empty())
        seq[i].lead = lead;
}

// ( SELECT ... ) or ( (SELECT ...) UNION (SELECT ...) ): a query, not an expression.
bool isQueryGroup(const Token& g)
{
    if (g.kind != TokenKind::Group || g.children.empty())
        return false;
    const Token& first = g.children[0];
    return first.isWord("SELECT") || isQueryGroup(first);
}

bool endsWithOrderOrLimit(const Tokens& seq)
{
    for (size_t i = 0; i + 1 < seq.size(); ++i)
        if ((seq[i].isWord("ORDER") && seq[i + 1].isWord("BY")) || seq[i].isWord("LIMIT"))
            return true;
    return false;
}

// The text of a procedure argument: a literal's doubled quotes undone, or a name.
std::string argumentText(const Token& t)
{
    return t.kind == TokenKind::String ? literalText(t.text) : t.text;
}

// The table name an sp_columns argument names: its text with a "dbo." owner dropped.
std::string procedureTableName(const Token& argument)
{
    std::string table = argumentText(argument);
    if (table.size() >= 4 && equalsNoCase(std::string_view(table).substr(0, 4), "dbo."))
        table = table.substr(4);
    return table;
}

}  // namespace

std::string render(const Tokens& seq, PlaceWriter* places)
{
    std::string out;
    renderInto(out, seq, places);
    size_t start = out.find_first_not_of(" \t\r\n\f\v");
    return start == std::string::npos ? std::string() : out.substr(start);
}

std::vector<Tokens> splitStatements(Tokens all)
{
    std::vector<Tokens> statements(1);
    for (auto& t : all) {
        if (t.kind == TokenKind::Semicolon)
            statements.emplace_back();
        else
            statements.back().push_back(std::move(t));
    }
    statements.erase(std::remove_if(statements.begin(), statements.end(), [](const Tokens& s) { return s.empty(); }),
                     statements.end());
    if (statements.empty())
        raiseDialectError("The statement is empty.");
    return statements;
}

Translation Translator::translate(std::string_view text)
{
    return translate(SqlTokenizer::tokenize(text), nullptr);
}

Translation Translator::translate(Tokens tokens, PlaceWriter* places)
{
    if (m_target == Target::PostgreSQL)
        return translatePostgres(std::move(tokens), places);
    m_places = places;
    // A batch: statements separated by ";" (a trailing ";" is allowed).
    std::vector<Tokens> statements = splitStatements(std::move(tokens));
    if (statements.size() == 1)
        return statement(statements[0]);

    Translation batch;
    batch.statements = static_cast<int>(statements.size());
    batch.single = false;
    for (auto& s : statements) {
        Translation one = statement(s);
        if (one.action != Action::Execute)
            raiseUntranslatable("a transaction or SET statement inside a batch of statements");
        if (!batch.sql.empty())
            batch.sql += "; ";
        batch.sql += one.sql;
        batch.returnsRows = batch.returnsRows || one.returnsRows;
    }
    return batch;
}

Translation Translator::statement(Tokens& seq)
{
    Translation r;
    const Token& first = seq.front();
    std::string kw = first.kind == TokenKind::Word ? upper(first.text) : std::string();

    if (kw == "SELECT" || isQueryGroup(first)) {
        size_t into = std::string::npos;
        if (kw == "SELECT") {
            size_t from = findWord(seq, "FROM");
            into = findWord(seq, "INTO");
            if (into != std::string::npos && from != std::string::npos && into > from)
                into = std::string::npos;
        }
        if (into != std::string::npos) {
            // SELECT ... INTO T FROM ...: a new table from the result.
            size_t end = nameChain(seq, into + 1);
            Tokens name(seq.begin() + static_cast<long>(into) + 1, seq.begin() + static_cast<long>(end));
            seq.erase(seq.begin() + static_cast<long>(into), seq.begin() + static_cast<long>(end));
            query(seq);
            Tokens head{makeWord("CREATE", ""), makeWord("TABLE")};
            name.front().lead = " ";
            head.insert(head.end(), name.begin(), name.end());
            head.push_back(makeWord("AS"));
            seq.front().lead = " ";
            head.insert(head.end(), seq.begin(), seq.end());
            r.sql = render(head, m_places);
            return r;
        }
        query(seq);
        r.sql = render(seq, m_places);
        r.returnsRows = true;
        return r;
    }
    if (kw == "INSERT") {
        insert(seq);
    } else if (kw == "UPDATE") {
        update(seq);
    } else if (kw == "DELETE") {
        remove(seq);
    } else if (kw == "TRUNCATE") {
        if (seq.size() < 3 || !seq[1].isWord("TABLE"))
            syntaxNear(first);
        size_t end = nameChain(seq, 2);
        if (end != seq.size())
            syntaxNear(seq[end]);
        seq[0].text = "DELETE";
        seq[1].text = "FROM";
    } else if (kw == "CREATE") {
        if (seq.size() > 1 && seq[1].isWord("TABLE"))
            return createTable(seq);
        createIndex(seq);
    } else if (kw == "DROP") {
        if (seq.size() < 3)
            syntaxAtEnd();
        if (seq[1].isWord("TABLE")) {
            size_t end = nameChain(seq, 2);
            if (end != seq.size())
                syntaxNear(seq[end]);
        } else if (seq[1].isWord("INDEX")) {
            // DROP INDEX T.IX: index names are the database's in SQLite.
            if (seq.size() == 5 && isName(seq[2]) && seq[3].kind == TokenKind::Dot && isName(seq[4])) {
                seq[4].lead = " ";
                seq.erase(seq.begin() + 2, seq.begin() + 4);
            } else if (seq.size() != 3 || !isName(seq[2])) {
                syntaxNear(seq[2]);
            }
        } else {
            raiseUntranslatable("DROP " + describe(seq[1]));
        }
    } else if (kw == "SET") {
        return setStatement(seq);
    } else if (kw == "BEGIN") {
        return transaction(seq, Action::BeginTransaction);
    } else if (kw == "COMMIT") {
        return transaction(seq, Action::CommitTransaction);
    } else if (kw == "ROLLBACK") {
        return transaction(seq, Action::RollbackTransaction);
    } else if (kw == "EXEC" || kw == "EXECUTE" || kw == "SP_COLUMNS" || kw == "SP_TABLEOPTION" ||
               kw == "SP_GETAPPLOCK") {
        return storedProcedure(seq);
    } else {
        raiseUntranslatable("the statement " + describe(first));
    }
    r.sql = render(seq, m_places);
    return r;
}

// A query expression: one SELECT, or operands joined by UNION / EXCEPT / INTERSECT, each
// a SELECT or a parenthesised query, with an ORDER BY for the whole after the last.
void Translator::query(Tokens& seq)
{
    std::vector<Tokens> operands(1);
    std::vector<Tokens> joins;
    for (size_t i = 0; i < seq.size(); ++i) {
        Token& t = seq[i];
        if (t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT")) {
            Tokens join{std::move(t)};
            if (i + 1 < seq.size() && seq[i + 1].isWord("ALL"))
                join.push_back(std::move(seq[++i]));
            joins.push_back(std::move(join));
            operands.emplace_back();
        } else {
            operands.back().push_back(std::move(t));
        }
    }
    for (const auto& op : operands)
        if (op.empty())
            raiseDialectError("Incorrect syntax near 'UNION'.");

    // The closing ORDER BY: after a parenthesised last operand, or of the whole compound.
    Tokens order;
    Tokens& last = operands.back();
    size_t orderAt = std::string::npos;
    if (last.front().kind == TokenKind::Group) {
        if (last.size() > 1)
            orderAt = 1;
    } else if (operands.size() > 1) {
        for (size_t i = 0; i + 1 < last.size(); ++i)
            if (last[i].isWord("ORDER") && last[i + 1].isWord("BY"))
                orderAt = i;
    }
    if (orderAt != std::string::npos) {
        order.assign(std::make_move_iterator(last.begin() + static_cast<long>(orderAt)),
                     std::make_move_iterator(last.end()));
        last.erase(last.begin() + static_cast<long>(orderAt), last.end());
        if (order.size() < 3 || !order[0].isWord("ORDER") || !order[1].isWord("BY"))
            syntaxNear(order[0]);
    }

    bool compound = operands.size() > 1;
    bool wrapped = false;
    for (auto& op : operands) {
        if (op.front().kind == TokenKind::Group) {
            if (op.size() != 1)
                syntaxNear(op[1]);
            Token g = std::move(op.front());
            Tokens inner = std::move(g.children);
            if (inner.empty())
                syntaxNear(g);
            query(inner);
            if (!compound && order.empty()) {
                // A query in parentheses alone: the parentheses go.
                inner.front().lead = g.lead;
                op = std::move(inner);
            } else if (endsWithOrderOrLimit(inner) || !compound) {
                op = Tokens{makeWord("SELECT", g.lead), makeOp("*"), makeWord("FROM"),
                            makeGroup(std::move(inner))};
                wrapped = true;
            } else {
                inner.front().lead = g.lead;
                op = std::move(inner);
            }
        } else if (op.front().isWord("SELECT")) {
            select(op, compound, false);
        } else {
            syntaxNear(op.front());
        }
    }

    if (!order.empty()) {
        // The whole's ORDER BY names result columns: a qualified P.NAME is the column NAME.
        if (compound || wrapped) {
            for (size_t i = 2; i + 2 < order.size(); ++i) {
                bool start = order[i - 1].isWord("BY") || order[i - 1].kind == TokenKind::Comma;
                if (start && isName(order[i]) && order[i + 1].kind == TokenKind::Dot && isName(order[i + 2])) {
                    std::string lead = order[i].lead;
                    order.erase(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i) + 2);
                    order[i].lead = lead;
                }
            }
        }
        expr(order);
    }

    seq.clear();
    for (size_t i = 0; i < operands.size(); ++i) {
        if (i > 0)
            seq.insert(seq.end(), joins[i - 1].begin(), joins[i - 1].end());
        seq.insert(seq.end(), operands[i].begin(), operands[i].end());
    }
    seq.insert(seq.end(), order.begin(), order.end());
}

void Translator::select(Tokens& seq, bool compoundOperand, bool topLevel)
{
    (void)topLevel;
    size_t i = 1;
    if (i < seq.size() && (seq[i].isWord("DISTINCT") || seq[i].isWord("ALL")))
        ++i;
    Tokens limit;
    if (i < seq.size() && seq[i].isWord("TOP")) {
        if (i + 1 >= seq.size())
            syntaxAtEnd();
        Token count = std::move(seq[i + 1]);
        if (count.kind == TokenKind::Group) {
            if (count.children.size() != 1 || count.children[0].kind != TokenKind::Number)
                raiseUntranslatable("TOP with an expression");
        } else if (count.kind != TokenKind::Number) {
            raiseUntranslatable("TOP " + describe(count));
        }
        if (count.text.find_first_of(".eE") != std::string::npos)
            raiseDialectError("The TOP count must be an integer.");
        std::string lead = seq[i].lead;
        seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
        if (i < seq.size() && seq[i].isWord("PERCENT"))
            raiseUntranslatable("TOP ... PERCENT");
        if (i + 1 < seq.size() && seq[i].isWord("WITH") && seq[i + 1].isWord("TIES"))
            raiseUntranslatable("TOP ... WITH TIES");
        prependLead(seq, i, lead);
        count.lead = " ";
        limit.push_back(makeWord("LIMIT"));
        limit.push_back(std::move(count));
    }
    for (size_t k = 1; k < seq.size(); ++k) {
        if (seq[k].isWord("INTO"))
            raiseUntranslatable("SELECT ... INTO inside another statement");
        if (seq[k].isWord("FOR") || seq[k].isWord("OPTION"))
            raiseUntranslatable("the " + upper(seq[k].text) + " clause");
    }
    expr(seq);
    if (limit.empty())
        return;
    if (compoundOperand) {
        seq.insert(seq.end(), limit.begin(), limit.end());
        std::string lead = seq.front().lead;
        seq.front().lead = "";
        seq = Tokens{makeWord("SELECT", lead), makeOp("*"), makeWord("FROM"), makeGroup(std::move(seq))};
    } else {
        seq.insert(seq.end(), limit.begin(), limit.end());
    }
}

// The rewrites that apply anywhere in a statement, one nesting level at a time.
void Translator::expr(Tokens& seq)
{
    Tokens out;
    out.reserve(seq.size());
    for (size_t i = 0; i < seq.size(); ++i) {
        Token& t = seq[i];
        Token* next = i + 1 < seq.size() ? &seq[i + 1] : nullptr;
        switch (t.kind) {
        case TokenKind::Variable:
            raiseUntranslatable("the variable " + t.text);
        case TokenKind::Group:
            if (t.children.empty() && (out.empty() || out.back().kind != TokenKind::Word ||
                                       isKeywordBeforeGroup(upper(out.back().text))))
                raiseDialectError("Incorrect syntax near ')'.");
            if (isQueryGroup(t))
                query(t.children);
            else
                expr(t.children);
            break;
        case TokenKind::QuotedName:
            if (upper(t.text) == "DBO" && next && next->kind == TokenKind::Dot &&
                i + 2 < seq.size() && isName(seq[i + 2]) &&
                (out.empty() || out.back().kind != TokenKind::Dot)) {
                seq[i + 2].lead = t.lead;
                ++i;
                continue;
            }
            break;
        case TokenKind::Word: {
            std::string u = upper(t.text);
            if (u == "DBO" && next && next->kind == TokenKind::Dot && i + 2 < seq.size() &&
                isName(seq[i + 2]) && (out.empty() || out.back().kind != TokenKind::Dot)) {
                seq[i + 2].lead = t.lead;
                ++i;
                continue;
            }
            if (t.text[0] == '#')
                raiseUntranslatable("the temporary table " + t.text);
            if (u == "COMPUTE")
                raiseUntranslatable("the COMPUTE clause");
            if (u == "IN" && next && next->kind == TokenKind::Group && next->children.empty())
                raiseDialectError("Incorrect syntax near ')': the IN list is empty.");
            if (u == "WITH" && next && next->kind == TokenKind::Group) {
                if (!isHintList(next->children))
                    raiseUntranslatable("WITH (" + (next->children.empty() ? std::string()
                                        : describe(next->children[0])) + ")");
                ++i;  // the hint goes with its WITH
                continue;
            }
            if (u == "CURRENT_TIMESTAMP") {
                t.text = "GETDATE";
                out.push_back(std::move(t));
                out.push_back(makeGroup({}, ""));
                continue;
            }
            if (u == "TOP")
                raiseUntranslatable("TOP outside a SELECT");
            if (next && next->kind == TokenKind::Group && !isKeywordBeforeGroup(u) &&
                (out.empty() || out.back().kind != TokenKind::Dot)) {
                if (isHintList(next->children)) {
                    // The old form T (NOLOCK): the hint goes.
                    out.push_back(std::move(t));
                    ++i;
                    continue;
                }
                auto f = knownFunctions().find(u);
                if (f == knownFunctions().end())
                    raiseUntranslatable("the function " + t.text + "()");
                if (!f->second.empty())
                    t.text = f->second;
            }
            break;
        }
        case TokenKind::Operator: {
            if (t.text == "!<")
                t.text = ">=";
            else if (t.text == "!>")
                t.text = "<=";
            else if (t.text == "^")
                raiseUntranslatable("the operator ^");
            if ((t.text == "*" && next && next->isOp("=") && next->lead.empty()) ||
                (t.text == "=" && next && next->isOp("*") && next->lead.empty() &&
                 !(i + 2 < seq.size() && seq[i + 2].isWord("FROM"))))
                raiseUntranslatable("the old outer join operator *= or =*");
            if (t.text == "+" && ((next && next->kind == TokenKind::String) ||
                                  (!out.empty() && out.back().kind == TokenKind::String)))
                raiseUntranslatable("string concatenation with +");
            if (isComparison(t) && !out.empty()) {
                // column op number: the number converts the column's text, as in SQL Server.
                const Token& left = out.back();
                bool leftIsColumn = isName(left) && !left.isWord("NULL") &&
                                    !(out.size() >= 2 && isArithmetic(out[out.size() - 2]));
                if (leftIsColumn && next && next->kind == TokenKind::String && booleanText(next->text) &&
                    !(i + 2 < seq.size() && isArithmetic(seq[i + 2]))) {
                    // column op 'True': SQL Server converts the text for a bit column, whose
                    // values are numbers here; a text column still compares with the text.
                    size_t from = out.size() - 1;
                    while (from >= 2 && out[from - 1].kind == TokenKind::Dot && isName(out[from - 2]))
                        from -= 2;
                    Tokens column(out.begin() + static_cast<long>(from), out.end());
                    column.front().lead = "";
                    Tokens typeofArgs = column;
                    Tokens inner{makeWord("CASE", ""), makeWord("WHEN"), makeWord("typeof"),
                                 makeGroup(std::move(typeofArgs), ""), makeWord("IN")};
                    Token integer;
                    integer.kind = TokenKind::String;
                    integer.text = "integer";
                    integer.lead = "";
                    Token real = integer;
                    real.text = "real";
                    Tokens kinds{integer, makeComma(), real};
                    kinds[2].lead = " ";
                    inner.push_back(makeGroup(std::move(kinds)));
                    inner.push_back(makeWord("THEN"));
                    inner.push_back(makeWord(booleanText(next->text) == 1 ? "1" : "0"));
                    inner.push_back(makeWord("ELSE"));
                    Token text = *next;
                    text.lead = " ";
                    inner.push_back(std::move(text));
                    inner.push_back(makeWord("END"));
                    std::string lead = next->lead;
                    out.push_back(std::move(t));
                    out.push_back(makeGroup(std::move(inner), lead));
                    ++i;
                    continue;
                }
                size_t j = i + 1;
                bool signedNumber = j + 1 < seq.size() && (seq[j].isOp("-") || seq[j].isOp("+")) &&
                                    seq[j + 1].kind == TokenKind::Number;
                size_t numAt = signedNumber ? j + 1 : j;
                bool rightIsNumber = numAt < seq.size() && seq[numAt].kind == TokenKind::Number &&
                                     !(numAt + 1 < seq.size() && (isArithmetic(seq[numAt + 1]) ||
                                                                  seq[numAt + 1].kind == TokenKind::Dot));
                if (leftIsColumn && rightIsNumber) {
                    Tokens number(std::make_move_iterator(seq.begin() + static_cast<long>(j)),
                                  std::make_move_iterator(seq.begin() + static_cast<long>(numAt) + 1));
                    std::string lead = number.front().lead;
                    out.push_back(std::move(t));
                    out.push_back(makeWord("CAST", lead));
                    out.push_back(numericCast(std::move(number), ""));
                    i = numAt;
                    continue;
                }
                // number op column, the same the other way round.
                bool leftIsNumber = left.kind == TokenKind::Number &&
                                    !(out.size() >= 2 && (isArithmetic(out[out.size() - 2]) ||
                                                          out[out.size() - 2].kind == TokenKind::Dot));
                bool rightIsColumn = next && isName(*next) && !next->isWord("NULL") &&
                                     !(i + 2 < seq.size() && (isArithmetic(seq[i + 2]) ||
                                                              seq[i + 2].kind == TokenKind::Group));
                if (leftIsNumber && rightIsColumn) {
                    Token number = std::move(out.back());
                    out.pop_back();
                    bool sign = !out.empty() && (out.back().isOp("-") || out.back().isOp("+")) &&
                                out.back().lead.empty() == false && number.lead.empty();
                    Tokens n;
                    if (sign) {
                        n.push_back(std::move(out.back()));
                        out.pop_back();
                    }
                    n.push_back(std::move(number));
                    std::string lead = n.front().lead;
                    out.push_back(makeWord("CAST", lead));
                    out.push_back(numericCast(std::move(n), ""));
                }
            }
            break;
        }
        default:
            break;
        }
        out.push_back(std::move(t));
    }
    seq = std::move(out);
}

// INSERT [INTO] T [WITH (hints)] [(columns)] VALUES (...) | SELECT ... | DEFAULT VALUES
void Translator::insert(Tokens& seq)
{
    size_t i = 1;
    if (i >= seq.size())
        syntaxAtEnd();
    if (seq[i].isWord("TOP"))
        raiseUntranslatable("INSERT TOP");
    if (seq[i].isWord("INTO"))
        ++i;
    else
        seq.insert(seq.begin() + 1, makeWord("INTO")), ++i;
    i = nameChain(seq, i);
    dropHints(seq, i);
    if (i < seq.size() && seq[i].kind == TokenKind::Group) {
        for (const auto& c : seq[i].children)
            if (!isName(c) && c.kind != TokenKind::Comma)
                syntaxNear(c);
        ++i;
    }
    if (i >= seq.size())
        syntaxAtEnd();
    Tokens rest(std::make_move_iterator(seq.begin() + static_cast<long>(i)), std::make_move_iterator(seq.end()));
    seq.erase(seq.begin() + static_cast<long>(i), seq.end());
    if (rest[0].isWord("VALUES")) {
        expr(rest);
    } else if (rest[0].isWord("SELECT") || rest[0].kind == TokenKind::Group) {
        query(rest);
    } else if (rest[0].isWord("DEFAULT") && rest.size() == 2 && rest[1].isWord("VALUES")) {
    } else if (rest[0].isWord("EXEC") || rest[0].isWord("EXECUTE")) {
        raiseUntranslatable("INSERT ... EXEC");
    } else {
        syntaxNear(rest[0]);
    }
    seq.insert(seq.end(), rest.begin(), rest.end());
}

// UPDATE T [WITH (hints)] SET ... [WHERE ...]
void Translator::update(Tokens& seq)
{
    if (seq.size() < 2)
        syntaxAtEnd();
    if (seq[1].isWord("TOP"))
        raiseUntranslatable("UPDATE TOP");
    size_t i = nameChain(seq, 1);
    dropHints(seq, i);
    if (i >= seq.size() || !seq[i].isWord("SET"))
        i < seq.size() ? syntaxNear(seq[i]) : syntaxAtEnd();
    if (findWord(seq, "FROM", i) != std::string::npos)
        raiseUntranslatable("UPDATE with a FROM clause");
    Tokens rest(std::make_move_iterator(seq.begin() + static_cast<long>(i)), std::make_move_iterator(seq.end()));
    seq.erase(seq.begin() + static_cast<long>(i), seq.end());
    expr(rest);
    seq.insert(seq.end(), rest.begin(), rest.end());
}

// DELETE [FROM] T [WITH (hints)] [WHERE ...]
void Translator::remove(Tokens& seq)
{
    if (seq.size() < 2)
        syntaxAtEnd();
    if (seq[1].isWord("TOP"))
        raiseUntranslatable("DELETE TOP");
    size_t i = 1;
    if (seq[1].isWord("FROM"))
        ++i;
    else
        seq.insert(seq.begin() + 1, makeWord("FROM")), ++i;
    i = nameChain(seq, i);
    dropHints(seq, i);
    if (findWord(seq, "FROM", i) != std::string::npos)
        raiseUntranslatable("DELETE with a second FROM clause");
    if (i < seq.size() && !seq[i].isWord("WHERE"))
        syntaxNear(seq[i]);
    Tokens rest(std::make_move_iterator(seq.begin() + static_cast<long>(i)), std::make_move_iterator(seq.end()));
    seq.erase(seq.begin() + static_cast<long>(i), seq.end());
    expr(rest);
    seq.insert(seq.end(), rest.begin(), rest.end());
}

namespace {

bool isColumnConstraintStart(const Token& t)
{
    return t.isWord("NOT") || t.isWord("NULL") || t.isWord("CONSTRAINT") || t.isWord("PRIMARY") ||
           t.isWord("UNIQUE") || t.isWord("REFERENCES") || t.isWord("CHECK") || t.isWord("IDENTITY") ||
           t.isWord("COLLATE") || t.isWord("DEFAULT") || t.isWord("FOREIGN");
}

// The sizes SQL Server accepts: n of a text type, precision and scale of a decimal.
void checkTypeArguments(const std::string& type, const Tokens& args)
{
    std::vector<long> values;
    for (const auto& a : args) {
        if (a.kind == TokenKind::Comma)
            continue;
        if (a.isWord("MAX") && (type == "NVARCHAR" || type == "VARCHAR") && args.size() == 1)
            return;
        if (a.kind != TokenKind::Number || a.text.find_first_not_of("0123456789") != std::string::npos ||
            a.text.size() > 9)
            raiseDialectError("Incorrect size '" + describe(a) + "' for the type " + type + ".");
        values.push_back(std::stol(a.text));
    }
    long limit = 0;
    size_t count = 1;
    if (type == "NVARCHAR" || type == "NCHAR")
        limit = 4000;
    else if (type == "VARCHAR" || type == "CHAR")
        limit = 8000;
    else if (type == "DECIMAL" || type == "NUMERIC")
        limit = 38, count = 2;
    else if (type == "FLOAT")
        limit = 53;
    if (values.empty())
        return;
    if (limit == 0 || values.size() > count || values[0] < 1 || values[0] > limit ||
        (values.size() == 2 && values[1] > values[0]))
        raiseDialectError("The size given to the type " + type + " is not valid.");
}

std::vector<Tokens> splitAtCommas(Tokens& seq)
{
    std::vector<Tokens> parts(1);
    for (auto& t : seq) {
        if (t.kind == TokenKind::Comma)
            parts.emplace_back();
        else
            parts.back().push_back(std::move(t));
    }
    return parts;
}

// Drops CLUSTERED / NONCLUSTERED, WITH FILLFACTOR = n, WITH (...) and ON filegroup from a
// constraint or index, which are storage choices SQLite has no use for.
void dropStorageOptions(Tokens& seq, size_t from)
{
    for (size_t i = from; i < seq.size();) {
        if (seq[i].isWord("CLUSTERED") || seq[i].isWord("NONCLUSTERED")) {
            seq.erase(seq.begin() + static_cast<long>(i));
        } else if (seq[i].isWord("WITH") && i + 3 < seq.size() + 0 && seq[i + 1].isWord("FILLFACTOR")) {
            seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(std::min(i + 4, seq.size())));
        } else if (seq[i].isWord("WITH") && i + 1 < seq.size() && seq[i + 1].kind == TokenKind::Group) {
            seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
        } else if (seq[i].isWord("ON") && i + 1 < seq.size() && isName(seq[i + 1]) &&
                   (i + 2 == seq.size())) {
            seq.erase(seq.begin() + static_cast<long>(i), seq.end());
        } else {
            ++i;
        }
    }
}

Tokens columnNames(const Token& group)
{
    Tokens names;
    for (const auto& c : group.children)
        if (isName(c))
            names.push_back(c);
    return names;
}

}  // namespace

// CREATE TABLE T (columns and constraints) [ON filegroup] [TEXTIMAGE_ON filegroup]
Translation Translator::createTable(Tokens& seq)
{
    size_t i = nameChain(seq, 2);
    if (i >= seq.size() || seq[i].kind != TokenKind::Group)
        i < seq.size() ? syntaxNear(seq[i]) : syntaxAtEnd();
    Tokens head(seq.begin(), seq.begin() + static_cast<long>(i));
    for (size_t k = i + 1; k < seq.size(); ++k)
        if (!(seq[k].isWord("ON") || seq[k].isWord("TEXTIMAGE_ON") || isName(seq[k])))
            syntaxNear(seq[k]);
    const std::string tableName = seq[i - 1].text;

    std::vector<Tokens> elements = splitAtCommas(seq[i].children);
    std::string identityColumn;
    long long identitySeed = 1;
    std::vector<std::string> bitColumns, dateColumns;
    std::vector<Tokens> outColumns, outConstraints;

    for (auto& el : elements) {
        if (el.empty())
            raiseDialectError("Incorrect syntax near ','.");
        size_t k = 0;
        if (el[0].isWord("CONSTRAINT")) {
            if (el.size() < 3)
                syntaxAtEnd();
            k = 2;
        }
        if (el[k].isWord("PRIMARY") || el[k].isWord("UNIQUE") || el[k].isWord("FOREIGN") || el[k].isWord("CHECK")) {
            Tokens c(el.begin() + static_cast<long>(k), el.end());
            dropStorageOptions(c, 0);
            for (auto& t : c)
                if (t.kind == TokenKind::Group)
                    for (size_t x = 0; x < t.children.size(); ++x)
                        if (t.children[x].isWord("ASC") || t.children[x].isWord("DESC"))
                            t.children.erase(t.children.begin() + static_cast<long>(x--));
            if (c[0].isWord("CHECK") && c.size() > 1 && c[1].kind == TokenKind::Group)
                expr(c[1].children);
            outConstraints.push_back(std::move(c));
            continue;
        }
        // A column: name type [(args)] constraints...
        if (!isName(el[0]))
            syntaxNear(el[0]);
        if (el.size() < 2 || el[1].kind != TokenKind::Word)
            el.size() < 2 ? syntaxAtEnd() : syntaxNear(el[1]);
        Token name = el[0];
        std::string type = upper(el[1].text);
        k = 2;
        Tokens typeArgs;
        if (k < el.size() && el[k].kind == TokenKind::Group)
            typeArgs = el[k++].children;
        if (type == "INTEGER")
            type = "INT";
        if (type == "DOUBLE" || type == "NATIONAL" || type == "CHARACTER")
            raiseUntranslatable("the data type " + el[1].text + " " + (k < el.size() ? describe(el[k]) : ""));

        std::string declared = type;
        if (!typeArgs.empty()) {
            Token g = makeGroup(typeArgs, "");
            declared += render(Tokens{g});
        }
        auto info = describeDeclaredType(declared);
        if (!info)
            raiseUntranslatable("the data type " + el[1].text);
        checkTypeArguments(type, typeArgs);

        bool identity = false;
        Tokens constraints;
        while (k < el.size()) {
            Token& t = el[k];
            if (t.isWord("IDENTITY")) {
                identity = true;
                ++k;
                if (k < el.size() && el[k].kind == TokenKind::Group) {
                    auto args = el[k].children;
                    if (args.size() != 3 || args[0].kind != TokenKind::Number || args[1].kind != TokenKind::Comma ||
                        args[2].kind != TokenKind::Number)
                        syntaxNear(el[k]);
                    auto [end, ec] = std::from_chars(args[0].text.data(), args[0].text.data() + args[0].text.size(),
                                                     identitySeed);
                    if (ec != std::errc() || end != args[0].text.data() + args[0].text.size() || identitySeed < 1)
                        raiseDialectError("The identity seed '" + args[0].text + "' must be a positive integer.");
                    if (args[2].text != "1")
                        raiseUntranslatable("IDENTITY with an increment other than 1");
                    ++k;
                }
            } else if (t.isWord("NOT") && k + 1 < el.size() && el[k + 1].isWord("NULL")) {
                constraints.push_back(makeWord("NOT"));
                constraints.push_back(makeWord("NULL"));
                k += 2;
            } else if (t.isWord("NULL")) {
                ++k;  // nullable is SQLite's default
            } else if (t.isWord("CONSTRAINT")) {
                k += 2;  // a constraint's name is of no use here
            } else if (t.isWord("PRIMARY") && k + 1 < el.size() && el[k + 1].isWord("KEY")) {
                k += 2;
                while (k < el.size() && (el[k].isWord("CLUSTERED") || el[k].isWord("NONCLUSTERED") ||
                                         el[k].isWord("ASC") || el[k].isWord("DESC")))
                    ++k;
                if (!identity) {
                    constraints.push_back(makeWord("PRIMARY"));
                    constraints.push_back(makeWord("KEY"));
                }
            } else if (t.isWord("UNIQUE")) {
                ++k;
                while (k < el.size() && (el[k].isWord("CLUSTERED") || el[k].isWord("NONCLUSTERED")))
                    ++k;
                constraints.push_back(makeWord("UNIQUE"));
            } else if (t.isWord("DEFAULT")) {
                ++k;
                Tokens value;
                while (k < el.size() && !isColumnConstraintStart(el[k]))
                    value.push_back(el[k++]);
                if (value.empty())
                    syntaxAtEnd();
                expr(value);
                bool simple = value.size() == 1 && (value[0].kind == TokenKind::String ||
                                                    value[0].kind == TokenKind::Number ||
                                                    value[0].isWord("NULL") || value[0].kind == TokenKind::Group);
                constraints.push_back(makeWord("DEFAULT"));
                if (simple) {
                    value[0].lead = " ";
                    constraints.insert(constraints.end(), value.begin(), value.end());
                } else {
                    value.front().lead = "";
                    constraints.push_back(makeGroup(std::move(value)));
                }
            } else if (t.isWord("CHECK") && k + 1 < el.size() && el[k + 1].kind == TokenKind::Group) {
                Token g = el[k + 1];
                expr(g.children);
                constraints.push_back(makeWord("CHECK"));
                constraints.push_back(std::move(g));
                k += 2;
            } else if (t.isWord("REFERENCES")) {
                constraints.push_back(el[k++]);
                while (k < el.size() && !isColumnConstraintStart(el[k]))
                    constraints.push_back(el[k++]);
            } else if (t.isWord("COLLATE")) {
                raiseUntranslatable("the COLLATE clause");
            } else {
                raiseUntranslatable("the column option " + describe(t));
            }
        }

        Tokens col{name};
        col.front().lead = "\n    ";
        if (identity) {
            if (!identityColumn.empty())
                raiseDialectError("Multiple identity columns specified for table '" + tableName + "'.");
            if (type != "INT" && type != "BIGINT" && type != "SMALLINT" && type != "TINYINT" &&
                type != "DECIMAL" && type != "NUMERIC")
                raiseDialectError("Identity column '" + name.text + "' must be of an integer type.");
            identityColumn = name.text;
            for (const char* w : {"INTEGER", "PRIMARY", "KEY", "AUTOINCREMENT"})
                col.push_back(makeWord(w));
        } else {
            col.push_back(makeWord(declared));
            if (info->name == "datetime" || info->name == "smalldatetime") {
                col.push_back(makeWord("COLLATE"));
                col.push_back(makeWord("SQLSERVER_DATE"));
                dateColumns.push_back(name.text);
            } else if (info->octetLength) {
                col.push_back(makeWord("COLLATE"));
                col.push_back(makeWord("SQLSERVER_CI"));
            } else if (info->name == "bit") {
                bitColumns.push_back(name.text);
            }
        }
        col.insert(col.end(), constraints.begin(), constraints.end());
        outColumns.push_back(std::move(col));
    }

    // The identity column is SQLite's row id; a key on other columns stays a unique key.
    for (auto& c : outConstraints) {
        if (c[0].isWord("PRIMARY") && !identityColumn.empty()) {
            Tokens names = c.size() > 2 ? columnNames(c[2]) : Tokens{};
            if (names.size() == 1 && upper(names[0].text) == upper(identityColumn)) {
                c.clear();
                continue;
            }
            c.erase(c.begin());
            c[0] = makeWord("UNIQUE");
        }
    }

    Tokens body;
    bool firstElement = true;
    for (auto* list : {&outColumns, &outConstraints}) {
        for (auto& el : *list) {
            if (el.empty())
                continue;
            if (!firstElement)
                body.push_back(makeComma());
            if (list == &outConstraints)
                el.front().lead = "\n    ";
            body.insert(body.end(), el.begin(), el.end());
            firstElement = false;
        }
    }
    Tokens out = head;
    Token g = makeGroup(std::move(body));
    g.closeLead = "\n";
    out.push_back(std::move(g));

    Translation r;
    r.sql = render(out);

    auto quoted = [](const std::string& n) {
        std::string q = "\"";
        for (char c : n) {
            if (c == '"')
                q += '"';
            q += c;
        }
        return q + "\"";
    };
    const std::string table = quoted(tableName);
    if (identityColumn.size() && identitySeed != 1)
        r.sql += ";\nINSERT INTO sqlite_sequence (name, seq) VALUES ('" + tableName + "', " +
                 std::to_string(identitySeed - 1) + ")";
    if (!bitColumns.empty() || !dateColumns.empty()) {
        // Values as SQL Server stores them: any non-zero bit is 1, dates in the one stored form.
        std::string set, when, of;
        for (const auto& c : bitColumns) {
            addItem(set, ", ", quoted(c) + " = SQLSERVER_BIT(" + quoted(c) + ")");
            addItem(when, " OR ", "NEW." + quoted(c) + " NOT IN (0, 1)");
            addItem(of, ", ", quoted(c));
        }
        for (const auto& c : dateColumns) {
            addItem(set, ", ", quoted(c) + " = SQLSERVER_DATETIME(" + quoted(c) + ")");
            addItem(when, " OR ", "(NEW." + quoted(c) + " IS NOT NULL AND (typeof(NEW." +
                    quoted(c) + ") <> 'text' OR NEW." + quoted(c) + " COLLATE BINARY <> SQLSERVER_DATETIME(NEW." +
                    quoted(c) + ")))");
            addItem(of, ", ", quoted(c));
        }
        std::string action = " FOR EACH ROW WHEN " + when + "\nBEGIN UPDATE " + table + " SET " + set +
                             " WHERE rowid = NEW.rowid; END";
        r.sql += ";\nCREATE TRIGGER " + quoted(tableName + "_sqlserver_values_insert") + " AFTER INSERT ON " +
                 table + action;
        r.sql += ";\nCREATE TRIGGER " + quoted(tableName + "_sqlserver_values_update") + " AFTER UPDATE OF " +
                 of + " ON " + table + action;
    }
    return r;
}

// CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON T (columns) [WITH ...] [ON filegroup]
void Translator::createIndex(Tokens& seq)
{
    size_t i = 1;
    if (i < seq.size() && seq[i].isWord("UNIQUE"))
        ++i;
    if (i < seq.size() && (seq[i].isWord("CLUSTERED") || seq[i].isWord("NONCLUSTERED")))
        seq.erase(seq.begin() + static_cast<long>(i));
    if (i >= seq.size() || !seq[i].isWord("INDEX"))
        raiseUntranslatable(i < seq.size() ? "CREATE " + describe(seq[i]) : "CREATE");
    ++i;
    if (i >= seq.size() || !isName(seq[i]))
        i < seq.size() ? syntaxNear(seq[i]) : syntaxAtEnd();
    ++i;
    if (i >= seq.size() || !seq[i].isWord("ON"))
        i < seq.size() ? syntaxNear(seq[i]) : syntaxAtEnd();
    i = nameChain(seq, i + 1);
    if (i >= seq.size() || seq[i].kind != TokenKind::Group)
        i < seq.size() ? syntaxNear(seq[i]) : syntaxAtEnd();
    for (const auto& c : seq[i].children)
        if (!(isName(c) || c.kind == TokenKind::Comma))
            syntaxNear(c);
    ++i;
    if (i < seq.size() && seq[i].isWord("INCLUDE"))
        raiseUntranslatable("an index with INCLUDE columns");
    dropStorageOptions(seq, i);
    if (i < seq.size())
        syntaxNear(seq[i]);
}

// set TRANSACTION ISOLATION LEVEL ...: SQLite reads committed data only, whatever is asked.
Translation Translator::setStatement(Tokens& seq)
{
    if (seq.size() >= 5 && seq[1].isWord("TRANSACTION") && seq[2].isWord("ISOLATION") && seq[3].isWord("LEVEL")) {
        std::string level;
        for (size_t i = 4; i < seq.size(); ++i) {
            if (seq[i].kind != TokenKind::Word)
                syntaxNear(seq[i]);
            addItem(level, " ", upper(seq[i].text));
        }
        static const std::set<std::string> levels = {"READ UNCOMMITTED", "READ COMMITTED", "REPEATABLE READ",
                                                      "SERIALIZABLE", "SNAPSHOT"};
        if (!levels.count(level))
            raiseDialectError("Incorrect syntax near '" + level + "'.");
        Translation r;
        r.action = Action::SetIsolationLevel;
        r.detail = level;
        return r;
    }
    raiseUntranslatable("the SET option " + (seq.size() > 1 ? describe(seq[1]) : std::string()));
}

Translation Translator::transaction(Tokens& seq, Action action)
{
    size_t i = 1;
    if (i < seq.size() && (seq[i].isWord("TRAN") || seq[i].isWord("TRANSACTION") ||
                           (action != Action::BeginTransaction && seq[i].isWord("WORK"))))
        ++i;
    else if (action == Action::BeginTransaction)
        raiseUntranslatable(i < seq.size() ? "BEGIN " + describe(seq[i]) : "a BEGIN ... END block");
    if (i < seq.size() && isName(seq[i]) && !seq[i - 1].isWord("WORK"))
        ++i;  // a transaction name: transactions do not nest, so the name changes nothing
    if (i < seq.size())
        syntaxNear(seq[i]);
    Translation r;
    r.action = action;
    // The write lock at once, as the provider's own transactions take it: a transaction that
    // read first could not upgrade while another one writes, and would fail instead of waiting.
    r.sql = action == Action::BeginTransaction    ? "BEGIN IMMEDIATE"
            : action == Action::CommitTransaction ? "COMMIT"
                                                  : "ROLLBACK";
    return r;
}

namespace {

// sp_getapplock's arguments, by name (@Resource = 'x') or in their order: the resource of
// an exclusive lock that the transaction holds.
std::string appLockResource(std::vector<Tokens>& args)
{
    static const char* const order[] = {"@Resource", "@LockMode", "@LockOwner", "@LockTimeout", "@DbPrincipal"};
    std::map<std::string, std::string> given;  // by the parameter's name as declared
    size_t position = 0;
    bool named = false;
    for (auto& a : args) {
        std::string name;
        const Token* value = nullptr;
        if (a.size() == 3 && a[0].kind == TokenKind::Variable && a[1].isOp("=")) {
            named = true;
            auto declared = std::find_if(std::begin(order), std::end(order),
                                         [&](const char* n) { return equalsNoCase(a[0].text, n); });
            if (declared == std::end(order))
                raiseDialectError("Procedure or function 'sp_getapplock' has no parameter named '" + a[0].text + "'.");
            name = *declared;
            value = &a[2];
        } else if (a.size() == 1 && !named && position < std::size(order)) {
            name = order[position++];
            value = &a[0];
        } else {
            raiseUntranslatable("an sp_getapplock argument other than @name = text");
        }
        if (name == "@LockTimeout" || name == "@DbPrincipal")
            raiseUntranslatable("sp_getapplock with " + name);
        if (value->kind != TokenKind::String && !isName(*value))
            raiseUntranslatable("an sp_getapplock argument other than @name = text");
        given[name] = argumentText(*value);
    }
    for (const char* required : {"@Resource", "@LockMode"})
        if (!given.count(required))
            raiseDialectError(std::string("Procedure or function 'sp_getapplock' expects parameter '") + required +
                              "', which was not supplied.");
    const std::string& resource = given["@Resource"];
    if (resource.empty() || resource.size() > 255)
        raiseDialectError("The resource of sp_getapplock must be 1 to 255 characters long.");
    if (!equalsNoCase(given["@LockMode"], "Exclusive"))
        raiseUntranslatable("sp_getapplock in the lock mode " + given["@LockMode"]);
    if (given.count("@LockOwner") && !equalsNoCase(given["@LockOwner"], "Transaction"))
        raiseUntranslatable("sp_getapplock owned by the " + given["@LockOwner"]);
    return resource;
}

}  // namespace

ProcedureCall procedureCall(Tokens& seq)
{
    size_t i = seq[0].isWord("EXEC") || seq[0].isWord("EXECUTE") ? 1 : 0;
    if (i >= seq.size())
        syntaxAtEnd();
    dropOwner(seq, i);
    const Token& proc = seq[i];
    std::vector<Tokens> args;
    if (i + 1 < seq.size()) {
        Tokens rest(seq.begin() + static_cast<long>(i) + 1, seq.end());
        args = splitAtCommas(rest);
    }
    if (proc.isWord("SP_GETAPPLOCK"))
        return {ProcedureCall::Procedure::AppLock, appLockResource(args)};
    for (const auto& a : args)
        if (a.size() != 1 || !(a[0].kind == TokenKind::String || isName(a[0])))
            raiseUntranslatable("a procedure argument other than a name or text");
    if (proc.isWord("SP_TABLEOPTION")) {
        if (args.size() != 3)
            raiseDialectError("Procedure 'sp_tableoption' expects three arguments.");
        return {ProcedureCall::Procedure::TableOption, {}};
    }
    if (proc.isWord("SP_COLUMNS")) {
        if (args.size() != 1)
            raiseUntranslatable("sp_columns with arguments other than the table name");
        return {ProcedureCall::Procedure::Columns, procedureTableName(args[0][0])};
    }
    raiseUntranslatable("the stored procedure " + describe(proc));
}

// sp_columns 'T' and sp_tableoption 'T', 'option', 'value', with or without EXEC.
Translation Translator::storedProcedure(Tokens& seq)
{
    ProcedureCall call = procedureCall(seq);
    Translation r;
    if (call.procedure != ProcedureCall::Procedure::Columns) {
        // A table option changes nothing here. An application lock needs nothing either: a
        // transaction holds the database's write lock from its start (BEGIN IMMEDIATE), so
        // a second one waits for it as for the lock.
        r.action = Action::NoEffect;
        r.detail = call.procedure == ProcedureCall::Procedure::AppLock ? "sp_getapplock" : "sp_tableoption";
        return r;
    }
    const std::string& table = call.name;
    std::string lit;
    for (char c : table) {
        if (c == '\'')
            lit += '\'';
        lit += c;
    }
    lit = "'" + lit + "'";
    auto f = [](const char* field) {
        return std::string("SQLSERVER_COLUMN_INFO(type, '") + field + "') AS " + field;
    };
    r.returnsRows = true;
    r.sql = "SELECT main AS TABLE_QUALIFIER, 'dbo' AS TABLE_OWNER, " + lit + " AS TABLE_NAME, name AS COLUMN_NAME, " +
            f("DATA_TYPE") + ", " + f("TYPE_NAME") + ", " + f("PRECISION") + ", " + f("LENGTH") + ", " + f("SCALE") +
            ", " + f("RADIX") +
            ", CASE WHEN \"notnull\" OR pk THEN 0 ELSE 1 END AS NULLABLE, NULL AS REMARKS, "
            "dflt_value AS COLUMN_DEF, " + f("SQL_DATA_TYPE") + ", " + f("SQL_DATETIME_SUB") + ", " +
            f("CHAR_OCTET_LENGTH") + ", cid + 1 AS ORDINAL_POSITION, "
            "CASE WHEN \"notnull\" OR pk THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, " + f("SS_DATA_TYPE") +
            " FROM pragma_table_info(" + lit + ") ORDER BY cid";
    // "main" would name a column; the qualifier is the database's name.
    r.sql.replace(r.sql.find("main AS"), 4, "'main'");
    return r;
}

}  // namespace platform::ado::dialect
