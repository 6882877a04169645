// PostgresTranslator: the rewriting rules from SQL Server statements to PostgreSQL.
#include "platform/ado/dialect/PostgresTranslator.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include "platform/ado/dialect/DialectError.h"
#include "platform/ado/dialect/PostgresLocks.h"
#include "platform/ado/dialect/PostgresSemantics.h"
#include "platform/ado/dialect/SqlServerType.h"
#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/ado/dialect/Translator.h"
#include "platform/automation/AsciiText.h"

namespace platform::ado::dialect {

namespace {

std::string upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A name as a quoted identifier.
std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

bool isTableHint(const Token& t)
{
    static const std::set<std::string> hints = {
        "NOLOCK", "HOLDLOCK", "TABLOCK", "TABLOCKX", "UPDLOCK", "ROWLOCK", "PAGLOCK", "READPAST", "XLOCK",
        "READUNCOMMITTED", "READCOMMITTED", "REPEATABLEREAD", "SERIALIZABLE", "NOWAIT", "NOEXPAND"};
    return t.kind == TokenKind::Word && hints.count(upper(t.text)) > 0;
}

// WITH ( hint [, hint ...] )
bool isHintGroup(const Token& g)
{
    if (g.kind != TokenKind::Group || g.children.empty())
        return false;
    bool expectHint = true;
    for (size_t i = 0; i < g.children.size(); ++i) {
        const Token& t = g.children[i];
        if (expectHint) {
            // INDEX(name) and INDEX = name pick an index; the planner picks its own here.
            if (t.isWord("INDEX")) {
                if (i + 1 < g.children.size() && g.children[i + 1].kind == TokenKind::Group)
                    ++i;
                else if (i + 2 < g.children.size() && g.children[i + 1].isOp("="))
                    i += 2;
                else
                    return false;
            } else if (!isTableHint(t)) {
                return false;
            }
        } else if (t.kind != TokenKind::Comma) {
            return false;
        }
        expectHint = !expectHint;
    }
    return !expectHint;
}

bool endsLevel(const Token& t)
{
    return t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT");
}

class Rewriter {
public:
    // LOCK TABLE statements for the hints that hold a table lock to the end of the transaction.
    std::string locks;
    // The key of a statement whose hint locks the key its WHERE fixes; its rows are then
    // read FOR UPDATE. In a batch, whose statements run as one text, a key the text names
    // in full is locked with the lock tables, and any other takes the table lock.
    std::optional<KeyLock> keyLock;
    bool keyLocked = false;
    bool inBatch = false;

    // Rewrites one nesting level and everything inside it.
    void level(Tokens& seq)
    {
        if (!m_top)
            m_top = &seq;
        for (size_t i = 0; i < seq.size(); ++i) {
            Token& t = seq[i];
            switch (t.kind) {
            case TokenKind::String: t.national = false; break;
            case TokenKind::QuotedName: t.text = asciiLower(t.text); break;
            case TokenKind::Group:
                keyRange(t);
                level(t.children);
                break;
            case TokenKind::Word: word(seq, i); break;
            default: break;
            }
        }
        topToLimit(seq);
        nullsLowest(seq);
    }

private:
    const Tokens* m_top = nullptr;  // the statement's own level

    // The pattern after the ILIKE at seq[i]: a literal in SQL Server's syntax becomes an
    // ILIKE pattern (backslash is no escape there), or a regular expression where it holds
    // a character class; a parameter is matched without an escape character.
    static void likePattern(Tokens& seq, size_t& i)
    {
        if (i + 1 >= seq.size())
            return;
        Token& pattern = seq[i + 1];
        bool escapeClause = i + 2 < seq.size() && seq[i + 2].isWord("ESCAPE");
        if (pattern.kind == TokenKind::Param && !escapeClause) {
            seq.insert(seq.begin() + static_cast<long>(i) + 2, makeWord("ESCAPE"));
            Token none;
            none.kind = TokenKind::String;
            none.lead = " ";
            seq.insert(seq.begin() + static_cast<long>(i) + 3, none);
            return;
        }
        if (pattern.kind != TokenKind::String || escapeClause)
            return;
        bool regex = false;
        std::string converted = convertLike(pattern.text, regex);
        pattern.text = converted;
        if (regex) {
            bool negated = i > 0 && seq[i - 1].isWord("NOT");
            seq[i].text = negated ? "!~*" : "~*";
            if (negated) {
                seq[i].lead = seq[i - 1].lead;
                seq.erase(seq.begin() + static_cast<long>(i) - 1);
                --i;
            }
        }
    }

