#include "components/settara/KeyFile.h"

#include <sys/stat.h>

#include <fstream>

#include "components/settara/SettaraErrors.h"
#include "platform/win/Settings.h"

namespace settara {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why)
{
    throw KeyFileError(kInvalidDatasource, kSource, "The key file " + file.string() + " " + why);
}

}  // namespace

std::filesystem::path keyFilePath()
{
    auto fallback = platform::win::installDirectory() / "config" / "settara.keys";
    return platform::win::Settings::instance().readString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Settara",
                                                          "KeyFile", fallback.string());
}

KeyTable readKeyFile(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        refuse(file, "cannot be read");
    if ((info.st_mode & 077) != 0)
        refuse(file, "must be readable by its owner only");
    std::ifstream in(file);
    if (!in)
        refuse(file, "cannot be read");
    KeyTable keys;
    std::array<bool, 10> seen{};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = "is malformed at line " + std::to_string(number);
        if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] != '=')
            refuse(file, where);
        int index = line[0] - '0';
        std::string key = line.substr(2);
        for (char c : key)
            if (c < 0x21 || c > 0x7E)
                refuse(file, where);
        if (seen[index])
            refuse(file, "holds key " + std::to_string(index) + " twice");
        seen[index] = true;
        keys[index] = key;
    }
    for (int i = 0; i < 10; ++i)
        if (!seen[i])
            refuse(file, "lacks key " + std::to_string(i));
    return keys;
}

}  // namespace settara
