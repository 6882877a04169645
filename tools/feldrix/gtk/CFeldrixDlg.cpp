// The main dialog in GTK 3: one grid with the three file rows, the log level, the append
// box and the four buttons, laid out so that Tab walks the controls in the order of the
// dialog (files with their choose buttons, level, append, Upload, Validate, Help,
// Cancel). The window menu of the header bar stands in for the system menu.
#include "tools/feldrix/gtk/CFeldrixDlg.h"

#include <gdk/gdkkeysyms.h>

#include <filesystem>

#include "tools/feldrix/Messages.h"
#include "tools/feldrix/RunUi.h"
#include "tools/feldrix/gtk/CAboutDlg.h"
#include "tools/feldrix/gtk/MessageBox.h"
#include "tools/feldrix/gtk/WindowLife.h"

namespace feldrix::gui {

namespace {

// Shorthand for a text from the message table.
std::string text(int id) { return LoadMessage(id); }

// A string-table text with its Windows accelerator mark ("&About") as GTK's ("_About").
std::string mnemonic(const std::string& s)
{
    // "&&" becomes a literal "&", a single "&" becomes GTK's "_", and a literal "_" is doubled so
    // GTK does not read it as a mnemonic. For example, "Save && _Exit &Now" becomes "Save & __Exit
    // _Now".
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (s[i] == '&') {
            out += '_';
        } else if (s[i] == '_') {
            out += "__";
        } else {
            out += s[i];
        }
    }
    return out;
}

// A label text without its trailing " :" (a chooser's title).
std::string titleOf(int id)
{
    std::string s = text(id);
    // Strips any trailing run of colons and spaces, so "File :" gives "File".
    while (!s.empty() && (s.back() == ':' || s.back() == ' '))
        s.pop_back();
    return s;
}

// File-name completion for an edit: the entries of the folder typed so far.
void attachFileCompletion(GtkEntry* entry)
{
    // The entry keeps the completion, so our reference is dropped right away. The store's
    // reference travels to the "changed" handler as user data and is released by its destroy
    // notify when the handler goes.
    GtkListStore* names = gtk_list_store_new(1, G_TYPE_STRING);
    GtkEntryCompletion* completion = gtk_entry_completion_new();
    gtk_entry_completion_set_model(completion, GTK_TREE_MODEL(names));
    gtk_entry_completion_set_text_column(completion, 0);
    gtk_entry_completion_set_minimum_key_length(completion, 1);
    gtk_entry_completion_set_popup_single_match(completion, FALSE);
    gtk_entry_set_completion(entry, completion);
    g_object_unref(completion);
    // "feldrix-folder" remembers the folder last listed, so typing within one folder does not read
    // the disk again.
    g_object_set_data_full(G_OBJECT(entry), "feldrix-folder", g_strdup(""), g_free);
    g_signal_connect_data(
        entry, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer store) {
            std::string typed = gtk_entry_get_text(GTK_ENTRY(editable));
            // Nothing is listed until the text holds a slash. The folder is everything up to and
            // including the last slash, so "/data/cat/b" lists "/data/cat/".
            size_t slash = typed.rfind('/');
            if (slash == std::string::npos)
                return;
            std::string folder = typed.substr(0, slash + 1);
            auto* last = static_cast<const char*>(g_object_get_data(G_OBJECT(editable), "feldrix-folder"));
            if (last && folder == last)
                return;
            // The folder is recorded before it is read, so a folder that cannot be read is not
            // tried again until the folder part of the text changes.
            g_object_set_data_full(G_OBJECT(editable), "feldrix-folder", g_strdup(folder.c_str()), g_free);
            GtkListStore* list = GTK_LIST_STORE(store);
            gtk_list_store_clear(list);
            std::error_code ec;
            int n = 0;
            // At most 500 entries are listed. An error from the iterator ends the loop, and the
            // list keeps what was added so far. Folders get a trailing '/', so after choosing one
            // the user can keep typing into it.
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end && n < 500;
                 it.increment(ec), ++n) {
                std::string path = folder + it->path().filename().string();
                if (it->is_directory(ec))
                    path += '/';
                gtk_list_store_insert_with_values(list, nullptr, -1, 0, path.c_str(), -1);
            }
        }),
        names, [](gpointer store, GClosure*) { g_object_unref(store); }, GConnectFlags(0));
}

}  // namespace