    // A SQL Server LIKE pattern (the body of a literal, quotes doubled) as an ILIKE pattern,
    // or as an anchored regular expression when it holds a character class.
    static std::string convertLike(const std::string& body, bool& regex)
    {
        // Classes of one character that only quote it: [%] [_] [[].
        auto quoting = [&](size_t k) {
            return k + 2 < body.size() && body[k] == '[' && body[k + 2] == ']' &&
                   (body[k + 1] == '%' || body[k + 1] == '_' || body[k + 1] == '[');
        };
        regex = false;
        for (size_t k = 0; k < body.size(); ++k) {
            if (quoting(k))
                k += 2;
            else if (body[k] == '[' && body.find(']', k + 1) != std::string::npos)
                regex = true;
        }
        std::string out;
        if (!regex) {
            for (size_t k = 0; k < body.size(); ++k) {
                if (quoting(k)) {
                    out += body[k + 1] == '[' ? std::string("[") : std::string("\\") + body[k + 1];
                    k += 2;
                } else {
                    out += body[k] == '\\' ? std::string("\\\\") : std::string(1, body[k]);
                }
            }
            return out;
        }
        out = "^";
        for (size_t k = 0; k < body.size(); ++k) {
            char c = body[k];
            if (quoting(k)) {
                out += std::string("\\") + body[k + 1];
                k += 2;
            } else if (c == '%') {
                out += ".*";
            } else if (c == '_') {
                out += ".";
            } else if (c == '[' && body.find(']', k + 1) != std::string::npos) {
                size_t close = body.find(']', k + 1);
                out += '[';
                for (size_t m = k + 1; m < close; ++m)
                    out += body[m] == '\\' ? std::string("\\\\") : std::string(1, body[m]);
                out += ']';
                k = close;
            } else if (std::string_view(".^$*+?(){}|\\[]").find(c) != std::string_view::npos) {
                out += std::string("\\") + c;
            } else {
                out += c;
            }
        }
        return out + "$";
    }

    // A column reference at seq[at] ("A" or "T.A"): its length in tokens, or 0.
    static size_t columnAt(const Tokens& seq, size_t at)
    {
        auto name = [&](size_t k) {
            return k < seq.size() && (seq[k].kind == TokenKind::Word || seq[k].kind == TokenKind::QuotedName);
        };
        if (!name(at))
            return 0;
        if (at + 2 < seq.size() && seq[at + 1].kind == TokenKind::Dot && name(at + 2))
            return 3;
        return 1;
    }

    static bool sameTokens(const Tokens& seq, size_t a, const Tokens& other, size_t b, size_t n)
    {
        for (size_t k = 0; k < n; ++k) {
            if (b + k >= other.size() || seq[a + k].kind != other[b + k].kind ||
                asciiLower(seq[a + k].text) != asciiLower(other[b + k].text))
                return false;
        }
        return true;
    }

    // The key predicate of key-set paging, "(A > v or (A = v and ...))", gets "A >= v and"
    // in front: the same rows, and an index on A can start at v instead of scanning from
    // the first row.
    static void keyRange(Token& group)
    {
        static const char* rangeDone = "(range";  // marks the predicate already given its range
        Tokens& c = group.children;
        size_t n = columnAt(c, 0);
        if (group.text == rangeDone || n == 0 || n + 4 != c.size() || !c[n].isOp(">") || !c[n + 2].isWord("OR"))
            return;
        const Token& value = c[n + 1];
        if (value.kind != TokenKind::String && value.kind != TokenKind::Number)
            return;
        const Token& inner = c[n + 3];
        if (inner.kind != TokenKind::Group || columnAt(inner.children, 0) != n ||
            !sameTokens(c, 0, inner.children, 0, n) || inner.children.size() < n + 3 ||
            !inner.children[n].isOp("=") || inner.children[n + 1].kind != value.kind ||
            inner.children[n + 1].place != value.place || inner.children[n + 1].text != value.text ||
            !inner.children[n + 2].isWord("AND"))
            return;
        // "A = v AND B > w OR C = 1" is not the tie-break of A alone: the range would drop rows.
        for (const Token& t : inner.children)
            if (t.isWord("OR"))
                return;
        Tokens range(c.begin(), c.begin() + static_cast<long>(n));
        range.push_back(makeOp(">="));
        range.push_back(value);
        range.push_back(makeWord("AND"));
        Token original = makeGroup(std::move(c));
        original.text = rangeDone;
        c = std::move(range);
        c.push_back(std::move(original));
    }

