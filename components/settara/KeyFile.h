// KeyFile: the ten keys that enciphered values are written with, read from the key
// file rather than built into the program, so an installation can change them.
//
// The file's path is the setting KeyFile under HKLM\SOFTWARE\Nexaris\Portalix\Settara,
// by default config/settara.keys in the installation folder. It must be readable by its
// owner only, and hold ten lines "index=key" for the indexes 0 to 9 (blank lines and
// lines starting with "#" are skipped). Keys are printable ASCII. Nothing read from the
// file ever appears in an error text.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace settara {

using KeyTable = std::array<std::string, 10>;

std::filesystem::path keyFilePath();
// Raises KeyFileError (0x80040000) when the file is missing, open to group or others,
// or malformed.
KeyTable readKeyFile(const std::filesystem::path& file);

}  // namespace settara
