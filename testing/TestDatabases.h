// Real SQLite catalog and common databases in a temporary PORTALIX_HOME, made and seeded
// by portalix-db, for the tests that reach the database.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "testing/SchemaTool.h"

namespace portalix::test {

class TestDatabases {
public:
    TestDatabases()
    {
        home = std::filesystem::temp_directory_path() /
               ("feldrix-home-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()));
        std::filesystem::create_directories(home / "var");
        std::filesystem::create_directories(home / "config");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        for (const char* db : {"catalog", "common"}) {
            ok = ok && tool("create", db);
            seeded = tool("seed", db) && seeded;
        }
    }
    ~TestDatabases() { std::filesystem::remove_all(home); }

    std::string connectionString(const std::string& db) const
    {
        return "Provider=SQLite;Data Source=" + (home / "var" / (db + ".db")).string();
    }
    std::filesystem::path file(const std::string& db) const { return home / "var" / (db + ".db"); }

    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path home;
    bool ok = true;
    bool seeded = true;

private:
    bool tool(const char* command, const char* db) const
    {
        std::string cmd = schemaToolProgram() + " " + command + " " + db + " \"" + connectionString(db) +
                          "\" > /dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    static int& serial()
    {
        static int n = 0;
        return n;
    }
};

}  // namespace portalix::test

// The loader's tests name the databases in their own namespace.
namespace feldrix::test {
using portalix::test::TestDatabases;
}
