/*
 * Builds the GTK window of the import tool and turns its inputs into a run of RunImport. A
 * notebook holds an Import page, with the file, type check boxes, connection fields and provider
 * ProgID, and an Output Log page. Toggling a box writes its flags into Globals straight away,
 * while Execute copies the text fields into Globals and then runs the import. The constructor
 * routes the driver's log lines into the log view and its messages into modal dialogs, so the form
 * must outlive any run. The form is constructed, then shown, then driven by a GTK main loop, which
 * its window's destroy signal ends.
 */
#include "directory/dirloader/LDAPForm2.h"

#include <unistd.h>

#include <filesystem>

#include "directory/dirloader/Globals.h"
#include "directory/dirloader/ImportDriver.h"
#include "platform/automation/Error.h"
#include "platform/win/Settings.h"

namespace dirloader {

namespace {

constexpr const char* settingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Dirloader";

// Passing visible as false masks the text, as the password field does.
GtkWidget* entry(const char* text, bool visible = true)
{
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(e), text);
    gtk_entry_set_visibility(GTK_ENTRY(e), visible);
    return e;
}

std::string textOf(GtkWidget* e) { return gtk_entry_get_text(GTK_ENTRY(e)); }

bool checked(GtkWidget* box) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)); }

// The folder of the running executable, read from /proc/self/exe; if that link cannot be read, the
// current directory is used instead.
std::string programFolder()
{
    std::error_code ignored;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return self.empty() ? std::filesystem::current_path().string() : self.parent_path().string();
}

// Puts the label in column 0 and the field in column 1 of the given row, lets the field widen, and
// returns the field so the caller can keep it.
GtkWidget* labelled(GtkWidget* grid, int row, const char* label, GtkWidget* field)
{
    GtkWidget* l = gtk_label_new(label);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
    gtk_widget_set_hexpand(field, TRUE);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
    return field;
}

// The border is set on the child, so the padding lies inside the frame.
GtkWidget* framed(const char* title, GtkWidget* child)
{
    GtkWidget* frame = gtk_frame_new(title);
    gtk_container_set_border_width(GTK_CONTAINER(child), 6);
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

GtkWidget* grid()
{
    GtkWidget* g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 4);
    gtk_grid_set_column_spacing(GTK_GRID(g), 8);
    return g;
}

}  // namespace

