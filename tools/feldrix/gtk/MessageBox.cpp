// Message boxes, file choosers and the application icon of the dialogs.
#include "tools/feldrix/gtk/MessageBox.h"

#include <cctype>
#include <filesystem>
#include <map>

#include "tools/feldrix/gtk/WindowLife.h"

namespace feldrix::gui {

namespace {

// A glob that matches the pattern's letters in either case ("*.xml" -> "*.[xX][mM][lL]").
std::string anyCase(const std::string& pattern)
{
    std::string out;
    for (char c : pattern) {
        auto u = static_cast<unsigned char>(c);
        // The cast keeps bytes above 127 from reaching isalpha as negative values, which it does
        // not accept. Non-letters such as '*' and '.' pass through unchanged.
        if (std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

int runBox(GtkWindow* owner, GtkMessageType type, GtkButtonsType buttons, const std::string& text,
           const std::string& caption)
{
    // Only a box with an owner is modal. The "%s" format keeps any percent sign in the text from
    // being read as a directive.
    GtkWidget* box = gtk_message_dialog_new(owner, owner ? GTK_DIALOG_MODAL : GtkDialogFlags(0), type, buttons, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_window_set_position(GTK_WINDOW(box), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // Kept above the program's other windows, so that a box without an owner does not end up
    // behind them.
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    // RunModal destroys the box. A box destroyed from outside answers GTK_RESPONSE_NONE, which
    // AskYesNo counts as No.
    return RunModal(box);
}

}  // namespace

void MessageBox(GtkWindow* owner, BoxIcon icon, const std::string& text, const std::string& caption)
{
    GtkMessageType type = icon == BoxIcon::Error      ? GTK_MESSAGE_ERROR
                          : icon == BoxIcon::Question ? GTK_MESSAGE_QUESTION
                                                      : GTK_MESSAGE_INFO;
    runBox(owner, type, GTK_BUTTONS_OK, text, caption);
}

bool AskYesNo(GtkWindow* owner, const std::string& text, const std::string& caption)
{
    // Escape and the window's close give an answer other than YES, so both count as No.
    return runBox(owner, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text, caption) == GTK_RESPONSE_YES;
}

std::string ChooseFile(GtkWindow* owner, const std::string& title, const FileFilter& filter, bool save,
                       const std::string& current)
{
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        title.c_str(), owner, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    // The chooser asks before an existing file is overwritten only when saving.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, save ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(fc, TRUE);
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    gtk_file_filter_add_pattern(f, anyCase(filter.pattern).c_str());
    gtk_file_chooser_add_filter(fc, f);
    // For "*" the first filter already shows everything, so no second filter is added.
    if (filter.pattern != "*") {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All Files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(fc, all);
    }
    // The path is made absolute against the working directory, and an existing file is
    // preselected. A missing file is only proposed, by its folder and name, when saving. If
    // absolute fails, the chooser keeps its default place.
    if (!current.empty()) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(current, ec);
        if (!ec && std::filesystem::exists(p, ec))
            gtk_file_chooser_set_filename(fc, p.c_str());
        else if (!ec && save) {
            gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
            gtk_file_chooser_set_current_name(fc, p.filename().c_str());
        }
    }
    std::string chosen;
    // The name is read inside the callback because RunModal destroys the chooser before it
    // returns. Any answer but Accept, or a chooser destroyed from outside, leaves the result
    // empty.
    RunModal(chooser, [&](int response) {
        if (response != GTK_RESPONSE_ACCEPT)
            return;
        // The returned name is newly allocated, or null, and must be freed with g_free.
        if (gchar* name = gtk_file_chooser_get_filename(fc)) {
            chosen = name;
            g_free(name);
        }
    });
    return chosen;
}

GdkPixbuf* ApplicationIcon(int size)
{
    // There is one pixbuf per size, made at the first call and kept for the whole run. Callers
    // share it and must not unref it.
    static std::map<int, GdkPixbuf*> icons;
    if (auto it = icons.find(size); it != icons.end())
        return it->second;
    // A catalog card: a blue rounded square with a white "F".
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // r is the corner radius, a sixth of the side. For size 48, r = 8, and each arc's centre lies
    // 8 pixels in from both of its edges.
    double s = size, r = s / 6;
    cairo_new_sub_path(cr);
    // Four quarter arcs, clockwise from the top right and joined by the lines cairo adds between
    // them, trace the rounded square.
    cairo_arc(cr, s - r, r, r, -G_PI / 2, 0);
    cairo_arc(cr, s - r, s - r, r, 0, G_PI / 2);
    cairo_arc(cr, r, s - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.13, 0.36, 0.66);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    double w = s / 8;
    // The letter is three bars of thickness s/8, all starting at x = 0.32 s. The stem is 0.6 s
    // tall, the top arm 0.38 s wide, and the middle arm 0.3 s wide at height 0.45 s. At size 48
    // each bar is 6 pixels thick.
    cairo_rectangle(cr, s * 0.32, s * 0.2, w, s * 0.6);
    cairo_rectangle(cr, s * 0.32, s * 0.2, s * 0.38, w);
    cairo_rectangle(cr, s * 0.32, s * 0.45, s * 0.3, w);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The pixbuf holds its own copy of the pixels, so the surface can be destroyed right after.
    GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    icons[size] = icon;
    return icon;
}

}  // namespace feldrix::gui
