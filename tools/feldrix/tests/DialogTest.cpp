// The dialogs on a real display (run under Xvfb in CI; without a display skipped, or
// failed under CI): the main dialog's texts, list and tab order, its checks of the fields, the
// about box, and an upload started from it with the progress window, the closing
// question and the protocol opened in the desktop's viewer; the closing box of runs that
// failed; windows destroyed from outside while they are up. A screenshot of the main
// dialog is written to the build's test-artifacts folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "testing/RealPart.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/SqlHelpers.h"
#include "tools/feldrix/gtk/CFeldrixDlg.h"
#include "tools/feldrix/gtk/GtkRunUi.h"
#include "platform/ado/Connection.h"
#include "testing/TestDatabases.h"

// Last: Xlib's macros (None, Status, Bool) would meet the names of the headers above.
#include <gdk/gdkx.h>

// GTK, fontconfig and friends keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\n"
           "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libX11\nleak:libatk\n"
           "leak:libgdk_pixbuf\nleak:libepoxy\nleak:libfreetype\nleak:libpixman\nleak:libdbus-1\n"
           "leak:libatk-bridge\nleak:libatspi\nleak:libgmodule-2.0\n";
}

using namespace feldrix;
using namespace feldrix::gui;
using namespace feldrix::test;

namespace {

// Destroys the window's X window through a connection of its own, as a window manager
// or an ending session would; returns once the server has destroyed it. The program has
// caught up with the window's events first, as with a window that has been up a while: a
// request GTK sends in the instant between the destruction and its news (a cursor for a
// pointer that just came in) is an X error that ends a GTK 3 program.
void destroyFromOutside(GtkWidget* toplevel)
{
    gdk_display_sync(gtk_widget_get_display(toplevel));
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    Window window = gdk_x11_window_get_xid(gtk_widget_get_window(toplevel));
    Display* other = XOpenDisplay(gdk_display_get_name(gtk_widget_get_display(toplevel)));
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
}

// The lines GLib, GDK and GTK write to stderr, noted as they are written: a test reads
// those of its run, and a program that dies of its fault still shows them.
std::string& toolkitLines()
{
    static std::string lines;
    return lines;
}

GLogWriterOutput noteAndWrite(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if (gchar* line = g_log_writer_format_fields(level, fields, count, FALSE)) {
        toolkitLines() += line;
        toolkitLines() += '\n';
        g_free(line);
    }
    return g_log_writer_default(level, fields, count, data);
}

// What GTK, GDK and GObject say when a program touches a widget that is gone, or a window
// it did not know had gone.
const char* const toolkitComplaints[] = {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject", "Gdk-WARNING",
                                         "unexpectedly destroyed"};

void expectNoToolkitComplaint(const std::string& lines)
{
    for (const char* complaint : toolkitComplaints)
        EXPECT_EQ(lines.find(complaint), std::string::npos) << complaint << " in:\n" << lines;
}

void pump(int milliseconds = 0)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
}

// Answers the modal boxes that the code under test opens, from a timer of the main loop
// that their own loops run: each box met is recorded and answered with the next response.
class BoxAnswerer {
public:
    struct Seen {
        std::string title, text;
    };

    explicit BoxAnswerer(std::vector<int> responses) : m_responses(std::move(responses))
    {
        m_source = g_timeout_add(30, &BoxAnswerer::tick, this);
    }
    ~BoxAnswerer() { g_source_remove(m_source); }

