// CAboutDlg: the about box of the loader, reached from the main dialog's window menu.
#pragma once

#include <gtk/gtk.h>

namespace feldrix::gui {

class CAboutDlg {
public:
    // Shows the box until OK closes it.
    void DoModal(GtkWindow* owner);
};

}  // namespace feldrix::gui
