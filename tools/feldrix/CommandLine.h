// CommandLine: the run parameters from the program's arguments.
//   feldrix /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]
// Switches are matched case-insensitively and exactly; the first argument that is no
// switch ends the walk, and a switch whose value is missing ends it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace feldrix {

struct RunParameters {
    std::string bmecatFile;
    std::string protocolFile;
    std::string schemaFile;
    int32_t logOption = 1;
    int32_t append = 0;
    // 2 nothing chosen yet, 0 upload, 1 validate only; the marker is 1 with /v.
    int32_t validateOnly = 2;
    uint8_t validateMarker = 0;
};

// `arguments` without the program name; with none the parameters keep their defaults.
RunParameters ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string UsageText();

// True when the path names a file that can be opened for reading.
bool FileExists(const std::string& path);

}  // namespace feldrix
