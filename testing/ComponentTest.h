// The fixture of the business components' tests: a catalog and a common database made by
// portalix-db and loaded with the test data of testing/seed (currencies and rates,
// countries, business partners, offices, catalogs, categories, products and prices) plus
// three membership users, fresh for every test, and a PORTALIX_HOME whose configuration
// points the components' connection strings at them.
//
// SQLite tests derive from ComponentTest; tests that run on both providers derive from
// ComponentProvidersTest and are instantiated with
//     INSTANTIATE_TEST_SUITE_P(Providers, MyTest, portalix::test::bothProviders, portalix::test::providerName);
// The connection strings stay the same from test to test of one provider, so a component
// that keeps one per thread keeps the right one; a test that mixes providers on one
// thread, or needs the components' per-thread caches empty, runs its body in onFreshThread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace portalix::test {

enum class Provider { SQLite, PostgreSQL };

// The membership users of the test data: a buyer, an approver and the supplier's user,
// each with this password.
inline constexpr const char* fixturePassword = "fixture-password";

class ComponentDatabases {
public:
    // Makes the databases afresh and writes the configuration; an empty text when that
    // worked, else why not.
    std::string prepare(Provider provider);

    Provider provider() const { return m_provider; }
    // "catalog" or "common".
    std::string connectionString(const std::string& database) const;
    // The installation folder (PORTALIX_HOME) with config/ and, on SQLite, var/.
    std::filesystem::path home() const;

    // Every row the query finds, its columns joined by `separator`, Null as `nullText`.
    std::vector<std::string> rows(const std::string& database, const std::string& sql,
                                  const std::string& separator = "|", const std::string& nullText = "NULL") const;
    // The first column of the first row, as text.
    std::string scalar(const std::string& database, const std::string& sql) const;
    void execute(const std::string& database, const std::string& sql) const;

private:
    Provider m_provider = Provider::SQLite;
};

class ComponentTest : public ::testing::Test {
protected:
    // A derived SetUp calls this first and returns when IsSkipped() or HasFatalFailure().
    void SetUp() override;
    void TearDown() override;

    ComponentDatabases dbs;
};

class ComponentProvidersTest : public ::testing::TestWithParam<Provider> {
protected:
    void SetUp() override;
    void TearDown() override;

    ComponentDatabases dbs;
};

inline const auto bothProviders = ::testing::Values(Provider::SQLite, Provider::PostgreSQL);
std::string providerName(const ::testing::TestParamInfo<Provider>& info);
// The provider's name in GoogleTest's messages.
void PrintTo(Provider provider, std::ostream* os);

// Runs `body` on a thread of its own and waits for it: whatever the components keep per
// thread (connection strings, the home currency, pooled connections) starts empty and
// ends with it. Assertion failures count for the test; an escaping exception fails it.
void onFreshThread(const std::function<void()>& body);

}  // namespace portalix::test
