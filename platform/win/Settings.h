// Settings: registry values read from a settings file, in place of the system registry.
//
// The file is named by PORTALIX_SETTINGS (default: $PORTALIX_HOME/config/settings.ini).
// Its sections are registry key paths and its lines value names:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Nexaris\Portalix\Gatewick]
//   LoginPage=/login.asp
//   CacheSize=dword:128
//
// A value that is absent, or a file that is absent, gives the caller's built-in default.
// Key paths and value names compare without regard to case; "HKLM" stands for
// HKEY_LOCAL_MACHINE. Values are read again when the file changes.
//
// A value is a text, or with "dword:" a 32-bit number: decimal, "0x" hexadecimal, or the
// eight hexadecimal digits of a .reg file (dword:00000080). Names and values may be
// quoted as in a .reg file ("LoginPage"="/login.asp"); lines starting with ";" or "#"
// are comments. Lines that are no value are skipped and reported to the event log.
// Every call is safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win {

class Settings {
public:
    // The process-wide settings of the file named by the environment.
    static Settings& instance();
    // Settings of one file, for tools and tests.
    explicit Settings(std::filesystem::path file);

    std::optional<std::string> readString(std::string_view keyPath, std::string_view valueName);
    std::optional<uint32_t> readDword(std::string_view keyPath, std::string_view valueName);
    std::string readString(std::string_view keyPath, std::string_view valueName, std::string_view fallback);
    uint32_t readDword(std::string_view keyPath, std::string_view valueName, uint32_t fallback);

    const std::filesystem::path& file() const { return m_file; }

private:
    struct Data;
    struct Value;
    // The current values, read again first when the file changed since the last read.
    std::shared_ptr<const Data> current();
    const Value* find(const Data& data, std::string_view keyPath, std::string_view valueName) const;

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::shared_ptr<const Data> m_data;
};

// The installation folder: PORTALIX_HOME, or the current folder.
std::filesystem::path installDirectory();

}  // namespace platform::win
