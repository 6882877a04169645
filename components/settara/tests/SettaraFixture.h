// A test installation in a temporary folder: PORTALIX_HOME points at it, its
// config/settara.keys holds the default keys (owner-only), and the settings file that
// PORTALIX_SETTINGS names starts absent. Removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/automation/Error.h"

namespace settara::test {

class SettaraFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "settara-XXXXXX").string();
        home = mkdtemp(pattern.data());
        std::filesystem::create_directories(home / "config");
        setenv("PORTALIX_HOME", home.c_str(), 1);
        // One settings path per process: the settings object keeps the path it first saw.
        settings = std::filesystem::temp_directory_path() / ("settara-settings-" + std::to_string(getpid()) + ".ini");
        std::filesystem::remove(settings);
        setenv("PORTALIX_SETTINGS", settings.c_str(), 1);
        std::filesystem::copy_file(SETTARA_DEFAULT_KEYS, keyFile(), std::filesystem::copy_options::overwrite_existing);
        ::chmod(keyFile().c_str(), 0600);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        std::filesystem::remove(settings, ec);
    }

    std::filesystem::path keyFile() const { return home / "config" / "settara.keys"; }

    std::string write(const std::string& name, const std::string& content) const
    {
        auto file = home / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path home;
    std::filesystem::path settings;
};

// Runs `f` and returns the number and description of the error it raises.
template <class F>
std::pair<int32_t, std::string> errorOf(F&& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return {e.number(), e.description()};
    }
    return {0, ""};
}

}  // namespace settara::test
