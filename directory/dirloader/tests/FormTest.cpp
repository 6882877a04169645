// The form under a private Xvfb display: the boxes set the flags as the rows pair them,
// and a run started from "Execute" imports and shows its log. A screenshot of the log
// page is kept in the build's test-artifacts folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirloader/Globals.h"
#include "directory/dirloader/LDAPForm2.h"

using directory_test::server;
using directory_test::SlapdServer;
using namespace dirloader;

// GTK and the libraries under it keep process-wide caches they never free; under
// LeakSanitizer those are not this program's leaks.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads one rule per line, and a "leak:" pattern matches a leaked allocation
    // whose stack has a module name containing it. Partial names such as libpango therefore cover
    // every file name that begins with them.
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libdbus-1.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo\n"
           "leak:libatk\nleak:libharfbuzz\n";
}

namespace {

// An X server of its own for the test process.
class Xvfb {
public:
    // Forks an Xvfb child and waits up to about 5 s (100 polls of 50 ms) for its socket. It then
    // points DISPLAY at it, even when the child has already died.
    Xvfb()
    {
        // Each test process gets a display from 100 to 899; for example, pid 12345 gives 12345 %
        // 800 = 345, so display :445.
        int display = 100 + getpid() % 800;
        std::string name = ":" + std::to_string(display);
        m_pid = fork();
        if (m_pid == 0) {
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // This is reached only if exec fails. _exit keeps the child from running the parent's
            // test code or destructors, and 127 is the shell's code for a command not found.
            _exit(127);
        }
        auto socket = "/tmp/.X11-unix/X" + std::to_string(display);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
            // WNOHANG reaps the child only if it has already exited. Setting m_pid to -1 then
            // keeps the destructor from signalling a pid that is already reaped.
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;  // Xvfb missing or refused to start
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The third argument 1 overwrites any outer DISPLAY, so the tests never draw on the user's
        // screen. If no server came up, gtk_init_check fails later.
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // The blocking wait reaps the terminated server so no zombie is left.
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// Drains pending GTK events 20 times with 10 ms pauses, about 200 ms in all. Redraws and idle work
// queued by one pass still run in a later pass.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        while (gtk_events_pending())
            gtk_main_iteration();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// gtk_toggle_button_set_active emits "toggled" only when the state changes. The form's handlers
// therefore run synchronously inside this call.
void check(GtkWidget* box, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), on); }
bool checked(GtkWidget* box) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)); }

}  // namespace

class Form : public directory_test::SlapdTest {
protected:
    static void SetUpTestSuite()
    {
        // As a function-local static, this is started once for the whole suite and stopped only at
        // process exit. gtk_init_check returns false instead of aborting when no display opens.
        static Xvfb display;
        s_displayOpen = gtk_init_check(nullptr, nullptr);
    }
    void SetUp() override
    {
        // Without a display the test stops here, before the slapd set-up runs.
        if (!s_displayOpen)
            PORTALIX_REAL_PART_UNAVAILABLE("Xvfb", "no display to open (Debian xvfb)");
        SlapdTest::SetUp();
    }
    static inline bool s_displayOpen = false;
};

TEST_F(Form, BoxesOfARowExcludeEachOther)
{
    // Resets the shared run parameters so that flags left by an earlier test don't change these
    // checks.
    Globals() = RunParameters();
    LDAPForm2 form;
    check(form.chkAttrImport, true);
    // Delete is in the same row as Import, so checking it clears Import and both of its flags.
    check(form.chkAttrDelete, true);
    EXPECT_FALSE(checked(form.chkAttrImport));
    EXPECT_TRUE(Globals().removeAttributes);
    EXPECT_FALSE(Globals().attributes);
    check(form.chkObjectsImport, true);
    // One box sets two flags, and unchecking a box clears both of them, as the classes lines
    // check.
    EXPECT_TRUE(Globals().objects && Globals().updateAttributeValue);
    check(form.chkClassesImport, true);
    EXPECT_TRUE(Globals().classes && Globals().updateClass);
    check(form.chkClassesImport, false);
    EXPECT_FALSE(Globals().classes || Globals().updateClass);
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(form.txtPort))), "389");
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(form.txtUserName))), "cn=Directory Manager");
    // Destroying the top-level window frees its widgets before the next test builds a new form.
    gtk_widget_destroy(form.window());
}

TEST_F(Form, ExecuteRunsTheImportAndShowsItsLog)
{
    Globals() = RunParameters();
    LDAPForm2 form;
    form.show();
    // The form is realized and drawn before the entries are filled and the screenshot is taken.
    settle();
    gtk_entry_set_text(GTK_ENTRY(form.txtImportFile), PORTALIX_SAMPLE);
    gtk_entry_set_text(GTK_ENTRY(form.txtServerName), "127.0.0.1");
    gtk_entry_set_text(GTK_ENTRY(form.txtPort), std::to_string(server().port()).c_str());
    gtk_entry_set_text(GTK_ENTRY(form.txtUserName), SlapdServer::managerDn);
    gtk_entry_set_text(GTK_ENTRY(form.txtPassword), SlapdServer::managerPassword);
    gtk_entry_set_text(GTK_ENTRY(form.TxtLDAPRoot), "o=Org");
    gtk_entry_set_text(GTK_ENTRY(form.txtDSX), "Dirbridge.DSX");
    check(form.chkObjectsImport, true);
    settle();
    // create_directories does nothing when the folder already exists.
    std::filesystem::create_directories(TEST_ARTIFACTS);
    EXPECT_TRUE(form.screenshot(std::string(TEST_ARTIFACTS) + "/dirloader-form-import.png"));
    // gtk_button_clicked emits "clicked" synchronously, so the import has finished before logText
    // is read.
    gtk_button_clicked(GTK_BUTTON(form.Command2));
    EXPECT_EQ(form.logText(), "Setting attribute 'description' value as 'Membership administrator'.Ok.\n"
                              "Adding object 'inetOrgPerson,uid'.Ok.\n"
                              "Adding object 'inetOrgPerson,uid'.Ok.\n");
    // The run leaves the notebook on its first page.
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(form.SSTab1)), 0);

    // A second run shows only its own messages.
    gtk_button_clicked(GTK_BUTTON(form.Command2));
    // A match at offset 0 is a starts-with test: the log was cleared, and it begins with this
    // run's first message.
    EXPECT_EQ(form.logText().rfind("Setting attribute 'description'", 0), 0u);
    // The second run finds the objects from the first run already in the directory.
    EXPECT_NE(form.logText().find("already exists"), std::string::npos);

    // Page 1 holds the log. Settling draws it before the second screenshot.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(form.SSTab1), 1);
    settle();
    EXPECT_TRUE(form.screenshot(std::string(TEST_ARTIFACTS) + "/dirloader-form-log.png"));
    gtk_widget_destroy(form.window());
}
