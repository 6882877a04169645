// The currency tests' base: the components' shared fixture (fresh seeded databases on
// SQLite or PostgreSQL, a PORTALIX_HOME whose configuration names them) with what these
// tests need on top: the thread's connection string and held currencies forgotten, since
// each test has databases of its own, and the common database at hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/currency/CurrencyCache.h"
#include "platform/automation/Error.h"
#include "testing/ComponentTest.h"

namespace corvanetest {

class CurrencyDatabase : public portalix::test::ComponentProvidersTest {
public:
    void SetUp() override
    {
        ComponentProvidersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        forget();
    }
    void TearDown() override
    {
        forget();
        ComponentProvidersTest::TearDown();
    }

    // The thread's connection string and home and euro currencies, as a new thread has them.
    static void forget()
    {
        corvane::setThreadConnectionString("");
        corvane::currencycache::setHome(nullptr);
        corvane::currencycache::setEuro(nullptr);
    }

    bool onPostgres() const { return dbs.provider() == portalix::test::Provider::PostgreSQL; }
    std::string connectionString() const { return dbs.connectionString("common"); }
    void exec(const std::string& sql) const { dbs.execute("common", sql); }

    // Rows as "a,b|c,d" (Null as "null"), in the query's order.
    std::string rows(const std::string& sql) const
    {
        std::string out;
        for (const auto& row : dbs.rows("common", sql, ",", "null"))
            out += (out.empty() ? "" : "|") + row;
        return out;
    }

    void writeConfig(const std::string& file, const std::string& text) const
    {
        std::ofstream(dbs.home() / "config" / file) << text;
    }

    std::string log() const
    {
        std::ifstream in(dbs.home() / "log" / "portalix.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The error a call raises; number 0 when it raises none.
inline platform::Error raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e;
    }
    return platform::Error(0, "", "");
}

}  // namespace corvanetest