    std::vector<Seen> seen;
    // The file a file chooser is to answer with ("" cancels it).
    std::string chooseFile;
    // Message boxes are destroyed from outside instead of answered.
    bool destroyFromOutside = false;

private:
    // Chooses `chooseFile` in a file chooser once the chooser shows it chosen (it reads
    // folders in the background); true when the chooser was answered.
    bool answerChooser(GtkWidget* widget)
    {
        auto* chooser = GTK_FILE_CHOOSER(widget);
        int ticks = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "ticks"));
        g_object_set_data(G_OBJECT(widget), "ticks", GINT_TO_POINTER(ticks + 1));
        if (ticks == 0) {
            Seen s;
            s.title = gtk_window_get_title(GTK_WINDOW(widget)) ? gtk_window_get_title(GTK_WINDOW(widget)) : "";
            if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser))
                s.text = gtk_file_filter_get_name(f);
            seen.push_back(s);
            if (chooseFile.empty())
                return gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL), true;
            std::filesystem::path p = chooseFile;
            if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
                gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
            } else {
                gtk_file_chooser_set_filename(chooser, p.c_str());
            }
            return false;
        }
        gchar* name = gtk_file_chooser_get_filename(chooser);
        bool ready = name && chooseFile == name;
        g_free(name);
        if (!ready && ticks < 200)
            return false;
        gtk_dialog_response(GTK_DIALOG(widget), ready ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        return true;
    }

    static gboolean tick(gpointer data)
    {
        auto* self = static_cast<BoxAnswerer*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            GtkWidget* widget = GTK_WIDGET(w->data);
            if (!gtk_widget_get_visible(widget))
                continue;
            if (!GTK_IS_DIALOG(widget) || g_object_get_data(G_OBJECT(widget), "answered"))
                continue;
            if (GTK_IS_FILE_CHOOSER(widget)) {
                if (self->answerChooser(widget))
                    g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
                continue;
            }
            Seen s;
            s.title = gtk_window_get_title(GTK_WINDOW(widget)) ? gtk_window_get_title(GTK_WINDOW(widget)) : "";
            if (GTK_IS_MESSAGE_DIALOG(widget)) {
                gchar* text = nullptr;
                g_object_get(widget, "text", &text, nullptr);
                s.text = text ? text : "";
                g_free(text);
            }
            self->seen.push_back(s);
            g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
            if (self->destroyFromOutside) {
                ::destroyFromOutside(widget);
                continue;
            }
            int response = self->m_responses.empty() ? GTK_RESPONSE_OK : self->m_responses.front();
            if (!self->m_responses.empty())
                self->m_responses.erase(self->m_responses.begin());
            gtk_dialog_response(GTK_DIALOG(widget), response);
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    std::vector<int> m_responses;
    guint m_source = 0;
};

// Runs `step` once the dialog's own loop is running.
void whenShown(std::function<void()> step)
{
    auto* call = new std::function<void()>(std::move(step));
    g_timeout_add(50, [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
    }, call);
}

// Shows the dialog and waits until it is on the screen with its controls laid out (the
// order of Tab follows the layout).
void showAndWait(CFeldrixDlg& dialog)
{
    gtk_widget_show(GTK_WIDGET(dialog.Window()));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        pump(20);
        GtkAllocation a;
        gtk_widget_get_allocation(dialog.Control(IDC_CANCEL), &a);
        if (gtk_widget_get_mapped(GTK_WIDGET(dialog.Window())) && a.y > 0 && a.width > 1)
            break;
    }
    pump(50);
}

std::string entryText(CFeldrixDlg& d, int id) { return gtk_entry_get_text(GTK_ENTRY(d.Control(id))); }
std::string labelText(CFeldrixDlg& d, int id) { return gtk_label_get_text(GTK_LABEL(d.Control(id))); }
std::string buttonText(CFeldrixDlg& d, int id) { return gtk_button_get_label(GTK_BUTTON(d.Control(id))); }

void setText(CFeldrixDlg& d, int id, const std::string& text)
{
    gtk_entry_set_text(GTK_ENTRY(d.Control(id)), text.c_str());
}

// Names the files in the main dialog as a user would and presses `button`; the run the
// dialog chose.
RunParameters chooseInDialog(int button, const std::string& bmecat, const std::string& protocol)
{
    CFeldrixDlg dialog;
    dialog.OnInitDialog();
    whenShown([&] {
        setText(dialog, IDC_BMECAT_FILE, bmecat);
        setText(dialog, IDC_LOG_FILE, protocol);
        gtk_button_clicked(GTK_BUTTON(dialog.Control(button)));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return dialog.Parameters();
}

// The articles in the catalog database.
int32_t products(const TestDatabases& dbs)
{
    auto c = platform::ado::Connection::create();
    c->Open(dbs.connectionString("catalog"));
    int32_t n = QueryScalarId("SELECT COUNT(*) FROM PRODUCT", c);
    c->Close();
    return n;
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No accessibility bus: the tests need none, and it may be missing on a test display.
        setenv("NO_AT_BRIDGE", "1", 0);
        static const bool noting = (g_log_set_writer_func(noteAndWrite, nullptr, nullptr), true);
        (void)noting;
        if (!gtk_init_check(nullptr, nullptr))
            PORTALIX_REAL_PART_UNAVAILABLE("The display", "no display to open (run under xvfb-run)");
        SetLanguage(Language::English);
        ResetProcessState();
    }
    void TearDown() override
    {
        g_uploadLog.Close();
        ResetProcessState();
        SetRunUi(nullptr);
    }
};

}  // namespace

