// GtkRunUi: the run interface of the dialog program: message boxes and the closing
// question as GTK boxes without owner, and the progress window while the run works.
#pragma once

#include <memory>

#include "tools/feldrix/RunUi.h"
#include "tools/feldrix/gtk/CProgressDlg.h"

namespace feldrix::gui {

class GtkRunUi : public RunUi {
public:
    void Message(BoxKind kind, const std::string& text, const std::string& caption) override;
    bool Ask(const std::string& text, const std::string& caption) override;
    bool CanAsk() const override { return true; }
    void ProgressBegin(ProgressMode mode, const std::string& bmecatPath) override;
    void Progress(const ProgressCounts& counts) override;
    void ProgressEnd() override;

    // The progress window while a run shows one.
    CProgressDlg* ProgressWindow() const { return m_progress.get(); }

private:
    std::unique_ptr<CProgressDlg> m_progress;
};

}  // namespace feldrix::gui