LDAPForm2::LDAPForm2()
{
    auto& settings = platform::win::Settings::instance();
    std::string user = settings.readString(settingsKey, "DefaultUserName", "cn=Directory Manager");
    // The user and password fields start from settings under the program's key, with built-in
    // defaults when a setting is absent.
    std::string password = settings.readString(settingsKey, "DefaultPassword", "tivrosek");

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), "Trax-Orbis LDAP Import tool");
    gtk_window_set_default_size(GTK_WINDOW(m_window), 520, 560);
    // Page 0 is Import and page 1 is Output Log; execute switches between them by these indexes.
    SSTab1 = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(m_window), SSTab1);

    // "Import"
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 8);
    GtkWidget* fileRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(fileRow), gtk_label_new("Import file"), FALSE, FALSE, 0);
    txtImportFile = entry("");
    gtk_box_pack_start(GTK_BOX(fileRow), txtImportFile, TRUE, TRUE, 0);
    Command1 = gtk_button_new_with_label("Browse...");
    gtk_box_pack_start(GTK_BOX(fileRow), Command1, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), fileRow, FALSE, FALSE, 0);

    GtkWidget* types = grid();
    // Each row fills the member pointers it holds; the ACL row has no Delete box, so chkACLImport
    // has no partner box in toggled.
    struct Row {
        const char* name;
        GtkWidget** import;
        GtkWidget** remove;
    } rows[] = {{"Attributes", &chkAttrImport, &chkAttrDelete},
                {"Classes", &chkClassesImport, &chkClassesDelete},
                {"Objects", &chkObjectsImport, &chkObjectsDelete},
                {"ACL Lists", &chkACLImport, nullptr}};
    for (int r = 0; r < 4; ++r) {
        GtkWidget* l = gtk_label_new(rows[r].name);
        gtk_widget_set_halign(l, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(types), l, 0, r, 1, 1);
        *rows[r].import = gtk_check_button_new_with_label("Import");
        gtk_grid_attach(GTK_GRID(types), *rows[r].import, 1, r, 1, 1);
        if (rows[r].remove) {
            *rows[r].remove = gtk_check_button_new_with_label("Delete");
            gtk_grid_attach(GTK_GRID(types), *rows[r].remove, 2, r, 1, 1);
        }
    }
    gtk_box_pack_start(GTK_BOX(page), framed("LDAP types", types), FALSE, FALSE, 0);

    GtkWidget* connection = grid();
    txtServerName = labelled(connection, 0, "Server", entry(""));
    txtPort = labelled(connection, 1, "Port", entry("389"));
    txtUserName = labelled(connection, 2, "User", entry(user.c_str()));
    // The password entry is masked, showing '*' for each character.
    txtPassword = labelled(connection, 3, "Password", entry(password.c_str(), false));
    gtk_entry_set_invisible_char(GTK_ENTRY(txtPassword), '*');
    TxtLDAPRoot = labelled(connection, 4, "LDAP Root Suffix", entry(""));
    gtk_box_pack_start(GTK_BOX(page), framed("Connection details", connection), FALSE, FALSE, 0);

    GtkWidget* dsx = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    txtDSX = entry("");
    gtk_box_pack_start(GTK_BOX(dsx), txtDSX, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(page), framed("DSX Object", dsx), FALSE, FALSE, 0);
    Command2 = gtk_button_new_with_label("Execute");
    gtk_box_pack_end(GTK_BOX(page), Command2, FALSE, FALSE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(SSTab1), page, gtk_label_new("Import"));

    // "Output Log"
    GtkWidget* logPage = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(logPage), 8);
    GtkWidget* logLabel = gtk_label_new("Shows errors, warnings and other messages");
    gtk_widget_set_halign(logLabel, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(logPage), logLabel, FALSE, FALSE, 0);
    txtLogMessage = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(txtLogMessage), FALSE);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scroller), txtLogMessage);
    gtk_box_pack_start(GTK_BOX(logPage), scroller, TRUE, TRUE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(SSTab1), logPage, gtk_label_new("Output Log"));

    // The unary + turns the capture-free lambda into a plain function pointer for G_CALLBACK; the
    // form reaches the handler as the user-data pointer.
    auto onToggle = +[](GtkToggleButton* box, gpointer self) {
        static_cast<LDAPForm2*>(self)->toggled(GTK_WIDGET(box));
    };
    for (GtkWidget* box : {chkAttrImport, chkAttrDelete, chkClassesImport, chkClassesDelete, chkObjectsImport,
                           chkObjectsDelete, chkACLImport})
        g_signal_connect(box, "toggled", G_CALLBACK(onToggle), this);
    g_signal_connect(Command1, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<LDAPForm2*>(self)->browse();
                     }),
                     this);
    g_signal_connect(Command2, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<LDAPForm2*>(self)->execute();
                     }),
                     this);
    // The main loop is quit only if one is running, so destroying the window with no loop running
    // does nothing more.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         if (gtk_main_level() > 0)
                             gtk_main_quit();
                     }),
                     nullptr);

    Globals().interactive = true;
    // These callbacks capture this, so the driver's log lines and messages reach this form's
    // widgets for as long as it lives.
    SetInteractiveLog([this](const std::string& message) { appendLog(message); });
    SetMessageBox([this](const std::string& text) {
        GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    });
}

void LDAPForm2::show() { gtk_widget_show_all(m_window); }

