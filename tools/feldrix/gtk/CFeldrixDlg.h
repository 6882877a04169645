// CFeldrixDlg: the main dialog of the loader. The user names the BMEcat file, the schema
// file, the protocol file and the log level, and starts an upload or a validation; the
// dialog ends with that choice in its run parameters. All texts come from the string
// table and are set when the window opens.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "tools/feldrix/CommandLine.h"

namespace feldrix::gui {

enum DialogResult { IDOK = 1, IDCANCEL = 2 };

// Control ids of the dialog.
enum ControlId {
    IDC_UPLOAD = 1,
    IDC_CANCEL = 2,
    IDC_VALIDATE = 3,
    IDC_HELP = 4,
    IDC_BMECAT_FILE = 1000,
    IDC_LOG_FILE = 1001,
    IDC_LOG_LEVEL = 1002,
    IDC_BROWSE_XML = 1003,
    IDC_BROWSE_LOG = 1004,
    IDC_APPEND = 1005,
    IDC_SCHEMA_FILE = 1006,
    IDC_BROWSE_XSD = 1007,
    IDC_LABEL_BMECAT = 1014,
    IDC_LABEL_SCHEMA = 1015,
    IDC_LABEL_LOG = 1016,
    IDC_LABEL_LEVEL = 1017,
    IDM_ABOUTBOX = 16,
};

class CFeldrixDlg {
public:
    CFeldrixDlg();
    ~CFeldrixDlg();
    CFeldrixDlg(const CFeldrixDlg&) = delete;
    CFeldrixDlg& operator=(const CFeldrixDlg&) = delete;

    // Builds and fills the window (done by DoModal when not yet done).
    void OnInitDialog();
    // Shows the dialog until Upload, Validate or Cancel ends it: IDOK or IDCANCEL (also
    // when its window is destroyed from outside).
    int DoModal();

    // The run parameters, with the run choice after IDOK.
    const RunParameters& Parameters() const { return m_parameters; }

    GtkWindow* Window() const { return GTK_WINDOW(m_window); }
    // A control by id (null for an unknown id).
    GtkWidget* Control(int id) const;
    // The id of the control that holds the focus (0 when none does).
    int FocusedControl() const;
    GtkWidget* SystemMenuItem(int command) const;

    void OnUpload();
    void OnValidate();
    void OnCancel();
    void OnHelp();
    void OnBrowseXml();
    void OnBrowseXsd();
    void OnBrowseLog();
    void OnSysCommand(int command);
    // Fields to members (true) or members to fields (false).
    void UpdateData(bool save);

    // The help file of the user's language: "feldrix_" + locale id + ".chm".
    static std::string HelpFileName();

private:
    void end(int result);
    GtkWidget* add(int id, GtkWidget* widget);
    void focus(int id);

    RunParameters m_parameters;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_systemMenu = nullptr;
    std::map<int, GtkWidget*> m_controls;
    std::map<int, GtkWidget*> m_menuItems;
    GMainLoop* m_loop = nullptr;
    int m_result = 0;
};

}  // namespace feldrix::gui
