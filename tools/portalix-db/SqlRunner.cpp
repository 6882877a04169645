// Statement loop of the "sql" command.
#include "tools/portalix-db/SqlRunner.h"

#include <algorithm>
#include <cstdio>

#include "platform/automation/Error.h"
#include "tools/portalix-db/ResultWriter.h"

namespace portalixdb {

std::string describeError(int32_t number, const std::string& description)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(number));
    return std::string("error 0x") + hex + ": " + escapeControls(description);
}

std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls arrive as UTF-8 pairs C2 80..C2 9F; some terminals obey them too.
        bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        char hex[8];
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c1) {
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::vector<Batch> splitStatements(const Batch& batch)
{
    std::vector<Token> tokens;
    try {
        tokens = tokenize(batch.text);
    } catch (const platform::Error&) {
        return {batch};  // an unterminated literal: the database names the fault
    }
    std::vector<Batch> statements;
    auto lineAt = [&](size_t offset) {
        if (batch.firstLine <= 0)
            return 0;
        return batch.firstLine + static_cast<int>(std::count(batch.text.begin(),
                                                             batch.text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    };
    size_t first = 0;  // index of the statement's first token
    for (size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && !(tokens[i].kind == Token::Punct && tokens[i].text == ";"))
            continue;
        if (i > first) {
            size_t begin = tokens[first].begin, end = tokens[i - 1].end;
            statements.push_back({batch.text.substr(begin, end - begin), lineAt(begin)});
        }
        first = i + 1;
    }
    // Nothing but blanks, comments and semicolons: refused by runOne.
    if (statements.empty())
        statements.push_back({std::string(), batch.firstLine});
    return statements;
}

namespace {

// Only statements that change rows report a count, as on SQL Server: CREATE, SET and
// the procedures print nothing.
bool reportsCount(const std::string& sql)
{
    std::vector<Token> tokens;
    try {
        tokens = tokenize(sql);
    } catch (const platform::Error&) {
        return true;
    }
    if (tokens.empty())
        return false;
    for (const char* word : {"INSERT", "UPDATE", "DELETE", "MERGE", "SELECT"})
        if (sameWord(tokens[0].text, word))
            return true;
    return false;
}

class StatementSink : public ResultSink {
public:
    StatementSink(ResultSink& out, bool counts) : m_out(out), m_counts(counts) {}
    void columns(const std::vector<std::string>& names) override { m_out.columns(names); }
    void row(const std::vector<platform::Variant>& values) override { m_out.row(values); }
    void rowsAffected(int64_t count) override
    {
        if (m_counts)
            m_out.rowsAffected(count);
    }

private:
    ResultSink& m_out;
    bool m_counts;
};

}  // namespace

StatementRunner::StatementRunner(Database& db, const SqlRunOptions& options, std::ostream& out, std::ostream& err)
    : m_db(db), m_options(options), m_out(out), m_err(err)
{
}

bool StatementRunner::run(const Batch& batch)
{
    // Each statement of the batch runs on its own, so that each one's rows or count is
    // shown, not only the last one's.
    for (const Batch& statement : splitStatements(batch))
        if (!runOne(statement))
            return false;
    return true;
}

bool StatementRunner::runOne(const Batch& statement)
{
    ++m_number;
    ResultWriter writer(m_out);
    try {
        // Refused here: the database layer runs blank text as nothing at all, and
        // nothing is what the user did not mean.
        if (isBlankSql(statement.text))
            throw platform::Error(static_cast<int32_t>(0x80040E14), "portalix-db", "The statement is empty.");
        StatementSink sink(writer, reportsCount(statement.text));
        m_db.execute(statement.text, sink);
    } catch (const platform::Error& e) {
        ++m_failures;
        m_out.flush();
        m_err << "portalix-db: statement " << m_number;
        if (statement.firstLine > 0)
            m_err << " (line " << statement.firstLine << ")";
        m_err << ": " << describeError(e.number(), e.description()) << '\n';
        m_err.flush();
        return m_options.continueOnError;
    }
    m_out.flush();
    return true;
}

int runStatements(Database& db, const std::vector<Batch>& statements, const SqlRunOptions& options,
                  std::ostream& out, std::ostream& err)
{
    StatementRunner runner(db, options, out, err);
    for (const Batch& statement : statements)
        if (!runner.run(statement))
            break;
    return runner.failures();
}

}  // namespace portalixdb