TEST_F(DialogTest, MainDialogTextsListAndTabOrder)
{
    CFeldrixDlg dialog;
    dialog.OnInitDialog();
    showAndWait(dialog);

    EXPECT_STREQ(gtk_window_get_title(dialog.Window()), "Feldrix");
    EXPECT_EQ(labelText(dialog, IDC_LABEL_BMECAT), "BMECat Upload File :");
    EXPECT_EQ(labelText(dialog, IDC_LABEL_SCHEMA), "Schema XSD File :");
    EXPECT_EQ(labelText(dialog, IDC_LABEL_LOG), "Log File :");
    EXPECT_EQ(labelText(dialog, IDC_LABEL_LEVEL), "Log Details :");
    EXPECT_EQ(buttonText(dialog, IDC_APPEND), "Append to existing log file");
    EXPECT_EQ(buttonText(dialog, IDC_UPLOAD), "Upload");
    EXPECT_EQ(buttonText(dialog, IDC_VALIDATE), "Validate");
    EXPECT_EQ(buttonText(dialog, IDC_HELP), "Help");
    EXPECT_EQ(buttonText(dialog, IDC_CANCEL), "Cancel");
    for (int id : {IDC_BROWSE_XML, IDC_BROWSE_XSD, IDC_BROWSE_LOG})
        EXPECT_EQ(buttonText(dialog, id), "...");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(dialog.SystemMenuItem(IDM_ABOUTBOX))), "_About Feldrix...");

    GtkComboBox* level = GTK_COMBO_BOX(dialog.Control(IDC_LOG_LEVEL));
    EXPECT_EQ(gtk_combo_box_get_active(level), 1);
    std::vector<std::string> entries;
    GtkTreeModel* model = gtk_combo_box_get_model(level);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* s = nullptr;
        gtk_tree_model_get(model, &it, 0, &s, -1);
        entries.emplace_back(s);
        g_free(s);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Errors", "Errors and Warnings", "Errors, Warnings and Info"}));

    ASSERT_EQ(dialog.FocusedControl(), IDC_BMECAT_FILE);
    std::vector<int> order{dialog.FocusedControl()};
    for (int i = 0; i < 11; ++i) {
        gtk_widget_child_focus(GTK_WIDGET(dialog.Window()), GTK_DIR_TAB_FORWARD);
        order.push_back(dialog.FocusedControl());
    }
    EXPECT_EQ(order, (std::vector<int>{IDC_BMECAT_FILE, IDC_BROWSE_XML, IDC_SCHEMA_FILE, IDC_BROWSE_XSD, IDC_LOG_FILE,
                                       IDC_BROWSE_LOG, IDC_LOG_LEVEL, IDC_APPEND, IDC_UPLOAD, IDC_VALIDATE, IDC_HELP,
                                       IDC_CANCEL}));

    // The file edits complete names from the folder typed so far.
    setText(dialog, IDC_SCHEMA_FILE, std::string(SAMPLES_DIR) + "/bmecat_");
    GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(dialog.Control(IDC_SCHEMA_FILE)));
    GtkTreeModel* names = gtk_entry_completion_get_model(completion);
    std::vector<std::string> offered;
    for (gboolean ok = gtk_tree_model_get_iter_first(names, &it); ok; ok = gtk_tree_model_iter_next(names, &it)) {
        gchar* s = nullptr;
        gtk_tree_model_get(names, &it, 0, &s, -1);
        offered.emplace_back(s);
        g_free(s);
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), std::string(SAMPLES_DIR) + "/bmecat_1_2_reduced.xsd"),
              offered.end());

    // The window menu's item opens the about box.
    BoxAnswerer answer({GTK_RESPONSE_OK});
    gtk_menu_item_activate(GTK_MENU_ITEM(dialog.SystemMenuItem(IDM_ABOUTBOX)));
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].title, "About Feldrix");
}

