// SqlRunner: the "sql" command. Runs statements one after the other on one connection,
// writes each result to the output and each failure to the error stream, and stops at
// the first failure unless told to go on.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/SqlScript.h"

namespace portalixdb {

struct SqlRunOptions {
    bool continueOnError = false;
};

// Runs statements as they come, numbering them from 1. A batch (an argument, or the
// text between two GO lines) may hold several statements separated by ";"; each runs
// and reports on its own.
class StatementRunner {
public:
    StatementRunner(Database& db, const SqlRunOptions& options, std::ostream& out, std::ostream& err);
    // Runs the statements of a batch; answers whether the next one may run.
    bool run(const Batch& batch);
    int failures() const { return m_failures; }

private:
    bool runOne(const Batch& statement);

    Database& m_db;
    SqlRunOptions m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    int m_number = 0;
    int m_failures = 0;
};

// Runs the batches; answers the number of statements that failed.
int runStatements(Database& db, const std::vector<Batch>& statements, const SqlRunOptions& options,
                  std::ostream& out, std::ostream& err);

// "error 0x80040E14: <description>", the number as its 32-bit two's complement and the
// description with its control characters escaped.
std::string describeError(int32_t number, const std::string& description);

// Control characters as \t, \n, \r, \xHH (C0 and DEL) or \uHHHH (C1), so that text from
// the input cannot act on the terminal that shows a message.
std::string escapeControls(std::string_view text);

// The statements of a batch, cut at the semicolons outside literals, names and
// comments, each with its first line (0 when the batch has none). A batch of nothing
// but blanks, comments and semicolons gives one empty statement, which the runner
// refuses.
std::vector<Batch> splitStatements(const Batch& batch);

}  // namespace portalixdb
