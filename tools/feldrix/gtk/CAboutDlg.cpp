// The about box: the program's icon, its name and version, one line on what it does.
#include "tools/feldrix/gtk/CAboutDlg.h"

#include "tools/feldrix/gtk/MessageBox.h"
#include "tools/feldrix/gtk/WindowLife.h"

namespace feldrix::gui {

void CAboutDlg::DoModal(GtkWindow* owner)
{
    // The dialog is modal, cannot be resized and has a single OK button, which is also the default
    // response, so Enter closes it as well.
    GtkWidget* dialog = gtk_dialog_new_with_buttons("About Feldrix", owner,
                                                    GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    "OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    g_object_set(row, "margin", 12, nullptr);
    // The row holds the 32-pixel application icon on the left and a vertical box of left-aligned
    // text lines on the right. The text box takes the extra space.
    gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(ApplicationIcon(32)), FALSE, FALSE, 0);
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    for (const char* line : {"Feldrix Version 1.0", "Loads BMEcat 1.2 catalogs into the Portalix catalog database."}) {
        GtkWidget* label = gtk_label_new(line);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_pack_start(GTK_BOX(lines), label, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(row), lines, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // Everything is shown before the call, because RunModal only waits for the dialog to close.
    RunModal(dialog);
}

}  // namespace feldrix::gui
