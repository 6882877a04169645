// LDAPForm2: Dirloader's form (GTK 3), "Trax-Orbis LDAP Import tool". The "Import" tab
// holds the import file, the Import/Delete boxes of each section, the connection
// details and the provider's ProgID; "Execute" copies them into the run parameters and
// runs the import while the "Output Log" tab shows the messages as they come. The form
// can run any number of times; it never writes a log file.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace dirloader {

class LDAPForm2 {
public:
    // Builds the form; the user name and password start from the settings
    // DefaultUserName and DefaultPassword under ...\Portalix\Dirloader.
    LDAPForm2();
    LDAPForm2(const LDAPForm2&) = delete;
    LDAPForm2& operator=(const LDAPForm2&) = delete;

    GtkWidget* window() const { return m_window; }
    void show();

    // The controls, by their names on the form.
    GtkWidget* SSTab1 = nullptr;
    GtkWidget* txtImportFile = nullptr;
    GtkWidget* Command1 = nullptr;
    GtkWidget* chkAttrImport = nullptr;
    GtkWidget* chkAttrDelete = nullptr;
    GtkWidget* chkClassesImport = nullptr;
    GtkWidget* chkClassesDelete = nullptr;
    GtkWidget* chkObjectsImport = nullptr;
    GtkWidget* chkObjectsDelete = nullptr;
    GtkWidget* chkACLImport = nullptr;
    GtkWidget* txtServerName = nullptr;
    GtkWidget* txtPort = nullptr;
    GtkWidget* txtUserName = nullptr;
    GtkWidget* txtPassword = nullptr;
    GtkWidget* TxtLDAPRoot = nullptr;
    GtkWidget* txtDSX = nullptr;
    GtkWidget* Command2 = nullptr;
    GtkWidget* txtLogMessage = nullptr;

    // The text of the output log.
    std::string logText() const;
    // Saves a picture of the window as PNG; false when it cannot.
    bool screenshot(const std::string& path) const;

    // "Execute".
    void execute();

private:
    void browse();
    void toggled(GtkWidget* box);
    void appendLog(const std::string& message);

    GtkWidget* m_window = nullptr;
    bool m_updating = false;
};

}  // namespace dirloader
