/*
 * Parses one INI-style file into three maps filled by the same line. The first holds values under
 * an upper-case "SECTION\nITEM" key for value lookups. The second groups items under upper-cased
 * section names for section(). The third keeps sections as they were written for sections(). A
 * later line for the same section and item overwrites an earlier one.
 */
#include "outside/traxis/IniStore.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace traxis {

namespace {
std::string upper(std::string_view s)
{
    std::string u(s);
    // Converting through unsigned char keeps bytes above 127 out of toupper's undefined negative
    // range.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}
}  // namespace

// Names come from single lines, so they hold no newline, and the separator keeps different pairs
// apart. For example, ("Modules", "Site") becomes "MODULES\nSITE".
std::string IniStore::key(std::string_view section, std::string_view item) { return upper(section) + "\n" + upper(item); }

IniStore IniStore::load(const std::filesystem::path& file)
{
    IniStore store;
    if (!std::filesystem::exists(file))
        return store;
    std::ifstream in(file);
    // A file that exists but cannot be opened raises an error, while a missing file gave an empty
    // store above.
    if (!in)
        throw platform::Error(platform::err::E_FAIL, "Traxis.Configuration",
                              "The configuration store " + file.string() + " cannot be read.");
    std::string line, section;
    while (std::getline(in, line)) {
        // Dropping a trailing CR lets files with CRLF line endings parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string_view t = platform::trimBlanks(line, platform::asciiWhiteSpace);
        // Comments are recognized only at the start of a trimmed line, so "a=b ;c" keeps ";c" in
        // its value.
        if (t.empty() || t.front() == ';' || t.front() == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            // Items before any header are filed under the section "".
            section = std::string(platform::trimBlanks(t.substr(1, t.size() - 2), platform::asciiWhiteSpace));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string item(platform::trimBlanks(t.substr(0, eq), platform::asciiWhiteSpace));
        // Only the first "=" splits the line, so "a=b=c" gives item "a" with value "b=c".
        std::string value(platform::trimBlanks(t.substr(eq + 1), platform::asciiWhiteSpace));
        store.m_values[key(section, item)] = value;
        // The item keeps the case it was written in here, so keys returned by section() are not
        // case-folded. Sections that differ only in case merge here but stay separate in
        // m_original.
        store.m_sections[upper(section)][item] = value;
        store.m_original[section][item] = value;
    }
    return store;
}

std::optional<std::string> IniStore::value(std::string_view section, std::string_view item) const
{
    auto it = m_values.find(key(section, item));
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> IniStore::section(std::string_view name) const
{
    auto it = m_sections.find(upper(name));
    return it == m_sections.end() ? std::map<std::string, std::string>{} : it->second;
}

}  // namespace traxis
