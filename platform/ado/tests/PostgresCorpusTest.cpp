// The dialect's statement corpus on PostgreSQL: the schema of db/ created through the
// provider, then every statement of the corpus translated for PostgreSQL and run with its
// "?" placeholders bound to Null. Constraint failures, values that do not convert and
// values too long for their column count as run (they are about the sample values, not
// the dialect); statements marked refused must be refused as SQL Server refuses them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Provider.h"
#include "testing/PostgresCluster.h"
#include "platform/automation/Error.h"
#include "testing/RealPart.h"

using namespace platform::ado;

namespace {

constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14);

// The whole file; a file that cannot be read fails the test.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int32_t number = 0;  // 0: it ran
    std::string text;
};

// Runs one caller's statement.
Outcome run(ProviderConnection& c, const std::string& text)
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
        // sample values: the statement ran.
        if (e.number() == static_cast<int32_t>(0x80040E2F) || e.number() == static_cast<int32_t>(0x80040E07) ||
            e.number() == static_cast<int32_t>(0x80040E57))
            return {};
        return {e.number(), e.description()};
    }
    return {};
}

// What does not run on PostgreSQL: the chained comparison "1=1= 1", which SQL Server
// refuses as well (only SQLite reads it as "(1=1)=1"). Only these statements, and only
// with this error.
bool knownGap(const std::string& statement, const Outcome& o)
{
    static const std::set<std::string> statements = {
        "SELECT * FROM PROPERTY WHERE  1=1= 1",
        "SELECT * FROM PRODUCTCATEGORY WHERE  1=1 = 1",
        "SELECT BUSINESSPARTNERID FROM CATALOGNODEBYBP WHERE  1=1 = 1",
    };
    return statements.count(statement) && o.text == "syntax error at or near \"=\"";
}

TEST(PostgresCorpus, EveryStatementRunsOrIsListedWithItsReason)
{
    std::string why;
    auto* cluster = adotest::PostgresCluster::instance(why);
    if (!cluster)
        PORTALIX_REAL_PART_UNAVAILABLE("PostgreSQL", why);
    std::string schemaText, corpusText;
    ASSERT_NO_THROW({
        for (const char* file : {"catalog.sql", "common.sql", "backend.sql"})
            schemaText += readFile(std::string(SCHEMA_DIR) + "/" + file) + "\nGO\n";
        corpusText = readFile(CORPUS_FILE);
    });
    ASSERT_TRUE(cluster->psql("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
    auto c = openProviderConnection(ConnectionString::parse(cluster->connectionString()), 15);

    std::istringstream schema(schemaText);
    std::string line, statement;
    std::vector<std::string> failures;
    while (std::getline(schema, line)) {
        if (line == "GO" || line == "GO\r") {
            if (statement.find_first_not_of(" \n\t") != std::string::npos) {
                Outcome o = run(*c, statement);
                if (o.number != 0)
                    failures.push_back("schema: " + o.text + ": " + statement);
            }
            statement.clear();
        } else if (line.rfind("--", 0) != 0) {
            statement += line + "\n";
        }
    }
    ASSERT_TRUE(failures.empty()) << failures.size() << " schema statements failed, first: " << failures[0];

    std::istringstream corpus(corpusText);
    int number = 0, ran = 0, refused = 0, gaps = 0;
    while (std::getline(corpus, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.rfind("!skipped", 0) == 0)
            continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (line.rfind("!refused | ", 0) == 0) {
            Outcome o = run(*c, line.substr(11));
            if (o.number == 0)
                failures.push_back(where + "ran, but SQL Server refuses it\n    " + line);
            else if (o.number != DB_E_ERRORSINCOMMAND)
                failures.push_back(where + "refused with another error: " + o.text + "\n    " + line);
            else
                ++refused;
            continue;
        }
        Outcome o = run(*c, line);
        if (o.number == 0) {
            ++ran;
        } else if (knownGap(line, o)) {
            ++gaps;
            std::printf("known gap, %s%s\n", where.c_str(), o.text.c_str());
        } else {
            failures.push_back(where + o.text + "\n    " + line);
        }
    }
    std::printf("%d statements run on PostgreSQL, %d refused as marked, %d known gaps\n", ran, refused, gaps);
    std::string all;
    for (const auto& f : failures)
        all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " statements failed:\n" << all;
    EXPECT_GT(ran, 300);
}

}  // namespace
