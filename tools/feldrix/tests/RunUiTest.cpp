// What runs show their user: the progress of a command-line run (one line on stderr,
// rewritten in place, only when stderr is a terminal; the counts come from the parse),
// and the closing question that opens the protocol in the desktop's viewer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "testing/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

class RunUiTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        ASSERT_TRUE(dbs.ok);
        p.bmecatFile = std::string(SAMPLES_DIR) + "/bmecat-small.xml";
        p.protocolFile = (dbs.home / "p.log").string();
        p.validateOnly = 1;
        p.validateMarker = 1;
    }
    void TearDown() override
    {
        // The viewer test registers a stack-local RecordingUi, and an ASSERT failure there returns
        // before its own SetRunUi(nullptr). Clearing the pointer here keeps the global from
        // pointing at a destroyed object.
        SetRunUi(nullptr);
        g_uploadLog.Close();
        // This also runs between the viewer test's two runs, so each RunValidation starts from the
        // same process state.
        ResetProcessState();
    }

    TestDatabases dbs;
    RunParameters p;
};

}  // namespace

// CaptureStderr sends stderr to a file rather than a terminal, so the run must write neither the
// progress text nor any carriage return.
TEST_F(RunUiTest, NothingExtraWhenStderrIsNoTerminal)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunValidation(p));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("in progress"), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
}

TEST_F(RunUiTest, OnATerminalTheCountsAreShown)
{
    int master = -1, slave = -1;
    // The slave end of the pseudo-terminal becomes fd 2 for the length of RunValidation, so stderr
    // is a terminal while the run writes.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Flushing before each descriptor swap sends buffered output to the target that was current
    // when it was written.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    bool ok = RunValidation(p);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Closing the slave leaves the master holding only what the run wrote.
    close(slave);
    EXPECT_TRUE(ok);

    std::string screen;
    // Without O_NONBLOCK the loop would block once the buffer is drained. With it, read returns -1
    // and the loop ends.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        screen.append(buffer, static_cast<size_t>(n));
    close(master);
    // The leading carriage return shows the line was rewritten in place. The three counts are what
    // the parse of bmecat-small.xml yields.
    EXPECT_NE(screen.find("\rBMECatalog validation is in progress: 3 sections, 3 articles, 3 group assignments"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.back(), '\n') << "the line ends when the run does";
}

namespace {

// Answers every question with Yes and notes what it was shown.
class RecordingUi : public RunUi {
public:
    std::vector<std::string> shown;
    void Message(BoxKind kind, const std::string& text, const std::string& caption) override
    {
        // Messages are stored as "caption: text" and questions as "caption? text", so the checks
        // can tell the two kinds of box apart.
        shown.push_back(caption + ": " + text);
    }
    bool Ask(const std::string& text, const std::string& caption) override
    {
        shown.push_back(caption + "? " + text);
        return true;
    }
    // Returning true lets the run put its closing question. Ask then answers Yes.
    bool CanAsk() const override { return true; }
    void ProgressBegin(ProgressMode, const std::string&) override {}
    void Progress(const ProgressCounts&) override {}
    void ProgressEnd() override {}
};

}  // namespace

TEST_F(RunUiTest, ClosingQuestionOpensTheProtocolInTheViewer)
{
    auto bin = dbs.home / "bin";
    std::filesystem::create_directories(bin);
    const char* oldPath = std::getenv("PATH");
    // The PATH in effect before the test is restored at its end, with a fallback if it was unset.
    std::string path = oldPath ? oldPath : "/usr/bin:/bin";
    RecordingUi ui;
    SetRunUi(&ui);

    // No viewer on the path: the user is told.
    setenv("PATH", bin.c_str(), 1);
    EXPECT_TRUE(RunValidation(p));
    // The first entry is the question and the second is the error about the missing viewer.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0], "Feldrix? BMECatalog verify is completed. Do you want to open the log file?");
    EXPECT_EQ(ui.shown[1], "Error: The log file " + p.protocolFile +
                               " could not be opened: no viewer could be started.");

    // A viewer gets the path as its one argument, whatever the path holds.
    auto opened = dbs.home / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << opened.string() << ".tmp'\n"
                                    << "mv '" << opened.string() << ".tmp' '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Putting bin first makes this script win over any real xdg-open.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // The path holds spaces, $( ) and ';'. If a shell expanded it, touch would create a file named
    // pwned.
    p.protocolFile = (dbs.home / "a log $(touch pwned); b.log").string();
    ui.shown.clear();
    g_uploadLog.Close();
    ResetProcessState();
    EXPECT_TRUE(RunValidation(p));
    // Only the question is shown, because the viewer started.
    EXPECT_EQ(ui.shown.size(), 1u);
    // The poll waits up to 250 × 20 ms = 5 s for the viewer to write its file.
    for (int i = 0; i < 250 && !std::filesystem::exists(opened); ++i)
        usleep(20000);
    // A single '|' means exactly one argument arrived: the whole path. A path split at its spaces
    // would give several.
    EXPECT_EQ(TestDatabases::read(opened), p.protocolFile + "|");
    EXPECT_FALSE(std::filesystem::exists(dbs.home / "pwned"));
    // The check also covers the working directory, where a relative touch would land.
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    setenv("PATH", path.c_str(), 1);
    SetRunUi(nullptr);
}
