// CommandLine: the run parameters from the program's arguments.
//   feldrix /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]
// Switches are matched case-insensitively and exactly; the first argument that is no
// switch ends the walk, and a switch whose value is missing ends it too. Either, and a log
// option other than 0, 1 or 2, is noted as the command line's error, which the program
// refuses to run with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace feldrix {

// The messages of the command line's faults.
enum CommandLineFault : int32_t {
    CommandLineUnknownSwitch = 1034,
    CommandLineMissingValue = 1035,
    CommandLineBadLogOption = 1036,
};

struct RunParameters {
    std::string bmecatFile;
    std::string protocolFile;
    std::string schemaFile;
    int32_t logOption = 1;
    int32_t append = 0;
    // 2 nothing chosen yet, 0 upload, 1 validate only; the marker is 1 with /v.
    int32_t validateOnly = 2;
    uint8_t validateMarker = 0;
    // The first fault of the command line: a message id (0 for none) and the argument it names.
    int32_t commandLineError = 0;
    std::string commandLineErrorArgument;
};

// `arguments` without the program name; with none the parameters keep their defaults.
RunParameters ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string UsageText();

// True when the path names a file that can be opened for reading.
bool FileExists(const std::string& path);
// Why the path names no file that can be read ("" when it can be).
std::string FileProblem(const std::string& path);

}  // namespace feldrix
