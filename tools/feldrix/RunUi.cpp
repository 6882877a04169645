// The console form of the run interface, the current interface, and opening the protocol.
#include "tools/feldrix/RunUi.h"

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "tools/feldrix/Messages.h"

extern char** environ;

namespace feldrix {

namespace {

// The installed interface; null means CurrentRunUi falls back to the console one.
RunUi*& installed()
{
    static RunUi* ui = nullptr;
    return ui;
}

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void ConsoleRunUi::Message(BoxKind kind, const std::string& text, const std::string& caption)
{
    auto& out = kind == BoxKind::Error ? std::cerr : std::cout;
    out << caption << ": " << text << std::endl;
}

std::string ConsoleRunUi::ProgressLine(ProgressMode mode, const ProgressCounts& c)
{
    std::string line = LoadMessage(mode == ProgressMode::Upload ? 173 : 175);
    line += ": " + std::to_string(c.sections) + " " + LoadMessage(240) + ", " + std::to_string(c.articles) + " " +
            LoadMessage(241) + ", " + std::to_string(c.maps) + " " + LoadMessage(242);
    return line;
}

void ConsoleRunUi::ProgressBegin(ProgressMode mode, const std::string&)
{
    // Checked anew at each begin; while stderr is no terminal, Progress and ProgressEnd draw
    // nothing.
    m_terminal = ::isatty(STDERR_FILENO) == 1;
    m_mode = mode;
    // Zero makes the first Progress call draw at once instead of waiting out the interval.
    m_lastDraw = 0;
    m_lastWidth = 0;
    if (m_terminal)
        Progress(ProgressCounts());
}

void ConsoleRunUi::Progress(const ProgressCounts& counts)
{
    if (!m_terminal)
        return;
    // A few redraws a second are enough for the eye and cost the parse nothing.
    long long now = nowMs();
    // Example: a draw at 1000 ms skips a call at 1050 ms and draws again at 1100 ms.
    if (m_lastDraw != 0 && now - m_lastDraw < 100)
        return;
    m_lastDraw = now;
    std::string line = ProgressLine(m_mode, counts);
    size_t width = line.size();
    // "\r" only returns the cursor, so a shorter line is padded to cover the tail of the longer
    // one before it, e.g. 38 after 40 gets 2 spaces; the unpadded width is kept.
    if (width < m_lastWidth)
        line.append(m_lastWidth - width, ' ');
    m_lastWidth = width;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
}

void ConsoleRunUi::ProgressEnd()
{
    if (!m_terminal)
        return;
    // Clears the throttle so the final counts are drawn even right after a redraw.
    m_lastDraw = 0;
    Progress(CurrentProgress());
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Later Progress calls draw nothing until the next ProgressBegin.
    m_terminal = false;
}

RunUi& CurrentRunUi()
{
    static ConsoleRunUi console;
    return installed() ? *installed() : console;
}

void SetRunUi(RunUi* ui) { installed() = ui; }

ProgressScope::ProgressScope(ProgressMode mode, const std::string& bmecatPath)
{
    RunUi& ui = CurrentRunUi();
    // Counts restart at zero before the begin draws them, and the listener is installed only after
    // it.
    ResetProgress();
    ui.ProgressBegin(mode, bmecatPath);
    SetProgressListener([&ui](const ProgressCounts& counts) { ui.Progress(counts); });
}

ProgressScope::~ProgressScope()
{
    CurrentRunUi().ProgressEnd();
    SetProgressListener(nullptr);
}

bool OpenWithDesktop(const std::string& path)
{
    // The argument array needs writable strings, so the program name and the path are copied into
    // local buffers.
    char program[] = "xdg-open";
    std::string argument = path;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t viewer;
    // Not waited for: the program ends right after its closing box.
    return ::posix_spawnp(&viewer, program, nullptr, nullptr, argv, environ) == 0;
}

}  // namespace feldrix
