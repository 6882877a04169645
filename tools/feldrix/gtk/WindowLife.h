// WindowLife: the end of the loader's windows. A window manager or an ending session may
// destroy a window's X window from outside at any moment; the program then destroys the
// widget as its own act, so that the widget's "destroy" handlers let go of it and GDK has
// no lost window to warn about. Modal dialogs are run so that one destroyed while it ran
// is never touched again.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace feldrix::gui {

// From now on the toplevel is destroyed with its X window (on X11; elsewhere no other
// client can destroy it).
void DestroyWithItsWindow(GtkWidget* toplevel);

// Runs a modal dialog to its answer, then destroys it. A dialog destroyed while it ran
// answers GTK_RESPONSE_NONE; `read` sees the answer while the dialog still stands.
int RunModal(GtkWidget* dialog, const std::function<void(int response)>& read = {});

}  // namespace feldrix::gui
