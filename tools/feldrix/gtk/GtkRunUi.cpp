// The dialog program's run interface.
#include "tools/feldrix/gtk/GtkRunUi.h"

#include "tools/feldrix/gtk/MessageBox.h"

namespace feldrix::gui {

void GtkRunUi::Message(BoxKind kind, const std::string& text, const std::string& caption)
{
    // Every kind but Error gets the information icon. With no owner, the box is centred on the
    // screen.
    MessageBox(nullptr, kind == BoxKind::Error ? BoxIcon::Error : BoxIcon::Information, text, caption);
}

bool GtkRunUi::Ask(const std::string& text, const std::string& caption) { return AskYesNo(nullptr, text, caption); }

void GtkRunUi::ProgressBegin(ProgressMode mode, const std::string& bmecatPath)
{
    // A second ProgressBegin replaces the window, and the old window's destructor destroys it.
    m_progress = std::make_unique<CProgressDlg>(mode, bmecatPath);
    m_progress->Create();
}

void GtkRunUi::Progress(const ProgressCounts& counts)
{
    // Reports that come before ProgressBegin or after ProgressEnd are dropped.
    if (m_progress)
        m_progress->Update(counts);
}

void GtkRunUi::ProgressEnd() { m_progress.reset(); }

}  // namespace feldrix::gui
