// RunUi: what a run shows its user while it works and when it ends: message boxes, the
// question whether to open the protocol, and the progress of the parse. A command-line
// run uses the console form; the dialog program installs its windows in its place. The
// runs themselves know nothing of either.
#pragma once

#include <string>

#include "tools/feldrix/Progress.h"

namespace feldrix {

enum class BoxKind { Information, Error };
enum class ProgressMode { Upload = 0, Validation = 1 };

class RunUi {
public:
    virtual ~RunUi() = default;
    virtual void Message(BoxKind kind, const std::string& text, const std::string& caption) = 0;
    // A question with Yes and No; true for Yes. Only asked when CanAsk().
    virtual bool Ask(const std::string& text, const std::string& caption) = 0;
    virtual bool CanAsk() const = 0;
    virtual void ProgressBegin(ProgressMode mode, const std::string& bmecatPath) = 0;
    virtual void Progress(const ProgressCounts& counts) = 0;
    virtual void ProgressEnd() = 0;
};

// Messages as lines (information on stdout, errors on stderr); progress as one line on
// stderr that is rewritten in place, only when stderr is a terminal; asks nothing.
class ConsoleRunUi : public RunUi {
public:
    void Message(BoxKind kind, const std::string& text, const std::string& caption) override;
    bool Ask(const std::string& text, const std::string& caption) override { return false; }
    bool CanAsk() const override { return false; }
    void ProgressBegin(ProgressMode mode, const std::string& bmecatPath) override;
    void Progress(const ProgressCounts& counts) override;
    void ProgressEnd() override;

    // The progress line for these counts, without line end.
    static std::string ProgressLine(ProgressMode mode, const ProgressCounts& counts);

private:
    bool m_terminal = false;
    ProgressMode m_mode = ProgressMode::Upload;
    long long m_lastDraw = 0;
    size_t m_lastWidth = 0;
};

// The interface the runs report to (the console one unless another was installed).
RunUi& CurrentRunUi();
// Installs `ui` (null: back to the console); the caller keeps it alive while installed.
void SetRunUi(RunUi* ui);

// Shows the progress of the parse through the current interface while it lives.
class ProgressScope {
public:
    ProgressScope(ProgressMode mode, const std::string& bmecatPath);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

// Opens a file in the desktop's viewer for its type (xdg-open, started without a shell,
// the path as its one argument; the program does not wait for it). False when the viewer
// could not be started.
bool OpenWithDesktop(const std::string& path);

}  // namespace feldrix