    // The hints at seq[at + 1] of the table before WITH ("T", "T A", "T AS A"): TABLOCKX holds
    // an exclusive lock (readers go on, writers and other lockers wait), HOLDLOCK a shared one
    // (writers wait), UPDLOCK with HOLDLOCK one that only one transaction holds at a time:
    // on the key the statement's WHERE fixes where it fixes one, else on the table.
    void lockFor(const Tokens& seq, size_t at)
    {
        bool exclusive = false, hold = false, update = false, wholeTable = false;
        for (const Token& h : seq[at + 1].children) {
            exclusive = exclusive || h.isWord("TABLOCKX") || h.isWord("XLOCK");
            hold = hold || h.isWord("HOLDLOCK") || h.isWord("SERIALIZABLE") || h.isWord("REPEATABLEREAD");
            update = update || h.isWord("UPDLOCK");
            wholeTable = wholeTable || h.isWord("TABLOCK");
        }
        // A writer that only shares the lock would deadlock with a second one waiting to write.
        bool writes = !seq.empty() && (seq[0].isWord("INSERT") || seq[0].isWord("UPDATE") || seq[0].isWord("DELETE"));
        const char* mode = exclusive              ? "EXCLUSIVE"
                           : hold && (update || writes) ? "SHARE ROW EXCLUSIVE"
                           : hold                 ? "SHARE"
                                                  : nullptr;
        auto isName = [](const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; };
        if (!mode || at == 0 || !isName(seq[at - 1]))
            return;
        size_t table = at - 1;
        if (table >= 2 && seq[table - 1].isWord("AS") && isName(seq[table - 2]))
            table -= 2;
        else if (table >= 1 && isName(seq[table - 1]) && !seq[table - 1].isWord("FROM") &&
                 !seq[table - 1].isWord("JOIN") && !seq[table - 1].isWord("INTO") && !seq[table - 1].isWord("UPDATE") &&
                 !seq[table - 1].isWord("DELETE"))
            table -= 1;
        // SQL Server locks the key range of an UPDLOCK, HOLDLOCK look-up, so a writer of
        // another key never waits: here an advisory lock on the key stands in for it.
        if (hold && update && !exclusive && !wholeTable && &seq == m_top && !keyLocked) {
            auto key = postgresKeyLock(seq, table, at);
            if (key && !inBatch) {
                keyLock = std::move(key);
                keyLocked = true;
                return;
            }
            if (key && key->literalOnly()) {
                std::vector<std::string> values;
                for (const auto& c : key->columns)
                    values.push_back(c.value);
                locks += advisoryLockStatement(key->id(values));
                keyLocked = true;
                return;
            }
        }
        locks += "LOCK TABLE " + quoted(asciiLower(seq[table].text)) + " IN " + mode + " MODE; ";
    }

    void word(Tokens& seq, size_t& i)
    {
        Token& t = seq[i];
        bool call = i + 1 < seq.size() && seq[i + 1].kind == TokenKind::Group && seq[i + 1].lead.empty();
        if (t.isWord("DBO") && i + 1 < seq.size() && seq[i + 1].kind == TokenKind::Dot) {
            std::string lead = t.lead;
            seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
            if (i < seq.size())
                seq[i].lead = lead;
            --i;
            return;
        }
        if (t.isWord("WITH") && i + 1 < seq.size() && isHintGroup(seq[i + 1])) {
            lockFor(seq, i);
            seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(i) + 2);
            --i;
            return;
        }
        if (call && t.isWord("GETDATE") && seq[i + 1].children.empty()) {
            // SQL Server keeps milliseconds in a DATETIME.
            t.text = "LOCALTIMESTAMP";
            seq[i + 1].children = {makeWord("3", "")};
            seq[i + 1].children[0].kind = TokenKind::Number;
            return;
        }
        if (call && t.isWord("ISNULL")) {
            t.text = "COALESCE";
            return;
        }
        if (call && t.isWord("LEN")) {
            // LEN counts without the trailing blanks.
            t.text = "char_length";
            Token inner = makeWord("rtrim", "");
            Token args = makeGroup(std::move(seq[i + 1].children), "");
            seq[i + 1].children = {inner, args};
            return;
        }
        if (t.isWord("LIKE") && i > 0) {
            // Text columns use a nondeterministic collation, which LIKE cannot use: the
            // left operand matches under the database's collation, without letter case.
            t.text = "ILIKE";
            size_t left = seq[i - 1].isWord("NOT") && i > 1 ? i - 2 : i - 1;
            Token name;
            name.kind = TokenKind::QuotedName;
            name.text = "default";
            name.lead = " ";
            Tokens add = {makeWord("COLLATE"), name};
            seq.insert(seq.begin() + static_cast<long>(left) + 1, add.begin(), add.end());
            i += add.size();
            likePattern(seq, i);
            return;
        }
        if (t.isWord("INSERT") && i + 1 < seq.size() && !seq[i + 1].isWord("INTO")) {
            seq.insert(seq.begin() + static_cast<long>(i) + 1, makeWord("INTO"));
            return;
        }
        if (t.isWord("DELETE") && i + 1 < seq.size() && !seq[i + 1].isWord("FROM")) {
            seq.insert(seq.begin() + static_cast<long>(i) + 1, makeWord("FROM"));
            return;
        }
        if (t.kind == TokenKind::Word && (i == 0 || seq[i - 1].kind != TokenKind::Variable))
            t.text = asciiLower(t.text);
    }

    // SELECT [DISTINCT|ALL] TOP n ... becomes ... LIMIT n at the end of the select.
    void topToLimit(Tokens& seq)
    {
        for (size_t i = 0; i < seq.size(); ++i) {
            if (!seq[i].isWord("SELECT"))
                continue;
            size_t j = i + 1;
            if (j < seq.size() && (seq[j].isWord("DISTINCT") || seq[j].isWord("ALL")))
                ++j;
            if (j + 1 >= seq.size() || !seq[j].isWord("TOP"))
                continue;
            Token count = seq[j + 1];
            if (j + 2 < seq.size() && (seq[j + 2].isWord("PERCENT") || seq[j + 2].isWord("WITH")))
                raiseUntranslatable("TOP ... " + upper(seq[j + 2].text));
            if (count.kind != TokenKind::Number && count.kind != TokenKind::Group && count.kind != TokenKind::Param)
                raiseDialectError("Incorrect syntax near 'TOP'.");
            seq.erase(seq.begin() + static_cast<long>(j), seq.begin() + static_cast<long>(j) + 2);
            size_t end = j;
            while (end < seq.size() && !endsLevel(seq[end]))
                ++end;
            if (end < seq.size())
                raiseUntranslatable("TOP in the first operand of a UNION");
            count.lead = " ";
            seq.push_back(makeWord("LIMIT"));
            seq.push_back(count);
        }
    }

