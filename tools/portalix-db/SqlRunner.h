// SqlRunner: the "sql" command. Runs statements one after the other on one connection,
// writes each result to the output and each failure to the error stream, and stops at
// the first failure unless told to go on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/SqlScript.h"

namespace portalixdb {

struct SqlRunOptions {
    bool continueOnError = false;
};

// Runs statements as they come, numbering them from 1.
class StatementRunner {
public:
    StatementRunner(Database& db, const SqlRunOptions& options, std::ostream& out, std::ostream& err);
    // Runs one statement; answers whether the next one may run.
    bool run(const Batch& statement);
    int failures() const { return m_failures; }

private:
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

// "error 0x80040E14: <description>", the number as its 32-bit two's complement.
std::string describeError(int32_t number, const std::string& description);

}  // namespace portalixdb
