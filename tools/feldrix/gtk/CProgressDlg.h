// CProgressDlg: the modeless window that a run shows while it works: a looping animation,
// the text of the run's mode, and the sections and articles done so far. It cannot be
// closed by the user; the run destroys it when the work ends. Destroyed from outside
// before that, it forgets its widgets and shows nothing more.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tools/feldrix/RunUi.h"

namespace feldrix::gui {

class CProgressDlg {
public:
    CProgressDlg(ProgressMode mode, const std::string& bmecatPath);
    ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // Creates and shows the window.
    void Create();
    // Shows the counts and lets the window draw itself; cheap enough to call per article.
    void Update(const ProgressCounts& counts);

    // The window; null once it was destroyed.
    GtkWindow* Window() const { return GTK_WINDOW(m_window); }
    std::string LabelText() const { return m_text; }
    std::string CountsText() const;

private:
    ProgressMode m_mode;
    std::string m_text;
    std::string m_bmecatPath;  // kept, not shown
    GtkWidget* m_window = nullptr;
    GtkWidget* m_animation = nullptr;
    GtkWidget* m_counts = nullptr;
    gint64 m_lastUpdate = 0;
};

}  // namespace feldrix::gui