    // ORDER BY items sort NULLs first ascending and last descending, as on SQL Server.
    void nullsLowest(Tokens& seq)
    {
        for (size_t i = 0; i + 1 < seq.size(); ++i) {
            if (!(seq[i].isWord("ORDER") && seq[i + 1].isWord("BY")))
                continue;
            size_t k = i + 2;
            size_t itemStart = k;
            auto finish = [&](size_t at) {
                if (at == itemStart)
                    return size_t(0);
                bool desc = seq[at - 1].isWord("DESC");
                for (size_t m = itemStart; m < at; ++m)
                    if (seq[m].isWord("NULLS"))
                        return size_t(0);
                Tokens add = {makeWord("NULLS"), makeWord(desc ? "LAST" : "FIRST")};
                seq.insert(seq.begin() + static_cast<long>(at), add.begin(), add.end());
                return size_t(2);
            };
            while (k < seq.size() && !seq[k].isWord("LIMIT") && !seq[k].isWord("OFFSET") &&
                   !seq[k].isWord("FOR") && !endsLevel(seq[k])) {
                if (seq[k].kind == TokenKind::Comma) {
                    k += finish(k);
                    itemStart = ++k;
                    continue;
                }
                ++k;
            }
            k += finish(k);
            i = k;
        }
    }
};

// Column types of CREATE TABLE: SQL Server names to PostgreSQL ones. Text types become
// the width domains of the SQL Server semantics (the domain a width needs is added to
// `domains`).
std::string columnType(const std::string& name, const Token* args, bool& dropArgs, std::set<std::string>& domains)
{
    std::string n = upper(name);
    dropArgs = true;
    if (n == "NVARCHAR" || n == "VARCHAR" || n == "NCHAR" || n == "CHAR" || n == "SYSNAME") {
        long width = n == "SYSNAME" ? 128 : 1;  // SQL Server's width without an argument is 1
        if (args && args->children.size() == 1 && args->children[0].isWord("MAX"))
            return PostgresTextDomain;
        if (args && args->children.size() == 1 && args->children[0].kind == TokenKind::Number)
            width = std::strtol(args->children[0].text.c_str(), nullptr, 10);
        else if (args)
            raiseDialectError("Incorrect syntax near '" + name + "'.");
        if (width < 1 || width > 4000)
            raiseDialectError("The size (" + std::to_string(width) + ") given to the type '" + name +
                              "' exceeds the maximum allowed (4000).");
        std::string domain = postgresWidthDomain(n == "NCHAR" || n == "CHAR" ? "nchar" : "nvarchar", width);
        domains.insert(domain);
        return domain;
    }
    if (n == "NTEXT" || n == "TEXT")
        return PostgresTextDomain;
    if (n == "BIT")
        return PostgresBitDomain;
    if (n == "DATETIME" || n == "SMALLDATETIME" || n == "DATETIME2")
        return "timestamp(3)";
    if (n == "MONEY" || n == "SMALLMONEY")
        return "numeric(19,4)";
    if (n == "FLOAT")
        return "double precision";
    if (n == "TINYINT")
        return "smallint";
    if (n == "IMAGE" || n == "VARBINARY" || n == "BINARY")
        return "bytea";
    if (n == "UNIQUEIDENTIFIER")
        return "uuid";
    dropArgs = false;
    if (n == "INT" || n == "INTEGER" || n == "SMALLINT" || n == "BIGINT" || n == "REAL" || n == "DECIMAL" ||
        n == "NUMERIC" || n == "DATE")
        return asciiLower(n);
    raiseUntranslatable("the column type " + n);
}

// Makes the width domains a definition uses, before it runs (a domain made earlier stays).
std::string domainPrelude(const std::set<std::string>& domains)
{
    std::string out;
    for (const auto& d : domains) {
        size_t cut = d.rfind('_');
        out += "DO $$BEGIN CREATE DOMAIN " + d + " AS bpchar COLLATE " + PostgresTextCollation +
               " CONSTRAINT " + PostgresWidthConstraint + " CHECK (char_length(VALUE) <= " + d.substr(cut + 1) +
               "); EXCEPTION WHEN duplicate_object THEN NULL; END$$; ";
    }
    return out;
}

bool startsConstraint(const Token& t)
{
    return t.isWord("CONSTRAINT") || t.isWord("PRIMARY") || t.isWord("UNIQUE") || t.isWord("FOREIGN") ||
           t.isWord("CHECK");
}

Translation createTable(Tokens& seq)
{
    // CREATE TABLE name ( definitions ) [ON group]
    size_t g = 2;
    while (g < seq.size() && seq[g].kind != TokenKind::Group)
        ++g;
    if (g >= seq.size())
        raiseDialectError("Incorrect syntax near the end of the statement.");
    seq.resize(g + 1);
    std::vector<Tokens> defs(1);
    for (auto& t : seq[g].children) {
        if (t.kind == TokenKind::Comma)
            defs.emplace_back();
        else
            defs.back().push_back(std::move(t));
    }
    std::string identityColumn;
    std::set<std::string> domains;
    std::vector<std::string> bitColumns;
    std::string table = asciiLower(seq[g - 1].text);
    std::string keyOrder;  // the primary key's columns, NULLs lowest
    Tokens out;
    for (auto& d : defs) {
        if (d.empty())
            raiseDialectError("Incorrect syntax near ','.");
        for (size_t k = 0; k + 1 < d.size(); ++k) {
            if (!(d[k].isWord("PRIMARY") && d[k + 1].isWord("KEY")))
                continue;
            if (!startsConstraint(d[0])) {
                keyOrder = quoted(asciiLower(d[0].text)) + " NULLS FIRST";
                break;
            }
            for (size_t m = k + 2; m < d.size(); ++m) {
                if (d[m].kind != TokenKind::Group)
                    continue;
                const Tokens& cols = d[m].children;
                for (size_t c = 0; c < cols.size(); ++c) {
                    if (cols[c].kind != TokenKind::Word && cols[c].kind != TokenKind::QuotedName)
                        continue;
                    if (cols[c].isWord("ASC") || cols[c].isWord("DESC"))
                        continue;
                    bool desc = c + 1 < cols.size() && cols[c + 1].isWord("DESC");
                    keyOrder += (keyOrder.empty() ? "" : ", ") + quoted(asciiLower(cols[c].text)) +
                                (desc ? " DESC NULLS LAST" : " NULLS FIRST");
                }
                break;
            }
            break;
        }
        if (!startsConstraint(d[0]) && d.size() >= 2) {
            bool dropArgs = false;
            const Token* args = d.size() > 2 && d[2].kind == TokenKind::Group ? &d[2] : nullptr;
            d[1].text = columnType(d[1].text, args, dropArgs, domains);
            if (d[1].text == PostgresBitDomain)
                bitColumns.push_back(asciiLower(d[0].text));
            d[1].kind = TokenKind::Word;
            if (args && dropArgs)
                d.erase(d.begin() + 2);
            for (size_t k = 2; k < d.size(); ++k) {
                if (d[k].isWord("IDENTITY")) {
                    std::string lead = d[k].lead;
                    size_t n = k + 1 < d.size() && d[k + 1].kind == TokenKind::Group ? 2 : 1;
                    // IDENTITY(seed, increment): the sequence starts and steps as declared.
                    std::string options;
                    if (n == 2) {
                        const Tokens& a = d[k + 1].children;
                        if (a.size() == 3 && a[0].kind == TokenKind::Number && a[1].kind == TokenKind::Comma &&
                            a[2].kind == TokenKind::Number)
                            options = "START WITH " + a[0].text + " INCREMENT BY " + a[2].text;
                        else if (!a.empty())
                            raiseDialectError("Incorrect syntax near 'IDENTITY'.");
                    }
                    d.erase(d.begin() + static_cast<long>(k), d.begin() + static_cast<long>(k + n));
                    Tokens gen = {makeWord("GENERATED"), makeWord("BY"), makeWord("DEFAULT"), makeWord("AS"),
                                  makeWord("IDENTITY")};
                    if (!options.empty()) {
                        Token group = makeGroup({makeWord(options, "")}, " ");
                        gen.push_back(group);
                    }
                    gen[0].lead = lead;
                    d.insert(d.begin() + static_cast<long>(k), gen.begin(), gen.end());
                    k += gen.size() - 1;
                    identityColumn = d[0].kind == TokenKind::QuotedName ? asciiLower(d[0].text) : asciiLower(d[0].text);
                } else if (d[k].isWord("CLUSTERED") || d[k].isWord("NONCLUSTERED")) {
                    d.erase(d.begin() + static_cast<long>(k--));
                }
            }
        } else {
            for (size_t k = 0; k < d.size(); ++k)
                if (d[k].isWord("CLUSTERED") || d[k].isWord("NONCLUSTERED"))
                    d.erase(d.begin() + static_cast<long>(k--));
        }
        if (!out.empty())
            out.push_back(makeWord(",", ""));
        d[0].lead = out.empty() ? "" : " ";
        out.insert(out.end(), d.begin(), d.end());
    }
    seq[g].children = std::move(out);
    Rewriter().level(seq);
    Translation r;
    // The hidden row identity: the identity column itself where there is one.
    std::string hidden = std::string(", ") + PostgresRowIdentity + " bigint " +
                         (identityColumn.empty() ? "GENERATED ALWAYS AS IDENTITY"
                                                 : "GENERATED ALWAYS AS (\"" + identityColumn + "\") STORED UNIQUE");
    r.sql = render(seq);
    r.sql.insert(r.sql.size() - 1, hidden);
    r.sql = domainPrelude(domains) + r.sql;
    r.single = domains.empty() && keyOrder.empty() && bitColumns.empty();
    if (!keyOrder.empty()) {
        // ORDER BY sorts NULLs first, which the key's own index cannot serve (a constraint's
        // index keeps PostgreSQL's default order): an index in that order serves it.
        r.sql += "; CREATE INDEX " + quoted("portalix_" + table + "_key_order") + " ON " + quoted(table) + " (" +
                 keyOrder + ")";
    }
    if (!bitColumns.empty()) {
        // A BIT stores 1 for every value other than 0, as SQL Server converts it (-1, the
        // automation True, included).
        std::string function = quoted("portalix_bits_" + table);
        r.sql += "; CREATE OR REPLACE FUNCTION " + function + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN ";
        for (const auto& c : bitColumns)
            r.sql += "NEW." + quoted(c) + " := CASE WHEN NEW." + quoted(c) + " <> 0 THEN 1 ELSE NEW." + quoted(c) +
                     " END; ";
        r.sql += "RETURN NEW; END$$; CREATE TRIGGER portalix_bits BEFORE INSERT OR UPDATE ON " + quoted(table) +
                 " FOR EACH ROW EXECUTE FUNCTION " + function + "()";
    }
    return r;
}

// ALTER TABLE T ADD column type ...: the column type as CREATE TABLE maps it.
Translation alterTableAdd(Tokens& seq)
{
    size_t add = 2;
    while (add < seq.size() && !seq[add].isWord("ADD"))
        ++add;
    std::set<std::string> domains;
    if (add + 2 < seq.size() && !startsConstraint(seq[add + 1]) && !seq[add + 1].isWord("COLUMN")) {
        Token& type = seq[add + 2];
        const Token* args = add + 3 < seq.size() && seq[add + 3].kind == TokenKind::Group ? &seq[add + 3] : nullptr;
        bool dropArgs = false;
        type.text = columnType(type.text, args, dropArgs, domains);
        type.kind = TokenKind::Word;
        if (args && dropArgs)
            seq.erase(seq.begin() + static_cast<long>(add) + 3);
    }
    Rewriter rewriter;
    rewriter.level(seq);
    Translation r;
    r.sql = domainPrelude(domains) + render(seq);
    r.single = domains.empty();
    return r;
}

std::string literal(std::string s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// sp_columns over the catalog: the SQL Server type of each column is read back from the
// translated type (the text domains carry type and width), then described as SQL Server does.
std::string spColumns(const std::string& table)
{
    static const char* fixed[] = {"NTEXT", "BIT", "INTEGER", "INT", "SMALLINT", "BIGINT", "FLOAT",
                                  "REAL", "MONEY", "DATETIME"};
    auto field = [&](const char* name, auto get, const std::string& text, const std::string& decimal) {
        std::string e = "CASE b";
        for (const char* f : fixed) {
            auto t = describeDeclaredType(f);
            e += std::string(" WHEN '") + f + "' THEN " + get(*t);
        }
        e += " WHEN 'NVARCHAR' THEN " + text + " WHEN 'NCHAR' THEN " + text + " WHEN 'DECIMAL' THEN " + decimal;
        return e + " END AS " + name;
    };
    auto num = [](int v) { return std::to_string(v); };
    auto opt = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("NULL"); };
    std::string typeName = "CASE b WHEN 'NVARCHAR' THEN 'nvarchar' WHEN 'NCHAR' THEN 'nchar' WHEN 'DECIMAL' THEN 'decimal'";
    for (const char* f : fixed)
        typeName += std::string(" WHEN '") + f + "' THEN '" + describeDeclaredType(f)->name + "'";
    typeName += " ELSE lower(b) END AS TYPE_NAME";
    auto nv = *describeDeclaredType("NVARCHAR(1)");
    auto dec = *describeDeclaredType("DECIMAL(18,0)");
    std::string fields =
        field("DATA_TYPE", [&](const SqlServerType& t) { return num(t.dataType); },
              "CASE b WHEN 'NCHAR' THEN -8 ELSE -9 END", num(dec.dataType)) +
        ", " + typeName + ", " +
        field("PRECISION", [&](const SqlServerType& t) { return num(t.precision); }, "w", "numeric_precision") + ", " +
        field("LENGTH", [&](const SqlServerType& t) { return num(t.length); }, "2 * w", "numeric_precision + 2") +
        ", " + field("SCALE", [&](const SqlServerType& t) { return opt(t.scale); }, "NULL", "numeric_scale") + ", " +
        field("RADIX", [&](const SqlServerType& t) { return opt(t.radix); }, "NULL", "10") +
        ", CASE WHEN is_nullable = 'YES' THEN 1 ELSE 0 END AS NULLABLE, NULL AS REMARKS, column_default AS COLUMN_DEF, " +
        field("SQL_DATA_TYPE", [&](const SqlServerType& t) { return num(t.sqlDataType); },
              "CASE b WHEN 'NCHAR' THEN -8 ELSE -9 END", num(dec.sqlDataType)) +
        ", " + field("SQL_DATETIME_SUB", [&](const SqlServerType& t) { return opt(t.datetimeSub); }, "NULL", "NULL") +
        ", " + field("CHAR_OCTET_LENGTH", [&](const SqlServerType& t) { return opt(t.octetLength); }, "2 * w", "NULL") +
        ", ordinal_position AS ORDINAL_POSITION, is_nullable AS IS_NULLABLE, " +
        field("SS_DATA_TYPE", [&](const SqlServerType& t) { return num(t.ssDataType); }, num(nv.ssDataType),
              num(dec.ssDataType));
    return "SELECT table_catalog AS TABLE_QUALIFIER, 'dbo' AS TABLE_OWNER, upper(table_name) AS TABLE_NAME, "
           "upper(column_name) AS COLUMN_NAME, " + fields +
           " FROM (SELECT c.*, CASE"
           " WHEN c.domain_name LIKE 'portalix\\_nvarchar\\_%' THEN 'NVARCHAR'"
           " WHEN c.domain_name LIKE 'portalix\\_nchar\\_%' THEN 'NCHAR'"
           " WHEN c.domain_name = '" + std::string(PostgresTextDomain) + "' THEN 'NTEXT'"
           " WHEN c.domain_name = '" + std::string(PostgresBitDomain) + "' THEN 'BIT'"
           " WHEN c.data_type = 'integer' AND c.is_identity = 'YES' THEN 'INTEGER'"
           " WHEN c.data_type = 'integer' THEN 'INT'"
           " WHEN c.data_type = 'double precision' THEN 'FLOAT'"
           " WHEN c.data_type = 'numeric' AND c.numeric_precision = 19 AND c.numeric_scale = 4 THEN 'MONEY'"
           " WHEN c.data_type = 'numeric' THEN 'DECIMAL'"
           " WHEN c.data_type LIKE 'timestamp%' THEN 'DATETIME'"
           " ELSE upper(c.data_type) END AS b,"
           " substring(c.domain_name from '[0-9]+$')::int AS w"
           " FROM information_schema.columns c WHERE c.table_schema = current_schema() AND c.table_name = " +
           literal(table) + " AND c.column_name <> '" + PostgresRowIdentity + "') c ORDER BY ordinal_position";
}

Translation storedProcedure(Tokens& seq)
{
    ProcedureCall call = procedureCall(seq);
    Translation r;
    switch (call.procedure) {
    case ProcedureCall::Procedure::TableOption:
        r.action = Action::NoEffect;
        r.detail = "sp_tableoption";
        r.sql = "SELECT 1 WHERE false";
        return r;
    case ProcedureCall::Procedure::AppLock:
        // Held to the end of the transaction, like the lock tables; nothing outside one.
        r.detail = "sp_getapplock";
        r.sql = "SELECT 1 WHERE false";
        r.lockTables = postgresAppLock(call.name);
        return r;
    case ProcedureCall::Procedure::Columns: break;
    }
    r.returnsRows = true;
    r.sql = spColumns(asciiLower(call.name));
    return r;
}

// CREATE [UNIQUE] [NON]CLUSTERED INDEX: the columns keep NULLs lowest, as ORDER BY does
// here, so that an index serves the ORDER BY it was made for.
void indexNullsLowest(Tokens& seq)
{
    size_t i = 1;
    if (i < seq.size() && seq[i].isWord("UNIQUE"))
        ++i;
    if (i < seq.size() && (seq[i].isWord("CLUSTERED") || seq[i].isWord("NONCLUSTERED")))
        ++i;
    if (i >= seq.size() || !seq[i].isWord("INDEX"))
        return;
    for (; i < seq.size() && seq[i].kind != TokenKind::Group; ++i) {
    }
    if (i >= seq.size())
        return;
    Tokens& cols = seq[i].children;
    size_t start = 0;
    for (size_t k = 0; k <= cols.size(); ++k) {
        if (k < cols.size() && cols[k].kind != TokenKind::Comma)
            continue;
        if (k > start) {
            bool desc = cols[k - 1].isWord("DESC");
            Tokens add = {makeWord("NULLS"), makeWord(desc ? "LAST" : "FIRST")};
            cols.insert(cols.begin() + static_cast<long>(k), add.begin(), add.end());
            k += add.size();
        }
        start = k + 1;
    }
}

// The ORDER BY after the last operand of a UNION names result columns: a table alias
// of an operand ("P.NAME") means the column of that name, as SQL Server reads it.
void unionOrderByNamesColumns(Tokens& seq)
{
    size_t lastSetOp = 0;
    for (size_t i = 0; i < seq.size(); ++i)
        if (endsLevel(seq[i]))
            lastSetOp = i;
    if (lastSetOp == 0)
        return;
    for (size_t i = lastSetOp; i + 1 < seq.size(); ++i) {
        if (!(seq[i].isWord("ORDER") && seq[i + 1].isWord("BY")))
            continue;
        for (size_t k = i + 2; k + 2 < seq.size(); ++k) {
            bool name = seq[k].kind == TokenKind::Word || seq[k].kind == TokenKind::QuotedName;
            bool next = seq[k + 2].kind == TokenKind::Word || seq[k + 2].kind == TokenKind::QuotedName;
            if (name && seq[k + 1].kind == TokenKind::Dot && next) {
                std::string lead = seq[k].lead;
                seq.erase(seq.begin() + static_cast<long>(k), seq.begin() + static_cast<long>(k) + 2);
                seq[k].lead = lead;
            }
        }
        return;
    }
}

Translation statement(Tokens& seq, PlaceWriter* places, bool inBatch)
{
    Translation r;
    const Token& first = seq[0];
    auto tranWord = [&](size_t at) {
        return at < seq.size() && (seq[at].isWord("TRAN") || seq[at].isWord("TRANSACTION") || seq[at].isWord("WORK"));
    };
    if (first.isWord("BEGIN") && (seq.size() == 1 || tranWord(1))) {
        r.action = Action::BeginTransaction;
        r.sql = "BEGIN";
        return r;
    }
    if (first.isWord("COMMIT") || first.isWord("ROLLBACK")) {
        if (seq.size() > 1 && !(tranWord(1) && seq.size() == 2))
            raiseUntranslatable("a named transaction or a savepoint rollback");
        r.action = first.isWord("COMMIT") ? Action::CommitTransaction : Action::RollbackTransaction;
        r.sql = first.isWord("COMMIT") ? "COMMIT" : "ROLLBACK";
        return r;
    }
    if (first.isWord("SET")) {
        if (seq.size() >= 5 && seq[1].isWord("TRANSACTION") && seq[2].isWord("ISOLATION") && seq[3].isWord("LEVEL")) {
            std::string levelText;
            for (size_t k = 4; k < seq.size(); ++k)
                levelText += (levelText.empty() ? "" : " ") + upper(seq[k].text);
            static const std::set<std::string> levels = {"READ UNCOMMITTED", "READ COMMITTED", "REPEATABLE READ",
                                                         "SERIALIZABLE", "SNAPSHOT"};
            if (!levels.count(levelText))
                raiseDialectError("Incorrect syntax near '" + seq[4].text + "'.");
            r.action = Action::SetIsolationLevel;
            r.detail = levelText == "SNAPSHOT" ? "REPEATABLE READ" : levelText;
            r.sql = "SET TRANSACTION ISOLATION LEVEL " + r.detail;
            return r;
        }
        if (seq.size() == 3 && (seq[1].isWord("NOCOUNT") || seq[1].isWord("ANSI_NULLS")) &&
            (seq[2].isWord("ON") || seq[2].isWord("OFF"))) {
            r.action = Action::NoEffect;
            r.detail = "SET " + upper(seq[1].text);
            r.sql = "SELECT 1 WHERE false";
            return r;
        }
        raiseUntranslatable("the SET option " + (seq.size() > 1 ? seq[1].text : std::string()));
    }
    if (first.isWord("EXEC") || first.isWord("EXECUTE") || first.isWord("SP_COLUMNS") ||
        first.isWord("SP_TABLEOPTION") || first.isWord("SP_GETAPPLOCK"))
        return storedProcedure(seq);
    if (first.isWord("CREATE") && seq.size() > 2 && seq[1].isWord("TABLE"))
        return createTable(seq);
    if (first.isWord("ALTER") && seq.size() > 5 && seq[1].isWord("TABLE"))
        return alterTableAdd(seq);
    if (first.isWord("CREATE") && seq.size() > 3 && (seq[1].isWord("CLUSTERED") || seq[1].isWord("NONCLUSTERED")))
        seq.erase(seq.begin() + 1);
    if (first.isWord("CREATE"))
        indexNullsLowest(seq);
    bool rows = first.isWord("SELECT") || (first.kind == TokenKind::Group);
    bool select = first.isWord("SELECT");
    unionOrderByNamesColumns(seq);
    Rewriter rewriter;
    rewriter.inBatch = inBatch;
    rewriter.level(seq);
    // The key's rows stay locked to the end of the transaction, as an update lock does.
    if (rewriter.keyLocked && select) {
        seq.push_back(makeWord("FOR"));
        seq.push_back(makeWord("UPDATE"));
    }
    if (rewriter.keyLock)
        r.keyLock = std::make_shared<const KeyLock>(std::move(*rewriter.keyLock));
    r.sql = render(seq, places);
    r.lockTables = rewriter.locks;
    r.returnsRows = rows;
    return r;
}

}  // namespace

Translation translatePostgres(std::string_view text)
{
    return translatePostgres(SqlTokenizer::tokenize(text), nullptr);
}

Translation translatePostgres(Tokens tokens, PlaceWriter* places)
{
    std::vector<Tokens> statements = splitStatements(std::move(tokens));
    if (statements.size() == 1)
        return statement(statements[0], places, false);
    Translation batch;
    batch.statements = static_cast<int>(statements.size());
    batch.single = false;
    for (auto& s : statements) {
        Translation one = statement(s, places, true);
        if (one.action != Action::Execute)
            raiseUntranslatable("a transaction statement inside a batch");
        batch.sql += (batch.sql.empty() ? "" : "; ") + one.sql;
        batch.lockTables += one.lockTables;
        batch.returnsRows = one.returnsRows;
    }
    return batch;
}

}  // namespace platform::ado::dialect
