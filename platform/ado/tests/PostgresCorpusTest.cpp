// The dialect's statement corpus on PostgreSQL: the schema of db/ created through the
// provider, then every statement of the corpus translated for PostgreSQL and run with its
// "?" placeholders bound to Null. Constraint failures, values that do not convert and
// values too long for their column count as run (they are about the sample values, not
// the dialect); the count of statements that run is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Provider.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/Error.h"

using namespace platform::ado;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs one caller's statement; the error text, or "" when it ran.
std::string run(ProviderConnection& c, const std::string& text)
{
    try {
        auto st = c.prepare(text, false);
        for (int i = 1; i <= st->parameterCount(); ++i)
            st->bind(i, StoredValue::null());
        while (st->next()) {
        }
    } catch (const platform::Error& e) {
        // Constraints, values that do not convert ('abc' into an INT column, which SQL
        // Server refuses as well) and values too long for their column are about the
        // sample values.
        if (e.number() == static_cast<int32_t>(0x80040E2F) || e.number() == static_cast<int32_t>(0x80040E07) ||
            e.number() == static_cast<int32_t>(0x80040E57))
            return {};
        return e.description();
    }
    return {};
}

// What does not run on PostgreSQL, by the error it gives: the chained comparison
// "1=1= 1", which SQL Server refuses as well (only SQLite reads it as "(1=1)=1").
bool knownGap(const std::string& err)
{
    return err == "syntax error at or near \"=\"";
}

TEST(PostgresCorpus, EveryStatementRunsOrIsListedWithItsReason)
{
    std::string why;
    auto* cluster = adotest::PostgresCluster::instance(why);
    if (!cluster)
        GTEST_SKIP() << "PostgreSQL not available: " << why;
    ASSERT_TRUE(cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
    auto c = openProviderConnection(ConnectionString::parse(cluster->connectionString()), 15);

    std::string text;
    for (const char* file : {"catalog.sql", "common.sql", "backend.sql"})
        text += readFile(std::string(SCHEMA_DIR) + "/" + file) + "\nGO\n";
    std::istringstream schema(text);
    std::string line, statement;
    std::vector<std::string> failures;
    while (std::getline(schema, line)) {
        if (line == "GO" || line == "GO\r") {
            if (statement.find_first_not_of(" \n\t") != std::string::npos) {
                std::string err = run(*c, statement);
                if (!err.empty())
                    failures.push_back("schema: " + err + ": " + statement);
            }
            statement.clear();
        } else if (line.rfind("--", 0) != 0) {
            statement += line + "\n";
        }
    }
    ASSERT_TRUE(failures.empty()) << failures.size() << " schema statements failed, first: " << failures[0];

    std::istringstream corpus(readFile(std::string(CORPUS_FILE)));
    int number = 0, ran = 0, passed = 0;
    while (std::getline(corpus, line)) {
        ++number;
        if (line.empty() || line[0] == '#' || line.rfind("!skipped", 0) == 0)
            continue;
        bool refused = line.rfind("!refused | ", 0) == 0;
        std::string err = run(*c, refused ? line.substr(11) : line);
        if (!refused && !err.empty() && knownGap(err))
            std::printf("known gap, line %d: %s\n", number, err.c_str());
        if (!refused && !err.empty() && !knownGap(err))
            failures.push_back("line " + std::to_string(number) + ": " + err + "\n    " + line);
        ++ran;
        if (refused ? !err.empty() : err.empty())
            ++passed;
    }
    std::printf("%d of %d statements run on PostgreSQL (refused ones counted when refused)\n", passed, ran);
    std::string all;
    for (const auto& f : failures)
        all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << ran << " statements failed:\n" << all;
}

}  // namespace
