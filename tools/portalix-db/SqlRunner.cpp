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

StatementRunner::StatementRunner(Database& db, const SqlRunOptions& options, std::ostream& out, std::ostream& err)
    : m_db(db), m_options(options), m_out(out), m_err(err)
{
}

bool StatementRunner::run(const Batch& statement)
{
    ++m_number;
    ResultWriter writer(m_out);
    try {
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
