// Parsing of schema files. Only the shapes the schema files use are understood:
// CREATE TABLE name (column, ..., [CONSTRAINT name] PRIMARY KEY (...)) and
// CREATE [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX name ON table (...).
#include "tools/portalix-db/SchemaScript.h"

#include <cctype>

#include "platform/automation/Error.h"
#include "tools/portalix-db/SqlScript.h"

namespace portalixdb {

namespace {

// Every parse error is E_FAIL from "portalix-db" and names the batch's first line, not the line of
// the faulty token.
[[noreturn]] void fail(const Batch& batch, const std::string& what)
{
    throw platform::Error(platform::err::E_FAIL, "portalix-db",
                          "schema line " + std::to_string(batch.firstLine) + ": " + what);
}

// A name may be a Word or a Name token; punctuation and literals are refused.
bool isNameToken(const Token& t) { return t.kind == Token::Word || t.kind == Token::Name; }

// "dbo.T" and "T" both name T.
size_t readObjectName(const std::vector<Token>& tokens, size_t i, std::string& name)
{
    // npos means no name stands at i. Otherwise the result is the index just past the name.
    if (i >= tokens.size() || !isNameToken(tokens[i]))
        return std::string::npos;
    name = tokens[i].text;
    // Each "." followed by a name replaces what was read so far, so only the last part is kept:
    // "x.dbo.T" gives T.
    while (i + 2 < tokens.size() && tokens[i + 1].text == "." && isNameToken(tokens[i + 2])) {
        name = tokens[i + 2].text;
        i += 2;
    }
    return i + 1;
}

// An item of the column list that starts with one of these words is a table constraint and is
// skipped rather than taken as a column.
bool isConstraintStart(const Token& t)
{
    for (const char* word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
        if (t.kind == Token::Word && sameWord(t.text, word))
            return true;
    return false;
}

TableDecl parseTable(const Batch& batch, const std::vector<Token>& tokens)
{
    TableDecl table;
    // Reading starts at token 2, because tokens 0 and 1 are CREATE and TABLE.
    size_t i = readObjectName(tokens, 2, table.name);
    if (i == std::string::npos || i >= tokens.size() || tokens[i].text != "(")
        fail(batch, "CREATE TABLE without a name and a column list");
    ++i;
    // Split the list at the commas of depth 0.
    int depth = 0;
    size_t itemBegin = i;
    // An item is the token range [itemBegin, end). Its definition is cut from the batch text from
    // the first token's start to the last token's end, so the spacing inside it is kept as
    // written. For "Id int NOT NULL," the column is Id and the definition is "Id int NOT NULL".
    auto addItem = [&](size_t end) {
        if (itemBegin >= end)
            fail(batch, "empty item in the column list of " + table.name);
        const Token& first = tokens[itemBegin];
        if (isConstraintStart(first))
            return;
        if (!isNameToken(first))
            fail(batch, "column without a name in " + table.name);
        std::string definition(batch.text.substr(first.begin, tokens[end - 1].end - first.begin));
        table.columns.push_back({first.text, definition});
    };
    // Only punctuation matters here. Parentheses raise the depth, so the comma in DECIMAL(10,2)
    // does not split the item.
    for (; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (tokens[i].kind != Token::Punct)
            continue;
        if (t == "(") {
            ++depth;
        } else if (t == ")") {
            // A ')' at depth 0 closes the list, and its last item ends just before it.
            if (depth == 0) {
                addItem(i);
                break;
            }
            --depth;
        } else if (t == "," && depth == 0) {
            addItem(i);
            itemBegin = i + 1;
        }
    }
    if (i >= tokens.size())
        fail(batch, "unclosed column list in " + table.name);
    // The closing ')' must be the batch's last token.
    if (i + 1 != tokens.size())
        fail(batch, "text after the column list of " + table.name);
    if (table.columns.empty())
        fail(batch, "table " + table.name + " has no columns");
    table.sql = batch.text;
    return table;
}

IndexDecl parseIndex(const Batch& batch, const std::vector<Token>& tokens)
{
    IndexDecl index;
    size_t i = 1;
    // Optional words such as UNIQUE or CLUSTERED are skipped up to INDEX. If INDEX is missing, i
    // reaches the end and readObjectName gives npos, which ends in fail. The column list after the
    // table name is not checked.
    while (i < tokens.size() && !sameWord(tokens[i].text, "INDEX"))
        ++i;
    i = readObjectName(tokens, i + 1, index.name);
    if (i == std::string::npos || i >= tokens.size() || !sameWord(tokens[i].text, "ON"))
        fail(batch, "CREATE INDEX without a name and ON");
    i = readObjectName(tokens, i + 1, index.table);
    if (i == std::string::npos)
        fail(batch, "CREATE INDEX " + index.name + " without a table");
    index.sql = batch.text;
    return index;
}

}  // namespace

std::string upperName(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A linear search that compares names with sameWord. The first match wins.
const TableDecl* SchemaScript::table(std::string_view name) const
{
    for (const TableDecl& t : tables)
        if (sameWord(t.name, name))
            return &t;
    return nullptr;
}

SchemaScript parseSchema(std::string_view script)
{
    SchemaScript schema;
    for (const Batch& batch : splitBatches(script)) {
        std::vector<Token> tokens = tokenize(batch.text);
        if (tokens.size() < 3 || !sameWord(tokens[0].text, "CREATE"))
            fail(batch, "only CREATE TABLE and CREATE INDEX belong in a schema file");
        bool isIndex = false;
        // INDEX may stand at token 1, 2 or 3, which covers CREATE UNIQUE CLUSTERED INDEX.
        for (size_t i = 1; i < tokens.size() && i < 4; ++i)
            if (sameWord(tokens[i].text, "INDEX"))
                isIndex = true;
        // TABLE is tested first, so a batch counts as a table whenever token 1 is TABLE.
        if (sameWord(tokens[1].text, "TABLE")) {
            TableDecl table = parseTable(batch, tokens);
            if (schema.table(table.name))
                fail(batch, "table " + table.name + " declared twice");
            schema.tables.push_back(std::move(table));
        } else if (isIndex) {
            IndexDecl index = parseIndex(batch, tokens);
            // schema.table sees only the tables parsed so far, so an index must come after its
            // table in the script.
            if (!schema.table(index.table))
                fail(batch, "index " + index.name + " on undeclared table " + index.table);
            // Index names are compared in upper case, so IX_a and IX_A count as the same index.
            for (const IndexDecl& other : schema.indexes)
                if (upperName(other.name) == upperName(index.name))
                    fail(batch, "index " + index.name + " declared twice");
            schema.indexes.push_back(std::move(index));
        } else {
            fail(batch, "only CREATE TABLE and CREATE INDEX belong in a schema file");
        }
    }
    return schema;
}

}  // namespace portalixdb
