// The progress of a command-line run: one line on stderr, rewritten in place, only when
// stderr is a terminal; the counts come from the parse.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "tools/feldrix/tests/TestDatabases.h"

using namespace feldrix;
using namespace feldrix::test;

namespace {

// Runs validation only, on the small sample, so no seeded catalog is needed.
class ProgressTest : public testing::Test {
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
        g_uploadLog.Close();
        ResetProcessState();
    }

    TestDatabases dbs;
    RunParameters p;
};

}  // namespace

TEST_F(ProgressTest, NothingExtraWhenStderrIsNoTerminal)
{
    // Captured stderr is not a terminal, so no progress line and no carriage return may appear.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunValidation(p));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("in progress"), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
}

TEST_F(ProgressTest, OnATerminalTheCountsAreShown)
{
    int master = -1, slave = -1;
    // A pseudo-terminal stands in for a screen; its slave end becomes stderr for the run.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Flushes before the switch, so text buffered earlier does not land on the pseudo-terminal,
    // and again after the run so the whole progress line does.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    bool ok = RunValidation(p);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(slave);
    EXPECT_TRUE(ok);

    std::string screen;
    // Non-blocking reads stop once the buffered output is drained, instead of waiting for more.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        screen.append(buffer, static_cast<size_t>(n));
    close(master);
    // Each update starts with a carriage return, so the line is rewritten in place; the sample
    // yields 3 sections, 3 articles and 3 group assignments.
    EXPECT_NE(screen.find("\rBMECatalog validation is in progress: 3 sections, 3 articles, 3 group assignments"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.back(), '\n') << "the line ends when the run does";
}