TEST_F(DialogTest, GermanUsersSeeGermanTexts)
{
    SetLanguage(Language::German);
    CFeldrixDlg dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(labelText(dialog, IDC_LABEL_BMECAT), "BMECat-Ladedatei :");
    EXPECT_EQ(buttonText(dialog, IDC_CANCEL), "Abbrechen");
    EXPECT_EQ(CFeldrixDlg::HelpFileName(), "feldrix_1031.chm");
    SetLanguage(Language::English);
    EXPECT_EQ(CFeldrixDlg::HelpFileName(), "feldrix_1033.chm");
}

TEST_F(DialogTest, ButtonsCheckTheFiles)
{
    TestDatabases dbs;
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    struct Case {
        const char* name;
        int button;
        std::string bmecat, schema;
        std::string box;  // the box shown, "" when the dialog ends
        std::string caption;
        int focus;
    };
    const std::string invalid = "Invalid File";
    const std::string noUploadFile = "The Upload file is either invalid or do not exist or not accessible!";
    const Case cases[] = {
        {"upload without file", IDC_UPLOAD, "", "", noUploadFile, invalid, IDC_BMECAT_FILE},
        {"validate without file", IDC_VALIDATE, (dbs.home / "none.xml").string(), "", noUploadFile, invalid,
         IDC_BMECAT_FILE},
        {"validate with missing schema", IDC_VALIDATE, sample, (dbs.home / "none.xsd").string(),
         "The XSD file is either invalid or do not exist or not accessible!", invalid, IDC_SCHEMA_FILE},
        // No help file here: the user is asked to choose one; No leaves the dialog as it was.
        {"help without help file", IDC_HELP, sample, "", "Help file not found. Do you want to choose the file?",
         "Choose File", IDC_LOG_FILE},
        {"validate without schema", IDC_VALIDATE, sample, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFeldrixDlg dialog;
        dialog.OnInitDialog();
        BoxAnswerer answer({c.button == IDC_HELP ? GTK_RESPONSE_NO : GTK_RESPONSE_OK});
        int focusAfterBox = 0;
        whenShown([&] {
            setText(dialog, IDC_BMECAT_FILE, c.bmecat);
            setText(dialog, IDC_SCHEMA_FILE, c.schema);
            gtk_widget_grab_focus(dialog.Control(IDC_LOG_FILE));
            gtk_button_clicked(GTK_BUTTON(dialog.Control(c.button)));
            if (!c.box.empty()) {
                focusAfterBox = dialog.FocusedControl();
                dialog.OnCancel();
            }
        });
        int result = dialog.DoModal();
        if (c.box.empty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(answer.seen.empty());
            EXPECT_EQ(dialog.Parameters().validateOnly, 1);
            EXPECT_EQ(dialog.Parameters().validateMarker, 1);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(answer.seen.size(), 1u);
            EXPECT_EQ(answer.seen[0].text, c.box);
            EXPECT_EQ(answer.seen[0].title, c.caption);
            EXPECT_EQ(focusAfterBox, c.focus);
            EXPECT_EQ(entryText(dialog, IDC_SCHEMA_FILE), c.schema) << "the fields keep what was typed";
        }
    }
}

TEST_F(DialogTest, ChooseButtonsFillTheFields)
{
    TestDatabases dbs;
    std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    std::string schema = std::string(SAMPLES_DIR) + "/bmecat_1_2_reduced.xsd";
    std::string protocol = (dbs.home / "new.log").string();
    struct Case {
        int button, field;
        std::string file, title, filter;
    };
    const Case cases[] = {
        {IDC_BROWSE_XML, IDC_BMECAT_FILE, sample, "BMECat Upload File", "XML Files"},
        {IDC_BROWSE_XSD, IDC_SCHEMA_FILE, schema, "Schema XSD File", "XSD Files"},
        {IDC_BROWSE_LOG, IDC_LOG_FILE, protocol, "Log File", "All Files"},  // a file still to be made
    };
    CFeldrixDlg dialog;
    dialog.OnInitDialog();
    showAndWait(dialog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        BoxAnswerer answer({});
        answer.chooseFile = c.file;
        gtk_button_clicked(GTK_BUTTON(dialog.Control(c.button)));
        ASSERT_EQ(answer.seen.size(), 1u);
        EXPECT_EQ(answer.seen[0].title, c.title);
        EXPECT_EQ(answer.seen[0].text, c.filter);
        EXPECT_EQ(entryText(dialog, c.field), c.file);
    }
    // A cancelled chooser leaves the field as it was.
    BoxAnswerer cancel({});
    gtk_button_clicked(GTK_BUTTON(dialog.Control(IDC_BROWSE_XML)));
    EXPECT_EQ(entryText(dialog, IDC_BMECAT_FILE), sample);
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.Parameters().protocolFile, protocol);
}

