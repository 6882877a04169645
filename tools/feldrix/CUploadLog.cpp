// The protocol writer. Lines are written as UTF-8, as the texts and the messages are held.
// A report's control characters (a line break in a catalog's text or a database's message)
// are written visibly, in the protocol and in the kept errors alike, so a report is one
// line wherever it is shown and no file can forge a line of the protocol.
#include "tools/feldrix/CUploadLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "platform/win/LogText.h"
#include "tools/feldrix/Messages.h"

namespace feldrix {

namespace {

// A kept error is shown on one screen: long ones are cut, never inside a character or an
// escape.
constexpr size_t kKeptLimit = 500;

bool written(LogLevel level, int32_t option)
{
    switch (level) {
    case logWarning: return option >= 1;
    case logError:
    case logInfo: return option >= 0;
    case logAlways: return true;
    }
    return false;
}

}  // namespace

CUploadLog::~CUploadLog() { Close(); }

void CUploadLog::Close()
{
    std::lock_guard guard(m_lock);
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
}

int32_t CUploadLog::ErrorCount() const
{
    std::lock_guard guard(m_lock);
    return m_errors;
}

std::vector<std::string> CUploadLog::FirstErrors() const
{
    std::lock_guard guard(m_lock);
    return m_firstErrors;
}

void CUploadLog::ResetCounts()
{
    std::lock_guard guard(m_lock);
    m_errors = 0;
    m_firstErrors.clear();
}

void CUploadLog::Open(const std::string& path, int32_t append, int32_t option)
{
    m_openError.clear();
    if (path.empty())
        return;
    std::lock_guard guard(m_lock);
    if (m_stream)
        std::fclose(m_stream);
    m_stream = std::fopen(path.c_str(), append ? "a" : "w");
    m_openError = m_stream ? std::string() : std::strerror(errno);
    m_option = option;
}

int32_t CUploadLog::write(LogLevel level, const std::string& report)
{
    std::string message = platform::win::LogText(report);
    std::lock_guard guard(m_lock);
    if (level == logError) {
        ++m_errors;
        if (m_firstErrors.size() < kMaxKeptErrors)
            m_firstErrors.push_back(message.size() <= kKeptLimit
                                        ? message
                                        : platform::win::LogText(report, kKeptLimit) + "...");
    }
    if (!m_stream)
        return E_FAIL;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (!written(level, m_option))
        return S_OK;
    int label = level == logWarning ? 220 : level == logError ? 219 : 221;
    std::string line = FormatMessage("%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                                     local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    line += " [" + LoadMessage(label) + "] : " + message;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fflush(m_stream);
    return S_OK;
}

int32_t CUploadLog::Log(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatMessageV(format, args);
    va_end(args);
    return write(level, message);
}

int32_t CUploadLog::LogId(LogLevel level, int id, ...)
{
    std::string format = LoadMessage(id);
    va_list args;
    va_start(args, id);
    std::string message = FormatMessageV(format.c_str(), args);
    va_end(args);
    return write(level, message);
}

}  // namespace feldrix
