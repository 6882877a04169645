// The dialog program.
#include "tools/feldrix/gtk/DialogProgram.h"

#include <gtk/gtk.h>

#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/gtk/CFeldrixDlg.h"
#include "tools/feldrix/gtk/GtkRunUi.h"
#include "tools/feldrix/gtk/MessageBox.h"

namespace feldrix::gui {

// gtk_init_check initialises GTK and removes the options GTK understands from argc and argv. When
// no display can be opened it returns FALSE, and main then runs the command line instead.
bool DisplayAvailable(int& argc, char**& argv) { return gtk_init_check(&argc, &argv) == TRUE; }

int RunDialogProgram()
{
    UseUserLanguage();
    RunParameters chosen;
    int result;
    {
        // The block ends the dialog, and its window with it, before the run starts. The parameters
        // are copied out before that.
        CFeldrixDlg dialog;
        result = dialog.DoModal();
        chosen = dialog.Parameters();
    }
    if (result == IDCANCEL)
        return 0;
    if (result != IDOK) {
        MessageBox(nullptr, BoxIcon::Error, LoadMessage(219), LoadMessage(219));
        return 1;
    }
    GtkRunUi ui;
    SetRunUi(&ui);
    int status = RunChosen(chosen);
    SetRunUi(nullptr);
    return status;
}

}  // namespace feldrix::gui
