// portalix-db: creates the catalog, common and back-end databases from the schema,
// loads demonstration data, and runs SQL Server statements through the database layer
// from the shell. Exit status: 0 success, 1 a statement or the database failed, 2 a
// usage error.
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/Error.h"
#include "tools/portalix-db/CommandLine.h"
#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/SchemaTool.h"
#include "tools/portalix-db/SqlRunner.h"

using namespace portalixdb;

namespace {

// What a database without the event trigger (made by a user who is no superuser) needs.
constexpr const char* missingEventTrigger =
    "the event trigger portalix_definitions could not be created (only a superuser may create an event "
    "trigger), so programs do not hear of a change of a table made elsewhere: ask a superuser to run "
    "portalix-db create once (it makes the trigger), or restart the programs after every change of a table";

int fail(const std::string& what, const platform::Error& e)
{
    // `what` may quote the connection string as typed.
    std::cerr << "portalix-db: " << escapeControls(what) << ": " << describeError(e.number(), e.description()) << '\n';
    return 1;
}

std::unique_ptr<Database> open(const std::string& cs, bool createIfMissing = false)
{
    return openDatabase(cs, createIfMissing);
}

int runSql(const CommandLine& cl)
{
    std::unique_ptr<Database> db;
    try {
        db = open(cl.connectionString);
    } catch (const platform::Error& e) {
        return fail("cannot open \"" + maskedConnectionString(cl.connectionString) + "\"", e);
    }
    SqlRunOptions options;
    options.continueOnError = cl.continueOnError;
    StatementRunner runner(*db, options, std::cout, std::cerr);
    if (!cl.statements.empty()) {
        // A blank argument is refused like ";", not passed over in silence.
        for (const std::string& s : cl.statements)
            if (!runner.run({s, 0}))
                break;
        return runner.failures() > 0 ? 1 : 0;
    }
    // Each batch runs as soon as its GO line is read, as an administrator typing at the
    // prompt expects.
    BatchSplitter splitter;
    std::string line;
    bool going = true;
    while (going && std::getline(std::cin, line))
        if (auto batch = splitter.addLine(line))
            going = runner.run(*batch);
    if (going)
        if (auto batch = splitter.finish())
            runner.run(*batch);
    return runner.failures() > 0 ? 1 : 0;
}

int runSchema(const CommandLine& cl)
{
    std::unique_ptr<Database> db;
    try {
        db = open(cl.connectionString, true);
    } catch (const platform::Error& e) {
        return fail("cannot open \"" + maskedConnectionString(cl.connectionString) + "\"", e);
    }
    const SchemaScript* schema = schemaNamed(cl.database);
    CreateReport created;
    try {
        if (cl.verb == CommandLine::Create) {
            created = createSchema(*db, *schema);
            std::cout << describe(cl.database, created) << '\n';
        } else {
            SeedReport seeded = seedDatabase(*db, *schema, *seedNamed(cl.database), &created);
            std::cout << describe(cl.database, created) << '\n' << describe(cl.database, seeded) << '\n';
        }
    } catch (const platform::Error& e) {
        return fail(std::string(cl.verb == CommandLine::Create ? "create " : "seed ") + cl.database +
                        " failed, nothing was changed",
                    e);
    }
    for (const std::string& missing : created.notAdded)
        std::cerr << "portalix-db: " << missing << '\n';
    try {
        if (!db->announcesDefinitionChanges())
            std::cerr << "portalix-db: warning: " << missingEventTrigger << '\n';
    } catch (const platform::Error& e) {
        std::cerr << "portalix-db: warning: cannot tell whether the event trigger portalix_definitions exists: "
                  << describeError(e.number(), e.description()) << '\n';
    }
    return created.notAdded.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parseCommandLine(args);
    if (!parsed.command) {
        std::cerr << "portalix-db: " << parsed.error << '\n' << usageText;
        return 2;
    }
    const CommandLine& cl = *parsed.command;
    try {
        switch (cl.verb) {
        case CommandLine::Help:
            std::cout << usageText;
            return 0;
        case CommandLine::Sql:
            return runSql(cl);
        case CommandLine::Create:
        case CommandLine::Seed:
            return runSchema(cl);
        }
    } catch (const platform::Error& e) {
        return fail("failed", e);
    } catch (const std::exception& e) {
        std::cerr << "portalix-db: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