TEST_F(DialogTest, ProgramWithoutArgumentsShowsTheDialog)
{
    // The program keeps running with its dialog open; without a display it would print
    // the usage and end at once.
    std::string out = (std::filesystem::temp_directory_path() / ("feldrix-gui-" + std::to_string(getpid()))).string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execl(FELDRIX_BIN, FELDRIX_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 30 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = waitpid(child, &status, WNOHANG);
    }
    EXPECT_EQ(ended, 0) << "the program ended: " << TestDatabases::read(out);
    if (ended == 0) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(TestDatabases::read(out).find("feldrix.exe /f"), std::string::npos);
    std::filesystem::remove(out);
}

TEST_F(DialogTest, UploadFromTheDialog)
{
    TestDatabases dbs;
    ASSERT_TRUE(dbs.ok);
    ASSERT_TRUE(dbs.seeded);
    RegisterSectionHandlers();
    // A stand-in for the desktop's viewer that notes its arguments.
    auto bin = dbs.home / "bin";
    std::filesystem::create_directories(bin);
    auto opened = dbs.home / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << opened.string() << ".tmp'\n"
               << "mv '" << opened.string() << ".tmp' '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // A protocol name that a shell would split and run.
    auto protocol = dbs.home / "upload log; touch pwned.txt";

    CFeldrixDlg dialog;
    dialog.OnInitDialog();
    std::filesystem::path artifacts = FELDRIX_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    auto screenshot = artifacts / "feldrix-dialog.png";
    std::filesystem::remove(screenshot);
    whenShown([&] {
        setText(dialog, IDC_BMECAT_FILE, std::string(SAMPLES_DIR) + "/bmecat-small.xml");
        setText(dialog, IDC_SCHEMA_FILE, std::string(SAMPLES_DIR) + "/bmecat_1_2_reduced.xsd");
        setText(dialog, IDC_LOG_FILE, protocol.string());
        gtk_combo_box_set_active(GTK_COMBO_BOX(dialog.Control(IDC_LOG_LEVEL)), 2);
        pump(300);
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog.Window()));
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                     gdk_window_get_height(window));
        if (shot) {
            gdk_pixbuf_save(shot, screenshot.c_str(), "png", nullptr, nullptr);
            g_object_unref(shot);
        }
        gtk_button_clicked(GTK_BUTTON(dialog.Control(IDC_UPLOAD)));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(std::filesystem::exists(screenshot)) << screenshot;
    const RunParameters& p = dialog.Parameters();
    EXPECT_EQ(p.logOption, 2);
    EXPECT_EQ(p.validateOnly, 0);
    EXPECT_EQ(p.protocolFile, protocol.string());

    // Notes the progress window as the run ends it.
    struct Ui : GtkRunUi {
        std::string title, counts;
        bool visible = false;
        void ProgressEnd() override
        {
            if (CProgressDlg* w = ProgressWindow()) {
                title = gtk_window_get_title(w->Window());
                visible = gtk_widget_get_visible(GTK_WIDGET(w->Window()));
                counts = w->CountsText();
            }
            GtkRunUi::ProgressEnd();
        }
    } ui;
    SetRunUi(&ui);
    BoxAnswerer answer({GTK_RESPONSE_YES});
    EXPECT_EQ(RunChosen(p), 0);
    SetRunUi(nullptr);
    EXPECT_EQ(ui.title, "Feldrix is in progress");
    EXPECT_TRUE(ui.visible);

    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].title, "Feldrix");
    EXPECT_EQ(answer.seen[0].text, "Feldrix is completed. Do you want to open the log file?");
    EXPECT_EQ(ui.ProgressWindow(), nullptr) << "the progress window is gone after the run";
    g_uploadLog.Close();
    std::string log = TestDatabases::read(protocol);
    EXPECT_NE(log.find("[INFO] : The xml file is validated."), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] : Catalog commit successful."), std::string::npos) << log;

    // The viewer got the protocol's path as its one argument.
    for (int i = 0; i < 200 && !std::filesystem::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TestDatabases::read(opened), protocol.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dbs.home / "pwned.txt"));
    setenv("PATH", path.c_str(), 1);
}