CFeldrixDlg::CFeldrixDlg() = default;

CFeldrixDlg::~CFeldrixDlg()
{
    // The window is destroyed before the loop is released because its "destroy" handler calls
    // end(), which still uses m_loop.
    if (m_window)
        gtk_widget_destroy(m_window);
    if (m_loop)
        g_main_loop_unref(m_loop);
}

GtkWidget* CFeldrixDlg::add(int id, GtkWidget* widget)
{
    // Registers the widget under its id for Control and FocusedControl, and names it
    // "control-<id>". It returns the widget so that calls can be nested.
    m_controls[id] = widget;
    gtk_widget_set_name(widget, ("control-" + std::to_string(id)).c_str());
    return widget;
}

GtkWidget* CFeldrixDlg::Control(int id) const
{
    auto it = m_controls.find(id);
    // Gives nullptr for an unknown id. After the window is destroyed, every id is unknown.
    return it == m_controls.end() ? nullptr : it->second;
}

GtkWidget* CFeldrixDlg::SystemMenuItem(int command) const
{
    auto it = m_menuItems.find(command);
    return it == m_menuItems.end() ? nullptr : it->second;
}

int CFeldrixDlg::FocusedControl() const
{
    // Gives 0 when there is no window or when no registered control holds the focus.
    if (!m_window)
        return 0;
    // The focus may sit on a part of a control (the button inside the level list).
    for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(m_window)); w; w = gtk_widget_get_parent(w))
        for (const auto& [id, control] : m_controls)
            if (control == w)
                return id;
    return 0;
}

