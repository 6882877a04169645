// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "portalix-win-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

    // Writes a file in one step (a new file renamed over the old), as editors and installers do.
    std::filesystem::path write(const std::string& name, const std::string& text) const
    {
        auto target = m_path / name;
        auto temp = m_path / (name + ".new");
        std::ofstream(temp, std::ios::binary) << text;
        std::filesystem::rename(temp, target);
        return target;
    }

private:
    std::filesystem::path m_path;
};
