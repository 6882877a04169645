// IniStore: one configuration store kept as an INI-style file ("[SECTION]" lines and
// "item=value" lines; ";" and "#" start comments). Sections and items compare without
// regard to case; a value keeps everything after the first "=", blanks included.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace traxis {

class IniStore {
public:
    IniStore() = default;
    // A missing file gives an empty store; an unreadable one raises.
    static IniStore load(const std::filesystem::path& file);

    std::optional<std::string> value(std::string_view section, std::string_view item) const;
    // The items of a section in file order (empty when the section is absent).
    std::map<std::string, std::string> section(std::string_view name) const;
    // Section names as written in the file.
    const std::map<std::string, std::map<std::string, std::string>>& sections() const { return m_original; }

private:
    static std::string key(std::string_view section, std::string_view item);
    std::map<std::string, std::string> m_values;             // "SECTION\nITEM" upper case -> value
    std::map<std::string, std::map<std::string, std::string>> m_sections;
    std::map<std::string, std::map<std::string, std::string>> m_original;
};

}  // namespace traxis
