// The statement loop of "sql": output per statement, the first failure, --continue.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/portalix-db/SqlRunner.h"
#include "tools/portalix-db/tests/FakeDatabase.h"

using namespace portalixdb;
using portalixdb::testing::FakeDatabase;
using platform::Variant;

namespace {

// Each test gets a fresh FakeDatabase. It answers a two-row SELECT and an UPDATE affecting two
// rows, and refuses the SELECT on MISSING.
struct Fixture : ::testing::Test {
    FakeDatabase db;
    std::ostringstream out, err;

    void SetUp() override
    {
        db.answers["SELECT CODE FROM T"] = {{"CODE"}, {{Variant("A")}, {Variant("B")}}};
        db.answers["UPDATE T SET X = 1"] = {{}, {}, 2};
        db.failing.insert("SELECT * FROM MISSING");
    }
};

using SqlRunner = Fixture;

}  // namespace

// Without options the loop stops at the failing second statement and returns 1. The UPDATE is
// never sent, so the log holds two statements. The error names the statement's number and its
// first line in the script.
TEST_F(SqlRunner, StopsAtTheFirstFailure)
{
    std::vector<Batch> statements = splitBatches("SELECT CODE FROM T\nGO\nSELECT * FROM MISSING\nGO\nUPDATE T SET X = 1\nGO\n");
    EXPECT_EQ(runStatements(db, statements, {}, out, err), 1);
    EXPECT_EQ(out.str(), "CODE\nA\nB\n");
    EXPECT_EQ(err.str(), "portalix-db: statement 2 (line 3): error 0x80040E14: refused: SELECT * FROM MISSING\n");
    EXPECT_EQ(db.log.size(), 2u);
}

TEST_F(SqlRunner, GoesOnWhenToldTo)
{
    std::vector<Batch> statements = splitBatches("SELECT * FROM MISSING\nGO\nUPDATE T SET X = 1\nGO\nSELECT * FROM MISSING\n");
    SqlRunOptions options;
    options.continueOnError = true;
    EXPECT_EQ(runStatements(db, statements, options, out, err), 2);
    EXPECT_EQ(out.str(), "(2 rows affected)\n");
    EXPECT_NE(err.str().find("statement 3 (line 5)"), std::string::npos);
}

// The code is written as eight uppercase hex digits of its 32-bit pattern, so -1 becomes FFFFFFFF
// and 13 becomes 0000000D.
TEST(SqlRunnerErrors, NumbersAreWrittenAsTheir32BitPattern)
{
    EXPECT_EQ(describeError(static_cast<int32_t>(0x80040E2F), "duplicate"), "error 0x80040E2F: duplicate");
    EXPECT_EQ(describeError(-1, "x"), "error 0xFFFFFFFF: x");
    EXPECT_EQ(describeError(13, "Type mismatch"), "error 0x0000000D: Type mismatch");
}
