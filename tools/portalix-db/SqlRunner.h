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

// Runs the batches; answers the number of statements that failed.
int runStatements(Database& db, const std::vector<Batch>& statements, const SqlRunOptions& options,
                  std::ostream& out, std::ostream& err);

// "error 0x80040E14: <description>", the number as its 32-bit two's complement.
std::string describeError(int32_t number, const std::string& description);

}  // namespace portalixdb
