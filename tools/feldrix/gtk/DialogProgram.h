// DialogProgram: the loader started without arguments on a desktop: the main dialog,
// then the run it chose with the GTK windows.
#pragma once

namespace feldrix::gui {

// True when GTK could open the display (then it is initialised).
bool DisplayAvailable(int& argc, char**& argv);
// Shows the main dialog and makes the chosen run; the exit status (0 also for Cancel).
int RunDialogProgram();

}  // namespace feldrix::gui