TEST_F(DialogTest, ProgressWindowShowsTheCounts)
{
    CProgressDlg progress(ProgressMode::Validation, "x.xml");
    progress.Create();
    EXPECT_STREQ(gtk_window_get_title(progress.Window()), "BMECatalog validation is in progress");
    EXPECT_EQ(progress.LabelText(),
              "BMECatalog XML file validation is in progress. It may take several minutes. Please wait.");
    EXPECT_FALSE(gtk_window_get_deletable(progress.Window()));
    pump(150);
    ProgressCounts counts;
    counts.sections = 3;
    counts.articles = 1200;
    counts.maps = 7;
    progress.Update(counts);
    EXPECT_EQ(progress.CountsText(), "3 sections, 1200 articles, 7 group assignments");
    pump(150);
    std::filesystem::path artifacts = FELDRIX_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(progress.Window()));
    if (GdkPixbuf* shot =
            gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window))) {
        gdk_pixbuf_save(shot, (artifacts / "feldrix-progress.png").c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
    }
}

TEST_F(DialogTest, TheClosingBoxSaysWhetherTheRunFailed)
{
    const std::string sample = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    enum File { Sample, Truncated, NoXml };
    struct Case {
        const char* name;
        Language language;
        int button;
        File file;
        bool protocol;
        std::string box;  // the closing box's text
        bool firstErrorsFollow;  // in the box, after its text: a run without protocol
        int status;
        int32_t products;  // in the catalog after the run
    };
    const Case cases[] = {
        {"upload that loaded", Language::English, IDC_UPLOAD, Sample, true,
         "Feldrix is completed. Do you want to open the log file?", false, ExitSuccess, 3},
        {"upload that loaded, German", Language::German, IDC_UPLOAD, Sample, true,
         "Feldrix ist beendet. Möchten Sie die Protokolldatei öffnen?", false, ExitSuccess, 3},
        {"upload of a truncated copy", Language::English, IDC_UPLOAD, Truncated, true,
         "Feldrix has failed. Nothing was loaded. Do you want to open the log file?", false, ExitFailed, 0},
        {"upload of a truncated copy, German", Language::German, IDC_UPLOAD, Truncated, true,
         "Feldrix ist fehlgeschlagen. Nichts wurde geladen. Möchten Sie die Protokolldatei öffnen?", false, ExitFailed,
         0},
        {"upload of no XML", Language::English, IDC_UPLOAD, NoXml, true,
         "Feldrix has failed. Nothing was loaded. Do you want to open the log file?", false, ExitFailed, 0},
        {"upload of a truncated copy without protocol", Language::English, IDC_UPLOAD, Truncated, false,
         "Feldrix has failed. Nothing was loaded.", true, ExitFailed, 0},
        {"check that passed", Language::English, IDC_VALIDATE, Sample, true,
         "BMECatalog verify is completed. Do you want to open the log file?", false, ExitSuccess, 0},
        {"check of a truncated copy", Language::English, IDC_VALIDATE, Truncated, true,
         "BMECatalog verify has failed. Do you want to open the log file?", false, ExitFailed, 0},
        {"check of a truncated copy, German", Language::German, IDC_VALIDATE, Truncated, true,
         "Die BMECatalog-Prüfung ist fehlgeschlagen. Möchten Sie die Protokolldatei öffnen?", false, ExitFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabases dbs;
        ASSERT_TRUE(dbs.ok);
        ASSERT_TRUE(dbs.seeded);
        std::string text = TestDatabases::read(sample);
        auto file = dbs.home / "catalog.xml";
        if (c.file == Truncated)
            text.resize(text.size() * 2 / 3);  // inside the second article: the first one was written
        else if (c.file == NoXml)
            text = "Article;Price\nNW-1;12.50\n";
        std::ofstream(file, std::ios::binary) << text;
        auto protocol = dbs.home / "run.log";

        SetLanguage(c.language);
        RunParameters p = chooseInDialog(c.button, file.string(), c.protocol ? protocol.string() : "");
        GtkRunUi ui;
        SetRunUi(&ui);
        BoxAnswerer answer({GTK_RESPONSE_NO});
        EXPECT_EQ(RunChosen(p), c.status);
        SetRunUi(nullptr);
        g_uploadLog.Close();
        ResetProcessState();

        ASSERT_EQ(answer.seen.size(), 1u);
        EXPECT_EQ(answer.seen[0].title, "Feldrix");
        const std::string& shown = answer.seen[0].text;
        if (c.firstErrorsFollow)
            EXPECT_EQ(shown.substr(0, c.box.size() + 3), c.box + "\n  ") << shown;
        else
            EXPECT_EQ(shown, c.box);
        EXPECT_EQ(products(dbs), c.products);
    }
}

TEST_F(DialogTest, AProgressWindowDestroyedFromOutsideIsLetGo)
{
    TestDatabases dbs;
    ASSERT_TRUE(dbs.ok);
    ASSERT_TRUE(dbs.seeded);
    // Enough articles that the run goes on long after the window is gone.
    const int32_t articles = 3000;
    auto file = dbs.home / "generated.xml";
    ASSERT_EQ(std::system((std::string(FELDRIX_GENERATOR) + " " + std::to_string(articles) + " " + file.string()).c_str()),
              0);
    RunParameters p = chooseInDialog(IDC_UPLOAD, file.string(), (dbs.home / "run.log").string());

    // Destroys the progress window from outside while the run is at its 100th article.
    struct Ui : GtkRunUi {
        bool destroyed = false;
        bool forgotten = false;
        void Progress(const ProgressCounts& counts) override
        {
            if (!destroyed && counts.articles == 100) {
                CProgressDlg* progress = ProgressWindow();
                EXPECT_TRUE(progress && progress->Window() &&
                            gtk_widget_get_mapped(GTK_WIDGET(progress->Window())))
                    << "the window is up when it is destroyed";
                if (progress && progress->Window())
                    destroyFromOutside(GTK_WIDGET(progress->Window()));
                destroyed = true;
            }
            GtkRunUi::Progress(counts);
        }
        void ProgressEnd() override
        {
            forgotten = ProgressWindow() && ProgressWindow()->Window() == nullptr;
            GtkRunUi::ProgressEnd();
        }
    } ui;
    SetRunUi(&ui);
    BoxAnswerer answer({GTK_RESPONSE_NO});
    size_t before = toolkitLines().size();
    int status = RunChosen(p);
    SetRunUi(nullptr);

    EXPECT_EQ(status, ExitSuccess);
    EXPECT_TRUE(ui.destroyed);
    EXPECT_TRUE(ui.forgotten) << "the dialog let go of the destroyed window";
    expectNoToolkitComplaint(toolkitLines().substr(before));
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].text, "Feldrix is completed. Do you want to open the log file?");
    EXPECT_EQ(products(dbs), articles);
}