void LDAPForm2::toggled(GtkWidget* box)
{
    // Set while the other box is cleared below; set_active emits toggled again, and this early
    // return keeps that nested call from changing any flags.
    if (m_updating)
        return;
    RunParameters& g = Globals();
    bool on = checked(box);
    GtkWidget* other = nullptr;
    if (box == chkAttrImport) {
        g.attributes = on;
        other = chkAttrDelete;
    } else if (box == chkAttrDelete) {
        g.removeAttributes = on;
        other = chkAttrImport;
    } else if (box == chkClassesImport) {
        // Importing classes also turns on UPDATECLASS, and importing objects also turns on
        // UPDATEATTRIBUTEVALUE.
        g.classes = g.updateClass = on;
        other = chkClassesDelete;
    } else if (box == chkClassesDelete) {
        g.removeClasses = on;
        other = chkClassesImport;
    } else if (box == chkObjectsImport) {
        g.objects = g.updateAttributeValue = on;
        other = chkObjectsDelete;
    } else if (box == chkObjectsDelete) {
        g.removeObjects = on;
        other = chkObjectsImport;
    } else if (box == chkACLImport) {
        g.acl = on;
    }
    // Checking one box of a row clears the other, and with it the other's flags.
    if (other && checked(other)) {
        m_updating = true;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(other), FALSE);
        m_updating = false;
        if (other == chkAttrImport)
            g.attributes = false;
        else if (other == chkAttrDelete)
            g.removeAttributes = false;
        else if (other == chkClassesImport)
            g.classes = g.updateClass = false;
        else if (other == chkClassesDelete)
            g.removeClasses = false;
        else if (other == chkObjectsImport)
            g.objects = g.updateAttributeValue = false;
        else if (other == chkObjectsDelete)
            g.removeObjects = false;
    }
}

void LDAPForm2::browse()
{
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", GTK_WINDOW(m_window), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "XML Files (*.xml)");
    gtk_file_filter_add_pattern(filter, "*.xml");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    // When the dialog is cancelled or yields no name, the entry is set to this folder-and-pattern
    // text rather than left unchanged.
    std::string pattern = programFolder() + "/*.xml";
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), programFolder().c_str());
    std::string chosen = pattern;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (name) {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    gtk_entry_set_text(GTK_ENTRY(txtImportFile), chosen.c_str());
}

void LDAPForm2::appendLog(const std::string& message)
{
    // Each message is appended at the end of the buffer as one line.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(txtLogMessage));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    std::string line = message + "\n";
    gtk_text_buffer_insert(buffer, &end, line.c_str(), -1);
    // The log grows visibly during a run.
    while (gtk_events_pending())
        gtk_main_iteration();
}

// Returns the whole buffer, hidden characters excluded; a null result from GTK gives an empty
// string, and the copy GTK returns is freed.
std::string LDAPForm2::logText() const
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(txtLogMessage));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void LDAPForm2::execute()
{
    // The flags are already in Globals from toggled; only the text fields are copied here, just
    // before the run.
    RunParameters& g = Globals();
    g.dsxProgId = textOf(txtDSX);
    g.xmlFilePath = textOf(txtImportFile);
    g.server = textOf(txtServerName);
    g.port = textOf(txtPort);
    g.userName = textOf(txtUserName);
    g.password = textOf(txtPassword);
    g.ldapRoot = textOf(TxtLDAPRoot);

    // Clears the log, shows the log page and sets a busy cursor, then handles pending events so
    // all of this is drawn before the run takes over.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(txtLogMessage)), "", -1);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(SSTab1), 1);
    GdkWindow* gdkWindow = gtk_widget_get_window(m_window);
    GdkCursor* busy = gdkWindow ? gdk_cursor_new_for_display(gdk_window_get_display(gdkWindow), GDK_WATCH) : nullptr;
    if (gdkWindow)
        gdk_window_set_cursor(gdkWindow, busy);
    while (gtk_events_pending())
        gtk_main_iteration();
    try {
        // The run's outcome is not used here; each item's result has already reached the log
        // through the callback.
        RunImport();
    } catch (const platform::Error& e) {
        // A run-time error ends the program, and the form with it.
        GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                GTK_BUTTONS_OK, "Run-time error '%d': %s", e.number(),
                                                e.description().c_str());
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        // Destroying the window emits its destroy signal, which quits the main loop.
        gtk_widget_destroy(m_window);
        return;
    }
    if (gdkWindow)
        gdk_window_set_cursor(gdkWindow, nullptr);
    if (busy)
        g_object_unref(busy);
    // After a normal run, the form returns to the Import page.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(SSTab1), 0);
}

// Saves the window's current contents as a PNG; returns false if the window has no GDK window yet,
// or if the capture or the save fails.
bool LDAPForm2::screenshot(const std::string& path) const
{
    GdkWindow* w = gtk_widget_get_window(m_window);
    if (!w)
        return false;
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    if (!picture)
        return false;
    bool saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved;
}

}  // namespace dirloader
