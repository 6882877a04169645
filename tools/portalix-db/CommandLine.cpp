// Parsing of portalix-db's command line. Options come before the connection string, so
// that a statement argument beginning with "--" (a comment) is never taken for one.
#include "tools/portalix-db/CommandLine.h"

namespace portalixdb {

const char* const usageText =
    "usage:\n"
    "  portalix-db create catalog|common|backend \"<connection string>\"\n"
    "      creates the tables, indexes and columns the database lacks; leaves existing\n"
    "      tables and rows alone\n"
    "  portalix-db seed catalog|common \"<connection string>\"\n"
    "      creates what is missing, then loads the demonstration data (rows already\n"
    "      there are kept)\n"
    "  portalix-db sql [--continue] \"<connection string>\" [STATEMENT ...]\n"
    "      runs SQL Server statements through the database layer: each argument holds\n"
    "      one or more statements separated by \";\"; without any, standard input is\n"
    "      read in batches separated by lines that hold only GO. Every statement's rows\n"
    "      or count is printed\n"
    "connection strings: \"Provider=SQLite;Data Source=PATH\" or\n"
    "  \"Provider=PostgreSQL;Host=...;Port=...;Database=...;User ID=...;Password=...\"\n";

// The result carries either a command or an error text. fail clears the command, so a partly
// filled command is never returned. The help words are recognised only as the first argument.
ParseResult parseCommandLine(const std::vector<std::string>& args)
{
    ParseResult result;
    auto fail = [&](std::string text) {
        result.command.reset();
        result.error = std::move(text);
        return result;
    };
    if (args.empty())
        return fail("no command given");
    CommandLine cl;
    const std::string& verb = args[0];
    if (verb == "-h" || verb == "--help" || verb == "help") {
        cl.verb = CommandLine::Help;
        result.command = cl;
        return result;
    }
    size_t i = 1;
    if (verb == "create" || verb == "seed") {
        cl.verb = verb == "create" ? CommandLine::Create : CommandLine::Seed;
        // create and seed take exactly a database name and a connection string, and nothing more.
        if (args.size() != 3)
            return fail(verb + " takes a database name and a connection string");
        cl.database = args[1];
        // create also knows backend, but seed has demonstration data only for catalog and common.
        bool known = cl.verb == CommandLine::Create
                         ? (cl.database == "catalog" || cl.database == "common" || cl.database == "backend")
                         : (cl.database == "catalog" || cl.database == "common");
        if (!known)
            return fail(cl.verb == CommandLine::Create
                            ? "unknown database \"" + cl.database + "\": expected catalog, common or backend"
                            : "no demonstration data for \"" + cl.database + "\": expected catalog or common");
        cl.connectionString = args[2];
    } else if (verb == "sql") {
        cl.verb = CommandLine::Sql;
        // Options are read until the first argument that does not start with "--", which becomes
        // the connection string, or until "--", which ends the options explicitly. For
        // ["sql","--continue","Provider=…","SELECT 1"] the result has continueOnError set, that
        // connection string and one statement.
        for (; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--") {
                ++i;
                break;
            }
            if (a.rfind("--", 0) != 0)
                break;
            if (a == "--continue")
                cl.continueOnError = true;
            else
                return fail("unknown option " + a);
        }
        if (i >= args.size())
            return fail("sql takes a connection string");
        cl.connectionString = args[i++];
        // All later arguments are statements, even ones starting with "--". The list may be empty,
        // in which case the usage text says standard input is read.
        cl.statements.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    } else {
        return fail("unknown command \"" + verb + "\"");
    }
    // A connection string made only of spaces or tabs is refused for every verb that gets this
    // far.
    if (cl.connectionString.find_first_not_of(" \t") == std::string::npos)
        return fail("the connection string is empty");
    result.command = cl;
    return result;
}

}  // namespace portalixdb
