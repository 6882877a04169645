// Settings: the settings file parsed into an immutable table of values. Readers share the
// current table; a read that finds the file changed (modification time, size or file
// identity) parses it again and swaps the table in under the lock.
#include "platform/win/Settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "platform/automation/AsciiText.h"
#include "platform/win/EventLog.h"

namespace platform::win {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F; it lowers only ASCII
// letters in the C locale.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The blanks around a line's parts; a file written with CR LF ends each line in a CR.
constexpr std::string_view lineBlanks = " \t\r";

// Only a matching pair of double quotes is removed; a lone quote or text quoted on one side only
// stays as it is.
std::string_view unquote(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Canonical key path: lower case, "hklm" spelled out, no backslashes at either end.
std::string canonicalKey(std::string_view path)
{
    std::string key = lower(trimBlanks(path, lineBlanks));
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    if (key == "hklm" || key.rfind("hklm\\", 0) == 0)
        key = "hkey_local_machine" + key.substr(4);
    return key;
}

// Reads decimal, or hexadecimal after "0x"; anything longer than ten characters is rejected before
// parsing, and the result must fit 32 bits, so "4294967296" and "-1" both give nullopt.
std::optional<uint32_t> parseDword(std::string_view text)
{
    text = trimBlanks(text, lineBlanks);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    int base = 10;
    // Plain "0x" has nothing after the prefix, so it stays base 10 and fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// A default Stamp stands for a missing file; the device and inode change when the file is
// replaced, so a new file is noticed even with the same size and modification time.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

// Any stat failure counts as a missing file, so a file that vanishes gives an empty table.
Stamp stampOf(const std::filesystem::path& file)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return Stamp{true, st.st_dev, st.st_ino, st.st_size,
                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

// isDword marks "dword:" lines, whose text holds the number in decimal; for ordinary texts, dword
// is set only when the whole text parses as a number.
struct Settings::Value {
    std::string text;
    std::optional<uint32_t> dword;  // set for dword values and for texts that read as one
    bool isDword = false;
};

struct Settings::Data {
    Stamp stamp;
    // Each table key joins the section and the value name with '\n', which getline never leaves in
    // a line, so two different pairs cannot map to the same slot.
    std::unordered_map<std::string, Value> values;  // canonical key + '\n' + lower-case name

    static std::string slot(const std::string& key, std::string_view name) { return key + '\n' + lower(name); }
};

Settings& Settings::instance()
{
    // The path is chosen once, on the first call: the environment variable if it is set and not
    // empty, otherwise config/settings.ini under the install directory.
    static Settings settings([] {
        if (const char* env = std::getenv("PORTALIX_SETTINGS"); env && *env)
            return std::filesystem::path(env);
        return installDirectory() / "config" / "settings.ini";
    }());
    return settings;
}

Settings::Settings(std::filesystem::path file) : m_file(std::move(file)) {}

// Each read stats the file first and reuses the cached table while the stamp matches; the stat is
// taken before the lock so that concurrent readers do not wait on the file system for it.
std::shared_ptr<const Settings::Data> Settings::current()
{
    Stamp stamp = stampOf(m_file);
    std::lock_guard lock(m_mutex);
    // Readers get a shared_ptr, so a table swapped out here stays alive for a caller that still
    // holds it.
    if (m_data && m_data->stamp == stamp)
        return m_data;

    auto data = std::make_shared<Data>();
    data->stamp = stamp;
    if (stamp.exists) {
        std::ifstream in(m_file);
        std::string line, key;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::string_view text = trimBlanks(line, lineBlanks);
            // On the first line, three leading bytes, the UTF-8 byte-order mark, are stripped
            // before the line is read.
            if (number == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0)
                text = trimBlanks(text.substr(3), lineBlanks);
            if (text.empty() || text.front() == ';' || text.front() == '#')
                continue;
            // A section line sets the key for the lines that follow; "[]" gives an empty key, so
            // every value after it is skipped with a warning until the next section.
            if (text.front() == '[' && text.back() == ']') {
                key = canonicalKey(text.substr(1, text.size() - 2));
                continue;
            }
            size_t eq = text.find('=');
            // A quoted name may itself hold "=".
            if (text.front() == '"') {
                // A name that opens a quote without closing it gets no "=", so the line is
                // reported and skipped.
                size_t close = text.find('"', 1);
                eq = close == std::string_view::npos ? std::string_view::npos : text.find('=', close);
            }
            std::string_view name =
                eq == std::string_view::npos ? std::string_view() : unquote(trimBlanks(text.substr(0, eq), lineBlanks));
            // A value before the first section, a line without "=" or a name that is empty is
            // reported as a warning and skipped, and parsing goes on.
            if (key.empty() || name.empty()) {
                ReportEvent("Nexaris Portalix", EventType::Warning,
                            "Settings file " + m_file.string() + ", line " + std::to_string(number) +
                                ": not a value of a key; skipped");
                continue;
            }
            std::string_view raw = trimBlanks(text.substr(eq + 1), lineBlanks);
            Value value;
            // The "dword:" prefix is matched in any case, and it must be followed by something;
            // "dword:" alone is kept as ordinary text.
            if (raw.size() > 6 && lower(raw.substr(0, 6)) == "dword:") {
                std::string_view digits = trimBlanks(raw.substr(6), lineBlanks);
                // Exactly eight hex digits are read as hex, as in a registry export, so
                // "dword:00000010" is 16, while "dword:10" is read as decimal 10 and "dword:0x10"
                // as 16.
                bool regForm = digits.size() == 8 && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
                value.dword = regForm ? parseDword("0x" + std::string(digits)) : parseDword(digits);
                if (!value.dword) {
                    ReportEvent("Nexaris Portalix", EventType::Warning,
                                "Settings file " + m_file.string() + ", line " + std::to_string(number) +
                                    ": not a 32-bit number; skipped");
                    continue;
                }
                value.isDword = true;
                value.text = std::to_string(*value.dword);
            } else {
                value.text = std::string(unquote(raw));
                // An ordinary text that reads as a number, such as "42" or "0x2A", can also be
                // read with readDword.
                value.dword = parseDword(value.text);
            }
            // A name repeated within one section keeps its last value.
            data->values[Data::slot(key, name)] = std::move(value);
        }
    }
    // The new table replaces the old one even when the file is missing, so removing the file
    // empties the settings.
    m_data = data;
    return m_data;
}

const Settings::Value* Settings::find(const Data& data, std::string_view keyPath, std::string_view valueName) const
{
    // The lookup path is made canonical in the same way, so "HKLM\Software" finds the section
    // "[hkey_local_machine\software\]", and value names match in any case.
    auto it = data.values.find(Data::slot(canonicalKey(keyPath), valueName));
    return it == data.values.end() ? nullptr : &it->second;
}

std::optional<std::string> Settings::readString(std::string_view keyPath, std::string_view valueName)
{
    auto data = current();
    if (const Value* v = find(*data, keyPath, valueName))
        return v->text;
    return std::nullopt;
}

std::optional<uint32_t> Settings::readDword(std::string_view keyPath, std::string_view valueName)
{
    auto data = current();
    // A value that exists but does not read as a number gives nullopt, the same as a missing
    // value.
    if (const Value* v = find(*data, keyPath, valueName))
        return v->dword;
    return std::nullopt;
}

std::string Settings::readString(std::string_view keyPath, std::string_view valueName, std::string_view fallback)
{
    auto value = readString(keyPath, valueName);
    return value ? *value : std::string(fallback);
}

uint32_t Settings::readDword(std::string_view keyPath, std::string_view valueName, uint32_t fallback)
{
    // The fallback is used both for a missing value and for a text that is not a number.
    return readDword(keyPath, valueName).value_or(fallback);
}

std::filesystem::path installDirectory()
{
    // When the variable is not set, the install directory is the process's current working
    // directory, so it depends on where the process was started.
    if (const char* env = std::getenv("PORTALIX_HOME"); env && *env)
        return env;
    return std::filesystem::current_path();
}

}  // namespace platform::win
