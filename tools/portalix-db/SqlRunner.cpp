// Statement loop of the "sql" command.
#include "tools/portalix-db/SqlRunner.h"

#include <cstdio>

#include "platform/automation/Error.h"
#include "tools/portalix-db/ResultWriter.h"

namespace portalixdb {

std::string describeError(int32_t number, const std::string& description)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(number));
    return std::string("error 0x") + hex + ": " + description;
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

int runStatements(Database& db, const std::vector<Batch>& statements, const SqlRunOptions& options,
                  std::ostream& out, std::ostream& err)
{
    ResultWriter writer(out);
    int failures = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        const Batch& statement = statements[i];
        try {
            StatementSink sink(writer, reportsCount(statement.text));
            db.execute(statement.text, sink);
        } catch (const platform::Error& e) {
            ++failures;
            out.flush();
            err << "portalix-db: statement " << (i + 1) << " (line " << statement.firstLine
                << "): " << describeError(e.number(), e.description()) << '\n';
            if (!options.continueOnError)
                break;
        }
    }
    out.flush();
    return failures;
}

}  // namespace portalixdb
