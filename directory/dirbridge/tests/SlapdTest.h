// SlapdTest: tests that need the directory server. One slapd per test process, started
// on first use and stopped when the process ends; the settings file is private too.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "directory/dirbridge/tests/SlapdServer.h"
#include "directory/dirbridge/tests/TestSupport.h"
#include "testing/RealPart.h"

namespace directory_test {

// The server, or null with the reason when it cannot start; one attempt per process.
inline SlapdServer* startedServer(std::string& why)
{
    static std::string failure;
    static std::unique_ptr<SlapdServer> instance = []() -> std::unique_ptr<SlapdServer> {
        try {
            return std::make_unique<SlapdServer>();
        } catch (const std::exception& e) {
            failure = e.what();
            return nullptr;
        }
    }();
    why = failure;
    return instance.get();
}

inline SlapdServer& server()
{
    std::string why;
    SlapdServer* s = startedServer(why);
    if (!s)
        throw std::runtime_error("no slapd: " + why);
    return *s;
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
        std::string why;
        if (!startedServer(why))
            PORTALIX_REAL_PART_UNAVAILABLE("slapd", why);
    }
    static std::string host() { return server().hostText(); }
};

}  // namespace directory_test
