// feldrix: loads one BMEcat 1.2 catalog file into the catalog database in one transaction,
// or only checks it (/v), writing every step to an optional protocol file.
// Exit status: 0 committed upload or passed check, 1 the run failed, 2 usage.
#include <string>
#include <vector>

#include "tools/feldrix/Runs.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return feldrix::RunProgram(arguments);
}
