// The end of the loader's windows. GDK takes the X event that reports a destroyed window
// as a loss unless the program destroyed the window first; a filter on the window's own
// events sees that event before GDK does and destroys the widget then.
#include "tools/feldrix/gtk/WindowLife.h"

#include <gdk/gdkx.h>

namespace feldrix::gui {

namespace {

GdkFilterReturn destroyWithDestroyNotify(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    const auto* event = static_cast<const XEvent*>(xevent);
    auto* widget = static_cast<GtkWidget*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (event->type != DestroyNotify || !window || event->xdestroywindow.window != gdk_x11_window_get_xid(window))
        return GDK_FILTER_CONTINUE;
    // The X window is gone already, so GDK's own destroy of it fails; that failure is
    // expected and must not reach the program's X error handler.
    GdkDisplay* display = gtk_widget_get_display(widget);
    gdk_x11_display_error_trap_push(display);
    gtk_widget_destroy(widget);
    gdk_x11_display_error_trap_pop_ignored(display);
    return GDK_FILTER_CONTINUE;
}

void filterDestroyNotify(GtkWidget* widget)
{
    // The filter goes with the GDK window; a widget realised again gets a new one.
    GdkWindow* window = gtk_widget_get_window(widget);
    if (GDK_IS_X11_WINDOW(window))
        gdk_window_add_filter(window, destroyWithDestroyNotify, widget);
}

}  // namespace

void DestroyWithItsWindow(GtkWidget* toplevel)
{
    g_signal_connect(toplevel, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) { filterDestroyNotify(widget); }),
                     nullptr);
    if (gtk_widget_get_realized(toplevel))
        filterDestroyNotify(toplevel);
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
