/*
 * Writes each log entry twice. It first appends a line to the installation's log file while
 * holding a process-wide lock. After the lock is released, it reports the same entry to the system
 * event log. The dispatch table exposes LogEntry to late-bound callers, who may leave out the
 * entry type.
 */
#include "outside/traxis/Log.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/win/EventLog.h"
#include "platform/win/LogText.h"
#include "platform/win/Settings.h"

namespace traxis {

using namespace platform;

namespace {
// The lock serializes appends from threads in this process so that lines never interleave.
std::mutex g_fileMutex;

ClassRegistration logRegistration{ClassInfo{"Traxis.Log", "{6F1D2C40-7A3B-4E0B-9B52-0D5E8C4A7101}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<Log>(); }}};

std::string timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills a local tm, so concurrent callers do not share a result buffer. The
    // 19-character stamp fits easily in 32 bytes.
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}
}  // namespace

void Log::LogEntry(std::string_view source, std::string_view message, int32_t entryType)
{
    auto folder = win::installDirectory() / "log";
    {
        std::lock_guard lock(g_fileMutex);
        std::error_code ec;
        // A failure to create the folder raises no error here, because the failed open below
        // reports it instead.
        std::filesystem::create_directories(folder, ec);
        std::ofstream out(folder / "portalix.log", std::ios::app);
        if (!out)
            throw Error(err::E_FAIL, "Traxis.Log", "The log file " + (folder / "portalix.log").string() + " cannot be written.");
        // Type 0 is written as ERROR and every other value as NOTE.
        out << timestamp() << '\t' << (entryType == 0 ? "ERROR" : "NOTE") << '\t' << win::LogText(source) << '\t'
            << win::LogText(message) << '\n';
    }
    // This runs after the lock is released, so event reporting never holds up file writers. The
    // event text is the raw source and message joined by ": ".
    win::ReportEvent("Nexaris Portalix", entryType == 0 ? win::EventType::Error : win::EventType::Information,
                     std::string(source) + ": " + std::string(message));
}

const DispatchTable& Log::dispatchTable() const
{
    using E = DispatchTable::Entry<Log>;
    static const DispatchTable t = DispatchTable::of<Log>({
        E{"LogEntry", InvokeKind::Method, 3,
          [](Log& l, Args& a) {
              // A missing type defaults to 0, an error. The call always returns true to the
              // caller.
              l.LogEntry(CStr(a[0]), CStr(a[1]), a.isMissing(2) ? 0 : CLng(a[2]));
              return Variant(true);
          }},
    });
    return t;
}

}  // namespace traxis
