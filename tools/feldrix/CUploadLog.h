// CUploadLog: the protocol file of a run. One time-stamped line per report, with a level
// label, filtered by the log option the user chose; flushed after every line so the file
// is complete up to the last line even if the program ends abruptly. A report's control
// characters are written visibly ("\n", "\r", "\t", "\x1b"; platform::win::LogText), in
// the file and in the kept errors, so each report stays one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace feldrix {

enum LogLevel { logWarning = 0, logError = 1, logInfo = 2, logAlways = 3 };

constexpr int32_t S_OK = 0;
constexpr int32_t S_FALSE = 1;
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000E);
inline bool FAILED(int32_t hr) { return hr < 0; }

class CUploadLog {
public:
    CUploadLog() = default;
    ~CUploadLog();
    CUploadLog(const CUploadLog&) = delete;
    CUploadLog& operator=(const CUploadLog&) = delete;

    // An empty path opens nothing; a file that cannot be opened leaves no stream.
    void Open(const std::string& path, int32_t append, int32_t option);
    // The format is a string-table text; its arguments follow printf rules. S_OK when the
    // line was written or filtered out, E_FAIL when no file is open.
    int32_t Log(LogLevel level, const char* format, ...);
    // The same with a message loaded by id.
    int32_t LogId(LogLevel level, int id, ...);
    bool IsOpen() const { return m_stream != nullptr; }
    // Why the last Open left no file open ("" after one that succeeded).
    const std::string& OpenError() const { return m_openError; }
    // Closes the file (program end; tests reuse the one writer).
    void Close();

    // The error lines since the last ResetCounts, whether a file took them or not, and the
    // texts of the first kMaxKeptErrors of them: what a run that committed still reports.
    static constexpr size_t kMaxKeptErrors = 5;
    int32_t ErrorCount() const;
    std::vector<std::string> FirstErrors() const;
    void ResetCounts();

private:
    int32_t write(LogLevel level, const std::string& report);

    std::FILE* m_stream = nullptr;
    mutable std::mutex m_lock;
    int32_t m_option = 1;
    int32_t m_errors = 0;
    std::string m_openError;
    std::vector<std::string> m_firstErrors;
};

}  // namespace feldrix
