// Creating only what is missing, on a scripted database: the statements the tool sends.
#include <gtest/gtest.h>

#include "platform/automation/Error.h"
#include "tools/portalix-db/SchemaTool.h"
#include "tools/portalix-db/tests/FakeDatabase.h"

using namespace portalixdb;
using portalixdb::testing::FakeDatabase;

namespace {

// Two tables with one index each. B's Y column carries a DEFAULT, so an added column can be
// checked to keep its whole definition.
const char* const script =
    "CREATE TABLE A (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(20) NULL)\nGO\n"
    "CREATE INDEX IX_A_NAME ON A (NAME)\nGO\n"
    "CREATE TABLE B (X INT NOT NULL, Y INT NULL DEFAULT (0))\nGO\n"
    "CREATE INDEX IX_B_X ON B (X)\nGO\n";

}  // namespace

// All four runs share one FakeDatabase, whose tables, indexes, failing set and log persist between
// calls. Each step therefore depends on the state the previous run left.
TEST(SchemaTool, CreatesOnlyWhatIsMissing)
{
    SchemaScript schema = parseSchema(script);
    FakeDatabase db;
    CreateReport first = createSchema(db, schema);
    EXPECT_EQ(first.tablesCreated, 2);
    EXPECT_EQ(first.indexesCreated, 2);
    EXPECT_EQ(describe("t", first), "t: created 2 tables and 2 indexes; 0 tables and 0 indexes were already there");

    // Clearing the log lets the next check see only what the second run sent.
    db.log.clear();
    CreateReport second = createSchema(db, schema);
    EXPECT_EQ(second.tablesCreated + second.indexesCreated + second.columnsAdded, 0);
    EXPECT_EQ(second.tablesPresent, 2);
    EXPECT_EQ(second.indexesPresent, 2);
    EXPECT_TRUE(db.log.empty());  // existence is asked, nothing is sent

    // A table from an older layout gets its missing column; a dropped index comes back.
    db.tables["B"] = {"X"};
    // With B cut back to column X and the index gone, the third run must send exactly one ALTER
    // TABLE ... ADD carrying the full column definition, then one CREATE INDEX. It sends nothing
    // for the parts still present.
    db.indexes.erase("IX_A_NAME");
    CreateReport third = createSchema(db, schema);
    EXPECT_EQ(third.columnsAdded, 1);
    EXPECT_EQ(third.indexesCreated, 1);
    EXPECT_EQ(db.log, (std::vector<std::string>{"ALTER TABLE B ADD Y INT NULL DEFAULT (0)",
                                                "CREATE INDEX IX_A_NAME ON A (NAME)"}));

    // A column the server will not add is named; the rest of the run stands.
    db.tables["B"] = {"X"};
    // The fake refuses any statement containing a string in failing, with the message "refused: "
    // plus that string. A refused column add is listed in notAdded and the run carries on, unlike
    // the index failure in the next test.
    db.failing.insert("ALTER TABLE");
    CreateReport fourth = createSchema(db, schema);
    EXPECT_EQ(fourth.columnsAdded, 0);
    EXPECT_EQ(fourth.notAdded, (std::vector<std::string>{"table B lacks column Y: refused: ALTER TABLE"}));
    EXPECT_EQ(describe("t", fourth), "t: created 0 tables and 0 indexes, could not add 1 columns or indexes; "
                                     "2 tables and 2 indexes were already there");
}

// A refused CREATE INDEX aborts createSchema with an error naming the index and its table. The
// fake then records one rollback and holds no tables, so the tables created earlier in that run
// were undone.
TEST(SchemaTool, AFailureChangesNothing)
{
    SchemaScript schema = parseSchema(script);
    FakeDatabase db;
    db.failing.insert("IX_B_X");
    try {
        createSchema(db, schema);
        FAIL() << "expected the index failure";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "cannot create index IX_B_X on B: refused: IX_B_X");
    }
    EXPECT_EQ(db.rollbacks, 1);
    EXPECT_TRUE(db.tables.empty());
}

// seedDatabase first creates the schema, reporting into created, then runs the seed script's
// batches. The comment-only batch is dropped by the splitter, so only one statement is counted.
TEST(SchemaTool, SeedingCountsWhatItWrote)
{
    SchemaScript schema = parseSchema(script);
    FakeDatabase db;
    // The third member of the answer serves as the affected-row count, giving rowsWritten 1. The
    // UPDATE answer in SqlRunnerTest likewise yields "(2 rows affected)".
    db.answers["INSERT INTO A (NAME) SELECT N'x' WHERE NOT EXISTS (SELECT * FROM A)"] = {{}, {}, 1};
    CreateReport created;
    SeedReport seeded = seedDatabase(
        db, schema, "INSERT INTO A (NAME) SELECT N'x' WHERE NOT EXISTS (SELECT * FROM A)\nGO\n-- done\nGO\n", &created);
    EXPECT_EQ(created.tablesCreated, 2);
    EXPECT_EQ(seeded.statements, 1);
    EXPECT_EQ(seeded.rowsWritten, 1);
    EXPECT_EQ(describe("t", seeded), "t: seeded, 1 rows written by 1 statements");
}
