// What the command line accepts and refuses, and the masking of passwords in messages.
#include <gtest/gtest.h>

#include "tools/portalix-db/CommandLine.h"
#include "tools/portalix-db/Database.h"

using namespace portalixdb;

// After the connection string of sql, every argument is a statement, even one that starts with
// "--".
TEST(CommandLine, ParsesTheThreeCommands)
{
    ParseResult r = parseCommandLine({"create", "catalog", "Provider=SQLite;Data Source=x.db"});
    ASSERT_TRUE(r.command) << r.error;
    EXPECT_EQ(r.command->verb, CommandLine::Create);
    EXPECT_EQ(r.command->database, "catalog");
    EXPECT_EQ(r.command->connectionString, "Provider=SQLite;Data Source=x.db");

    r = parseCommandLine({"seed", "common", "cs"});
    ASSERT_TRUE(r.command) << r.error;
    EXPECT_EQ(r.command->verb, CommandLine::Seed);

    // --continue, given before the connection string, sets continueOnError.
    r = parseCommandLine({"sql", "--continue", "cs", "SELECT 1", "-- a comment, not an option"});
    ASSERT_TRUE(r.command) << r.error;
    EXPECT_TRUE(r.command->continueOnError);
    EXPECT_EQ(r.command->statements, (std::vector<std::string>{"SELECT 1", "-- a comment, not an option"}));

    // "--" ends the options, so the next argument is taken as the connection string even though it
    // starts with "--". With nothing after it the statement list is empty, and runSql then reads
    // standard input.
    r = parseCommandLine({"sql", "--", "--odd connection string"});
    ASSERT_TRUE(r.command) << r.error;
    EXPECT_EQ(r.command->connectionString, "--odd connection string");
    EXPECT_TRUE(r.command->statements.empty());
}

// Each refusal leaves command empty and carries this exact message, which main prints with the
// usage text before it exits with status 2. A connection string of blanks only counts as empty.
TEST(CommandLine, RefusesWithAReason)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"drop", "catalog", "cs"}, "unknown command \"drop\""},
        {{"create", "orders", "cs"}, "unknown database \"orders\": expected catalog, common or backend"},
        {{"seed", "backend", "cs"}, "no demonstration data for \"backend\": expected catalog or common"},
        {{"create", "catalog"}, "create takes a database name and a connection string"},
        {{"sql"}, "sql takes a connection string"},
        {{"sql", "--verbose", "cs"}, "unknown option --verbose"},
        {{"sql", "  "}, "the connection string is empty"},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine(c.args);
        EXPECT_FALSE(r.command);
        EXPECT_EQ(r.error, c.error);
    }
}

// Both the Password and the pwd keys are masked. A quoted value holding ';', together with the
// blanks around it, becomes *** as a whole, and a string without a password comes back unchanged.
TEST(CommandLine, MasksPasswords)
{
    EXPECT_EQ(maskedConnectionString("Provider=PostgreSQL;Host=db;Password=s3cret;User ID=px"),
              "Provider=PostgreSQL;Host=db;Password=***;User ID=px");
    EXPECT_EQ(maskedConnectionString("Provider=PostgreSQL; pwd = 'a;b' ;Host=db"), "Provider=PostgreSQL; pwd =***;Host=db");
    EXPECT_EQ(maskedConnectionString("Provider=SQLite;Data Source=/tmp/x.db"), "Provider=SQLite;Data Source=/tmp/x.db");
}
