// CommandLine: the arguments of portalix-db.
//
//   portalix-db create catalog|common|backend "<connection string>"
//   portalix-db seed catalog|common "<connection string>"
//   portalix-db sql [--continue] "<connection string>" [STATEMENT ...]
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace portalixdb {

struct CommandLine {
    enum Verb { Help, Create, Seed, Sql } verb = Help;
    std::string database;             // create, seed
    std::string connectionString;
    bool continueOnError = false;     // sql
    std::vector<std::string> statements;  // sql; none: read standard input
};

// The parsed command line, or the text of the usage error.
struct ParseResult {
    std::optional<CommandLine> command;
    std::string error;
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

extern const char* const usageText;

}  // namespace portalixdb
