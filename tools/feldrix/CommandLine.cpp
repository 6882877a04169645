// The command line of the loader.
#include "tools/feldrix/CommandLine.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace feldrix {

namespace {

// Matches the whole argument regardless of ASCII case, so /F and /L+ are accepted, while /lo never
// matches /l and /fx matches nothing.
bool is(const std::string& argument, const char* name) { return strcasecmp(argument.c_str(), name) == 0; }

}  // namespace

RunParameters ParseCommandLine(const std::vector<std::string>& arguments)
{
    RunParameters p;
    if (arguments.empty())
        return p;
    // Any argument makes the run an upload (0) unless /v appears; with no arguments, validateOnly
    // keeps 2, nothing chosen.
    p.validateOnly = 0;
    auto fault = [&](int32_t messageId, const std::string& argument) {
        // Only the first fault is kept; a later one leaves both the message id and the argument as
        // they are.
        if (p.commandLineError == 0) {
            p.commandLineError = messageId;
            p.commandLineErrorArgument = argument;
        }
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (is(a, "/v")) {
            p.validateMarker = 1;
            p.validateOnly = 1;
            continue;
        }
        bool takesValue = is(a, "/f") || is(a, "/x") || is(a, "/l") || is(a, "/l+") || is(a, "/lo");
        if (!takesValue) {
            fault(CommandLineUnknownSwitch, a);
            break;
        }
        if (i + 1 >= arguments.size()) {
            fault(CommandLineMissingValue, a);
            break;
        }
        const std::string& value = arguments[++i];
        if (is(a, "/f"))
            p.bmecatFile = value;
        else if (is(a, "/x"))
            p.schemaFile = value;
        else if (is(a, "/l"))
            p.protocolFile = value;
        else if (is(a, "/l+")) {
            p.protocolFile = value;
            // A later /l names another file but leaves append at 1.
            p.append = 1;
        } else {
            // atoi keeps its number even when the text is refused: 2x sets logOption 2 and records
            // the fault, and 01 does the same with 1. A bad option does not end the walk.
            p.logOption = std::atoi(value.c_str());
            if (value != "0" && value != "1" && value != "2")
                fault(CommandLineBadLogOption, value);
        }
    }
    return p;
}

std::string UsageText()
{
    return "feldrix /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]";
}

std::string FileProblem(const std::string& path)
{
    std::error_code ec;
    // Checked first because opening a directory read-only succeeds on POSIX.
    if (std::filesystem::is_directory(path, ec))
        return std::strerror(EISDIR);
    // Opened only to learn errno; the descriptor is closed at once.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return {};
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && access(path.c_str(), R_OK) == 0;
}

}  // namespace feldrix