void CFeldrixDlg::OnInitDialog()
{
    // The window is built only once; DoModal calls this on each run, and later calls keep the
    // existing controls and their contents.
    if (m_window)
        return;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_icon(window, ApplicationIcon(48));

    // Caption and the window menu with the about box.
    GtkWidget* header = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
    gtk_window_set_titlebar(window, header);
    gtk_window_set_title(window, text(218).c_str());
    std::string about = text(101);
    // The window menu exists only when message 101 has text.
    if (!about.empty()) {
        GtkWidget* menu = gtk_menu_new();
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonic(about).c_str());
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show_all(menu);
        // The item is stored under IDM_ABOUTBOX so SystemMenuItem can find it. Choosing it goes
        // through OnSysCommand, as a system-menu command would.
        m_menuItems[IDM_ABOUTBOX] = item;
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                             static_cast<CFeldrixDlg*>(self)->OnSysCommand(IDM_ABOUTBOX);
                         }),
                         this);
        m_systemMenu = gtk_menu_button_new();
        gtk_menu_button_set_popup(GTK_MENU_BUTTON(m_systemMenu), menu);
        // The menu button takes no focus, so Tab moves only among the dialog's controls.
        gtk_widget_set_can_focus(m_systemMenu, FALSE);
        gtk_header_bar_pack_start(GTK_HEADER_BAR(header), m_systemMenu);
    }

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    g_object_set(grid, "margin", 12, nullptr);
    gtk_container_add(GTK_CONTAINER(m_window), grid);

    // One file row: the label's id, the message id of its text, the edit's id, the browse button's
    // id and the method the button calls.
    struct FileRow {
        int label, labelText, edit, browse;
        void (CFeldrixDlg::*onBrowse)();
    };
    const FileRow rows[] = {
        {IDC_LABEL_BMECAT, 206, IDC_BMECAT_FILE, IDC_BROWSE_XML, &CFeldrixDlg::OnBrowseXml},
        {IDC_LABEL_SCHEMA, 207, IDC_SCHEMA_FILE, IDC_BROWSE_XSD, &CFeldrixDlg::OnBrowseXsd},
        {IDC_LABEL_LOG, 208, IDC_LOG_FILE, IDC_BROWSE_LOG, &CFeldrixDlg::OnBrowseLog},
    };
    int row = 0;
    for (const auto& r : rows) {
        GtkWidget* label = add(r.label, gtk_label_new(text(r.labelText).c_str()));
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        GtkWidget* edit = add(r.edit, gtk_entry_new());
        gtk_entry_set_width_chars(GTK_ENTRY(edit), 44);
        // Enter in an edit activates the default button, which is Upload.
        gtk_entry_set_activates_default(GTK_ENTRY(edit), TRUE);
        gtk_widget_set_hexpand(edit, TRUE);
        attachFileCompletion(GTK_ENTRY(edit));
        // Leaving an edit copies all fields into m_parameters. Returning FALSE lets GTK go on with
        // its own focus handling.
        g_signal_connect(edit, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             static_cast<CFeldrixDlg*>(self)->UpdateData(true);
                             return FALSE;
                         }),
                         this);
        GtkWidget* browse = add(r.browse, gtk_button_new_with_label("..."));
        struct Call {
            CFeldrixDlg* self;
            void (CFeldrixDlg::*method)();
        };
        // Each button gets its own heap-allocated Call holding the dialog and the member to call.
        // The closure's destroy notify deletes it when the handler is disconnected along with the
        // button.
        g_signal_connect_data(
            browse, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                auto* call = static_cast<Call*>(data);
                (call->self->*call->method)();
            }),
            new Call{this, r.onBrowse}, [](gpointer data, GClosure*) { delete static_cast<Call*>(data); },
            GConnectFlags(0));
        // Columns: 0 holds the label, 1 the edit (which takes the extra width), 2 the "..."
        // button.
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), edit, 1, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), browse, 2, row, 1, 1);
        ++row;
    }

    GtkWidget* levelLabel = add(IDC_LABEL_LEVEL, gtk_label_new(text(209).c_str()));
    gtk_label_set_xalign(GTK_LABEL(levelLabel), 0);
    GtkWidget* level = add(IDC_LOG_LEVEL, gtk_combo_box_text_new());
    for (int id : {215, 216, 217})
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(level), text(id).c_str());
    // Index 1, the second of messages 215 to 217, is preselected. OnUpload and OnValidate store
    // the active index in logOption as it stands.
    gtk_combo_box_set_active(GTK_COMBO_BOX(level), 1);
    gtk_widget_set_halign(level, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), levelLabel, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), level, 1, row, 1, 1);
    ++row;

    GtkWidget* append = add(IDC_APPEND, gtk_check_button_new_with_label(text(210).c_str()));
    gtk_grid_attach(GTK_GRID(grid), append, 0, row, 3, 1);
    ++row;

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_margin_top(buttons, 6);
    struct Button {
        int id, textId;
        void (CFeldrixDlg::*onClick)();
    };
    // The order of this array is both the left-to-right order of the buttons and their Tab order.
    const Button order[] = {
        {IDC_UPLOAD, 211, &CFeldrixDlg::OnUpload},
        {IDC_VALIDATE, 213, &CFeldrixDlg::OnValidate},
        {IDC_HELP, 214, &CFeldrixDlg::OnHelp},
        {IDC_CANCEL, 212, &CFeldrixDlg::OnCancel},
    };
    for (const auto& b : order) {
        GtkWidget* button = add(b.id, gtk_button_new_with_label(text(b.textId).c_str()));
        struct Call {
            CFeldrixDlg* self;
            void (CFeldrixDlg::*method)();
        };
        g_signal_connect_data(
            button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                auto* call = static_cast<Call*>(data);
                (call->self->*call->method)();
            }),
            new Call{this, b.onClick}, [](gpointer data, GClosure*) { delete static_cast<Call*>(data); },
            GConnectFlags(0));
        gtk_box_pack_start(GTK_BOX(buttons), button, TRUE, TRUE, 0);
    }
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, row, 3, 1);

    GtkWidget* upload = Control(IDC_UPLOAD);
    // Upload must be allowed to be the default before it can be made the window's default.
    gtk_widget_set_can_default(upload, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(upload), "suggested-action");
    gtk_window_set_default(window, upload);

    // F1 opens the help and Escape cancels, before the controls see the keys.
    auto onKey = +[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
        auto* dlg = static_cast<CFeldrixDlg*>(self);
        if (key->keyval == GDK_KEY_F1) {
            dlg->OnHelp();
            return TRUE;
        }
        if (key->keyval == GDK_KEY_Escape) {
            dlg->OnCancel();
            return TRUE;
        }
        return FALSE;
    };
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKey), this);
    // Returning TRUE keeps GTK from destroying the window on close. The dialog only ends, and the
    // window stays so DoModal can hide it and run again.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<CFeldrixDlg*>(self)->OnCancel();
                         return TRUE;
                     }),
                     this);
    // Destroyed from outside (a window manager, an ending session), the window takes its
    // controls with it: the dialog forgets them and ends as if cancelled.
    DestroyWithItsWindow(m_window);
    // Clearing the pointers makes Control return nullptr, turns UpdateData into a no-op, and keeps
    // the destructor from destroying the window a second time.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* dlg = static_cast<CFeldrixDlg*>(self);
                         dlg->m_window = nullptr;
                         dlg->m_systemMenu = nullptr;
                         dlg->m_controls.clear();
                         dlg->m_menuItems.clear();
                         dlg->end(IDCANCEL);
                     }),
                     this);
    // Fills the controls from whatever m_parameters holds before the dialog opens.
    UpdateData(false);
    // Only the contents are shown here; DoModal shows the window itself.
    gtk_widget_show_all(grid);
    gtk_widget_show_all(header);
    gtk_widget_grab_focus(Control(IDC_BMECAT_FILE));
}

