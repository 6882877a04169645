// The end of the loader's windows. GDK takes the X event that reports a destroyed window
// as a loss unless the program destroyed the window first; a filter of all the program's
// X events sees that event before GDK does and destroys the widget then. (A filter of the
// window's own would be freed with the window while it runs.)
#include "tools/feldrix/gtk/WindowLife.h"

#include <gdk/gdkx.h>

namespace feldrix::gui {

namespace {

// Marks the toplevels that go with their X windows.
constexpr const char* destroyWithWindowKey = "feldrix-destroy-with-window";

GdkFilterReturn destroyWithDestroyNotify(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != DestroyNotify)
        return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_x11_lookup_xdisplay(event->xdestroywindow.display);
    GdkWindow* window = display ? gdk_x11_window_lookup_for_display(display, event->xdestroywindow.window) : nullptr;
    if (!window || gdk_window_is_destroyed(window))
        return GDK_FILTER_CONTINUE;
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (!GTK_IS_WIDGET(owner) || !g_object_get_data(G_OBJECT(owner), destroyWithWindowKey))
        return GDK_FILTER_CONTINUE;
    // The X window is gone already, so GDK's own destroy of it fails; that failure is
    // expected and must not reach the program's X error handler.
    gdk_x11_display_error_trap_push(display);
    gtk_widget_destroy(GTK_WIDGET(owner));
    gdk_x11_display_error_trap_pop_ignored(display);
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void DestroyWithItsWindow(GtkWidget* toplevel)
{
    // One filter serves every window; the first window sets it.
    static const bool filtering = GDK_IS_X11_DISPLAY(gtk_widget_get_display(toplevel)) &&
                                  (gdk_window_add_filter(nullptr, destroyWithDestroyNotify, nullptr), true);
    (void)filtering;
    g_object_set_data(G_OBJECT(toplevel), destroyWithWindowKey, GINT_TO_POINTER(1));
}

int RunModal(GtkWidget* dialog, const std::function<void(int response)>& read)
{
    DestroyWithItsWindow(dialog);
    // Nulled as the dialog is destroyed: by its own answer never, from outside at any time.
    GtkWidget* standing = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&standing));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (!standing)
        return GTK_RESPONSE_NONE;
    g_object_remove_weak_pointer(G_OBJECT(standing), reinterpret_cast<gpointer*>(&standing));
    if (read)
        read(response);
    gtk_widget_destroy(standing);
    return response;
}

}  // namespace feldrix::gui
