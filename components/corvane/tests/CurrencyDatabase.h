// A fresh common database per test: a temporary PORTALIX_HOME whose var/common.db the
// schema tool makes and seeds, so the components find it through the configuration
// as an installation would. The thread's connection string and currency records are
// forgotten between tests, since each test has a database of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/currency/CurrencyCache.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvanetest {

class CurrencyDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        home = std::filesystem::temp_directory_path() /
               ("corvane-home-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(home / "var");
        std::filesystem::create_directories(home / "config");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        ASSERT_EQ(tool("create"), 0);
        ASSERT_EQ(tool("seed"), 0);
        forget();
    }
    void TearDown() override
    {
        forget();
        std::filesystem::remove_all(home);
    }

    static void forget()
    {
        corvane::setThreadConnectionString("");
        corvane::currencycache::setHome(nullptr);
        corvane::currencycache::setEuro(nullptr);
    }

    std::string connectionString() const { return "Provider=SQLite;Data Source=" + (home / "var" / "common.db").string(); }

    void exec(const std::string& sql) const
    {
        auto cn = platform::ado::Connection::create();
        cn->Open(connectionString());
        cn->Execute(sql);
        cn->Close();
    }

    // Rows as "a,b|c,d" (Null as "null"), in the query's order.
    std::string rows(const std::string& sql) const
    {
        auto cn = platform::ado::Connection::create();
        cn->Open(connectionString());
        auto rs = cn->Execute(sql);
        std::string out;
        while (!rs->AtEOF()) {
            if (!out.empty())
                out += "|";
            const auto& fields = rs->GetFields();
            for (int32_t i = 0; i < fields->Count(); ++i) {
                const auto& v = fields->Item(i)->Value();
                out += (i ? "," : "") + (v.isNull() ? std::string("null") : platform::CStr(v));
            }
            rs->MoveNext();
        }
        cn->Close();
        return out;
    }

    void writeConfig(const std::string& file, const std::string& text) const
    {
        std::ofstream(home / "config" / file) << text;
    }

    std::string log() const
    {
        std::ifstream in(home / "log" / "portalix.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path home;

private:
    int tool(const char* command) const
    {
        std::string cmd = std::string(PORTALIX_DB_BIN) + " " + command + " common \"" + connectionString() +
                          "\" > /dev/null 2>&1";
        return std::system(cmd.c_str());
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