// The result is reset to 0, then a nested main loop runs until end() quits it. Afterwards the
// window is hidden and the pending events are drained, so the hide takes effect before the caller
// starts its run. The return value is whatever end() last recorded.
int CFeldrixDlg::DoModal()
{
    OnInitDialog();
    m_result = 0;
    gtk_widget_show(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    if (!m_loop)
        m_loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(m_loop);
    if (m_window)
        gtk_widget_hide(m_window);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return m_result;
}

void CFeldrixDlg::end(int result)
{
    m_result = result;
    // The loop is quit only while it runs, so end() called before DoModal or from the destructor
    // only records the result.
    if (m_loop && g_main_loop_is_running(m_loop))
        g_main_loop_quit(m_loop);
}

void CFeldrixDlg::focus(int id)
{
    if (GtkWidget* w = Control(id))
        gtk_widget_grab_focus(w);
}

void CFeldrixDlg::UpdateData(bool save)
{
    // A window being destroyed has no fields left (its edits still lose the focus).
    if (!m_window)
        return;
    GtkEntry* bmecat = GTK_ENTRY(Control(IDC_BMECAT_FILE));
    GtkEntry* schema = GTK_ENTRY(Control(IDC_SCHEMA_FILE));
    GtkEntry* log = GTK_ENTRY(Control(IDC_LOG_FILE));
    GtkToggleButton* append = GTK_TOGGLE_BUTTON(Control(IDC_APPEND));
    // true copies the three edits and the append box into m_parameters, and false writes them
    // back. The log level is not part of this exchange.
    if (save) {
        m_parameters.bmecatFile = gtk_entry_get_text(bmecat);
        m_parameters.schemaFile = gtk_entry_get_text(schema);
        m_parameters.protocolFile = gtk_entry_get_text(log);
        // The append flag is stored as 1 or 0.
        m_parameters.append = gtk_toggle_button_get_active(append) ? 1 : 0;
    } else {
        gtk_entry_set_text(bmecat, m_parameters.bmecatFile.c_str());
        gtk_entry_set_text(schema, m_parameters.schemaFile.c_str());
        gtk_entry_set_text(log, m_parameters.protocolFile.c_str());
        gtk_toggle_button_set_active(append, m_parameters.append != 0);
    }
}

void CFeldrixDlg::OnUpload()
{
    UpdateData(true);
    // The combo's index, 0 to 2, or -1 when nothing is active, becomes logOption.
    m_parameters.logOption = gtk_combo_box_get_active(GTK_COMBO_BOX(Control(IDC_LOG_LEVEL)));
    // A missing BMEcat file keeps the dialog open: after the box (messages 176/177), the focus
    // goes back to the file's edit and the loop keeps running.
    if (!FileExists(m_parameters.bmecatFile)) {
        MessageBox(Window(), BoxIcon::Error, text(176), text(177));
        focus(IDC_BMECAT_FILE);
        return;
    }
    // Upload clears both validate flags, and OnValidate sets both, so the choice made last is the
    // one that holds.
    m_parameters.validateOnly = 0;
    m_parameters.validateMarker = 0;
    end(IDOK);
}

void CFeldrixDlg::OnValidate()
{
    UpdateData(true);
    m_parameters.logOption = gtk_combo_box_get_active(GTK_COMBO_BOX(Control(IDC_LOG_LEVEL)));
    if (!FileExists(m_parameters.bmecatFile)) {
        MessageBox(Window(), BoxIcon::Error, text(179), text(177));
        focus(IDC_BMECAT_FILE);
        return;
    }
    // An empty schema is accepted; only a schema that is named but does not exist is refused.
    if (!m_parameters.schemaFile.empty() && !FileExists(m_parameters.schemaFile)) {
        MessageBox(Window(), BoxIcon::Error, text(180), text(177));
        focus(IDC_SCHEMA_FILE);
        return;
    }
    m_parameters.validateOnly = 1;
    m_parameters.validateMarker = 1;
    end(IDOK);
}

void CFeldrixDlg::OnCancel() { end(IDCANCEL); }

std::string CFeldrixDlg::HelpFileName()
{
    // Message language German picks "feldrix_1031.chm"; every other language picks
    // "feldrix_1033.chm".
    return std::string("feldrix_") + (CurrentLanguage() == Language::German ? "1031" : "1033") + ".chm";
}

void CFeldrixDlg::OnHelp()
{
    std::string help = HelpFileName();
    // The help file is looked for relative to the working directory. If it is not there, the user
    // is asked (messages 222/223) and may pick a .chm file to open instead.
    if (FileExists(help)) {
        OpenWithDesktop(std::filesystem::absolute(help).string());
        return;
    }
    if (!AskYesNo(Window(), text(222), text(223)))
        return;
    std::string chosen = ChooseFile(Window(), text(223), FileFilter{"CHM Files", "*.chm"}, false, "");
    if (!chosen.empty())
        OpenWithDesktop(chosen);
}

void CFeldrixDlg::OnBrowseXml()
{
    // The fields are saved first so the chooser starts at the typed name, and so the
    // UpdateData(false) that follows does not overwrite the other edits with stale values.
    UpdateData(true);
    std::string chosen =
        ChooseFile(Window(), titleOf(206), FileFilter{"XML Files", "*.xml"}, false, m_parameters.bmecatFile);
    if (!chosen.empty()) {
        m_parameters.bmecatFile = chosen;
        UpdateData(false);
    }
}

void CFeldrixDlg::OnBrowseXsd()
{
    UpdateData(true);
    std::string chosen =
        ChooseFile(Window(), titleOf(207), FileFilter{"XSD Files", "*.xsd"}, false, m_parameters.schemaFile);
    if (!chosen.empty()) {
        m_parameters.schemaFile = chosen;
        UpdateData(false);
    }
}

void CFeldrixDlg::OnBrowseLog()
{
    UpdateData(true);
    // The protocol may be a new file: the chooser lets the user name one.
    std::string chosen =
        ChooseFile(Window(), titleOf(208), FileFilter{"All Files", "*"}, true, m_parameters.protocolFile);
    if (!chosen.empty()) {
        m_parameters.protocolFile = chosen;
        UpdateData(false);
    }
}

void CFeldrixDlg::OnSysCommand(int command)
{
    // The low four bits are masked off, as for system-menu commands, so any command whose upper
    // bits equal IDM_ABOUTBOX opens the about box.
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal(Window());
    }
}

}  // namespace feldrix::gui
