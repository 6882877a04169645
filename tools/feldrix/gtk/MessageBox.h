// MessageBox: the loader's modal message boxes and file choosers in GTK 3, each with a
// caption and an optional owner window.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace feldrix::gui {

enum class BoxIcon { Information, Error, Question };

// An OK box (information or error); returns when it is closed.
void MessageBox(GtkWindow* owner, BoxIcon icon, const std::string& text, const std::string& caption);
// A question with Yes and No; true for Yes.
bool AskYesNo(GtkWindow* owner, const std::string& text, const std::string& caption);

struct FileFilter {
    std::string name;     // "XML Files"
    std::string pattern;  // "*.xml", matched without regard to case
};

// A file chooser; the chosen full path, or "" when cancelled. `save` lets the user name
// a file that does not exist yet and asks before an existing one is overwritten.
std::string ChooseFile(GtkWindow* owner, const std::string& title, const FileFilter& filter, bool save,
                       const std::string& current);

// The program's icon, drawn once.
GdkPixbuf* ApplicationIcon(int size);

}  // namespace feldrix::gui