TEST_F(DialogTest, TheMainDialogAndABoxDestroyedFromOutsideEndTheirPart)
{
    // The main dialog ends as if cancelled.
    {
        CFeldrixDlg dialog;
        dialog.OnInitDialog();
        whenShown([&] { destroyFromOutside(GTK_WIDGET(dialog.Window())); });
        // Only a dialog that missed its window's end would still be up after this.
        guint guard = g_timeout_add_seconds(20, [](gpointer self) -> gboolean {
            static_cast<CFeldrixDlg*>(self)->OnCancel();
            return G_SOURCE_REMOVE;
        }, &dialog);
        size_t before = toolkitLines().size();
        int result = dialog.DoModal();
        pump(100);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dialog.Window(), nullptr);
        EXPECT_EQ(dialog.Control(IDC_BMECAT_FILE), nullptr);
        expectNoToolkitComplaint(toolkitLines().substr(before));
        if (dialog.Window() == nullptr)
            g_source_remove(guard);
    }

    // The closing question of a run, destroyed before it is answered: the run ends as after No.
    TestDatabases dbs;
    ASSERT_TRUE(dbs.ok);
    RegisterSectionHandlers();
    RunParameters p;
    p.bmecatFile = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
    p.protocolFile = (dbs.home / "run.log").string();
    p.validateOnly = 1;
    p.validateMarker = 1;
    GtkRunUi ui;
    SetRunUi(&ui);
    BoxAnswerer answer({});
    answer.destroyFromOutside = true;
    size_t before = toolkitLines().size();
    int status = RunChosen(p);
    pump(100);
    SetRunUi(nullptr);
    EXPECT_EQ(status, ExitSuccess);
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].text, "BMECatalog verify is completed. Do you want to open the log file?");
    expectNoToolkitComplaint(toolkitLines().substr(before));
}
