// The protocol file: line layout, levels by log option, append and overwrite, one line per
// report whatever it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testing/LogTextCases.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Messages.h"

using namespace feldrix;

namespace {

// Reads the whole file as raw bytes, so the tests compare line ends exactly as the log wrote them.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own directory under the temp folder, named after the process id so that test
// processes running side by side do not share a protocol file. TearDown removes the directory with
// everything in it.
class UploadLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The labels and message texts depend on the current language. English is set here so the
        // expected strings below match.
        SetLanguage(Language::English);
        dir = std::filesystem::temp_directory_path() / ("feldrix-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = dir / "protocol.log";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Opens the protocol in overwrite mode (0) with the given log option and writes one one-letter
    // message at each level. It then returns "LABEL:text " for every line that matches the layout.
    // Lines of another shape, such as longer texts, are not counted.
    std::string writeAll(int option)
    {
        CUploadLog log;
        log.Open(path.string(), 0, option);
        log.Log(logWarning, "w");
        log.Log(logError, "e");
        log.Log(logInfo, "i");
        log.Log(logAlways, "a");
        // Seven is none of the named levels; no option in LevelsByOption lets its line through.
        log.Log(static_cast<LogLevel>(7), "x");
        log.Close();
        std::string text = readFile(path), labels;
        // A line is a 20-character stamp "dd/dd/dddd dd:dd:dd ", then "[LABEL] : " and the text,
        // ending in a single '\n'.
        std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[(\w+)\] : (\w)\n)");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            labels += (*it)[1].str() + ":" + (*it)[2].str() + " ";
        return labels;
    }

    std::filesystem::path dir, path;
};

}  // namespace

// The options are cumulative. Option -1 keeps only logAlways, which is labelled INFO. Option 0
// adds errors and info, and option 1 adds warnings. Options 2 and 5 give the same lines as 1, so
// nothing above 1 adds a level.
TEST_F(UploadLogTest, LevelsByOption)
{
    EXPECT_EQ(writeAll(-1), "INFO:a ");
    EXPECT_EQ(writeAll(0), "ERROR:e INFO:i INFO:a ");
    EXPECT_EQ(writeAll(1), "WARNING:w ERROR:e INFO:i INFO:a ");
    EXPECT_EQ(writeAll(2), writeAll(1));
    EXPECT_EQ(writeAll(5), writeAll(1));
}

// Log fails with E_FAIL when nothing was opened, when the path is empty, and when the folder does
// not exist. So Open does not create missing folders.
TEST_F(UploadLogTest, NoFileMeansFail)
{
    CUploadLog log;
    EXPECT_EQ(log.Log(logError, "x"), E_FAIL);
    log.Open("", 0, 2);
    EXPECT_EQ(log.Log(logAlways, "x"), E_FAIL);
    log.Open((dir / "missing-folder" / "p.log").string(), 0, 2);
    EXPECT_EQ(log.Log(logAlways, "x"), E_FAIL);
}

TEST_F(UploadLogTest, AppendAndOverwrite)
{
    {
        CUploadLog log;
        log.Open(path.string(), 1, 2);  // append creates a missing file
        // There is no Close here; the line must be on disk once the object leaves the block, or
        // the second open would not find it.
        log.LogId(logAlways, 181);
    }
    {
        CUploadLog log;
        log.Open(path.string(), 1, 2);
        log.LogId(logAlways, 191);
    }
    std::string text = readFile(path);
    EXPECT_NE(text.find("[INFO] : STARTED\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] : END\n"), std::string::npos);
    {
        CUploadLog log;
        // Mode 0 truncates, so only the line of this run is left and the STARTED line of the first
        // run is gone.
        log.Open(path.string(), 0, 2);
        log.LogId(logAlways, 191);
    }
    text = readFile(path);
    EXPECT_EQ(text.find("STARTED"), std::string::npos);
}

TEST_F(UploadLogTest, ArgumentsAreTextAndLabelsFollowTheLanguage)
{
    CUploadLog log;
    log.Open(path.string(), 0, 2);
    // The argument is inserted as plain text; its % signs are not read as format directives again.
    log.LogId(logError, 183, "100% %s %d.xsd");
    // The value 12.3456 printed with three decimals rounds to 12.346.
    log.LogId(logAlways, 199, 12.3456);
    // The language is read at each call, not at Open. The same log switches its labels to FEHLER
    // from here on.
    SetLanguage(Language::German);
    log.LogId(logError, 185);
    // The text goes in as a %s argument, so its bytes reach the file unchanged.
    log.Log(logAlways, "%s", "Bürobedarf \xe2\x82\xac");
    SetLanguage(Language::English);
    log.Close();
    std::string text = readFile(path);
    EXPECT_NE(text.find("[ERROR] : 100% %s %d.xsd file not found.\n"), std::string::npos);
    EXPECT_NE(text.find("Elapsed time : 12.346 seconds."), std::string::npos);
    EXPECT_NE(text.find("[FEHLER] : Fehler\n"), std::string::npos);
    // UTF-8, as the system around it reads text.
    EXPECT_NE(text.find("Bürobedarf \xe2\x82\xac\n"), std::string::npos);
}

// A report is one line whatever its text holds, and the kept errors (which a failed run
// repeats on stderr and in its box) read as the protocol does.
TEST_F(UploadLogTest, AReportIsOneLineInTheProtocolAndTheKeptErrors)
{
    // The kept errors are checked per case, and the protocol is checked as a whole at the end.
    CUploadLog log;
    log.Open(path.string(), 0, 2);
    std::vector<std::string> written;
    for (const auto& c : portalix::test::logTextCases()) {
        if (c.text.find('\0') != std::string::npos)
            continue;  // a printf argument ends at a NUL: no report can hand one in
        SCOPED_TRACE(c.what);
        // ResetCounts clears the kept errors, so FirstErrors holds only this case's report.
        log.ResetCounts();
        log.Log(logError, "%s", c.text.c_str());
        // The kept error is the same escaped one-line text that the protocol line carries.
        EXPECT_EQ(log.FirstErrors(), std::vector<std::string>{c.written});
        // Writing an ordinary line after each report shows that the report did not swallow the
        // line ending. The next line still has to start with its own stamp.
        log.LogId(logInfo, 199 /* "Elapsed time : %2.3f seconds." */, 1.0);
        written.push_back("[ERROR] : " + c.written);
        written.push_back("[INFO] : Elapsed time : 1.000 seconds.");
    }
    // A long kept error is cut after whole escapes.
    log.ResetCounts();
    // Each of the 600 newlines becomes the two-character escape "\n". The kept copy stops after
    // 250 whole escapes (500 characters) and adds "...", so it never ends inside an escape.
    log.Log(logError, "%s", std::string(600, '\n').c_str());
    EXPECT_EQ(log.FirstErrors(), std::vector<std::string>{[] {
                  std::string cut;
                  for (int i = 0; i < 250; ++i)
                      cut += "\\n";
                  return cut + "...";
              }()});
    log.Close();

    std::istringstream text(readFile(path));
    std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // Every line, including those built from reports with odd characters, has to begin with
        // the 20-character stamp.
        EXPECT_TRUE(std::regex_match(line.substr(0, 20), stamp)) << line;
        lines.push_back(line.substr(20));
    }
    // The expected list holds nothing for this last report, so its line is dropped before the
    // comparison.
    lines.pop_back();  // the long one
    EXPECT_EQ(lines, written);
}
