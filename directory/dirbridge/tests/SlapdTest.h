// SlapdTest: tests that need the directory server. One slapd per test process, started
// on first use and stopped when the process ends; the settings file is private too.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "directory/dirbridge/tests/SlapdServer.h"
#include "directory/dirbridge/tests/TestSupport.h"

namespace directory_test {

inline SlapdServer& server()
{
    static std::unique_ptr<SlapdServer> instance = [] {
        auto s = std::make_unique<SlapdServer>();
        return s;
    }();
    return *instance;
}

// The settings file the components read; written before the first LDAP call.
inline std::filesystem::path settingsFile()
{
    static std::filesystem::path file = [] {
        auto path = std::filesystem::temp_directory_path() / ("portalix-dirbridge-" + std::to_string(getpid()) + ".ini");
        writeDirbridgeSettings(path, "LdapTimeout=dword:20\n");
        setenv("PORTALIX_SETTINGS", path.c_str(), 1);
        return path;
    }();
    return file;
}

class SlapdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsFile();
        server();
    }
    static std::string host() { return server().hostText(); }
};

}  // namespace directory_test
