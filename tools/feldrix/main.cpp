// feldrix: loads one BMEcat 1.2 catalog file into the catalog database in one transaction,
// or only checks it (/v), writing every step to an optional protocol file. Started
// without arguments on a desktop it shows its dialog instead.
// Exit status: 0 committed upload or passed check (or the dialog cancelled), 1 the run
// failed, 2 usage, 3 committed but some articles failed (error lines in the protocol).
#include <string>
#include <vector>

#include "tools/feldrix/Runs.h"
#ifdef FELDRIX_WITH_DIALOG
#include "tools/feldrix/gtk/DialogProgram.h"
#endif

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef FELDRIX_WITH_DIALOG
    if (arguments.empty() && feldrix::gui::DisplayAvailable(argc, argv))
        return feldrix::gui::RunDialogProgram();
#endif
    return feldrix::RunProgram(arguments);
}
