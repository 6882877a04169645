// FilterLog: printf-style event-log writers of the filter.
#include "filter/FilterLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace gatewick {

namespace {

// Tests set a sink; the request path only reads the flag, so writers take no lock.
std::atomic<bool> sinkSet{false};
std::mutex sinkMutex;
EventSink sink;

void report(platform::win::EventType type, const char* format, va_list args)
{
    char buffer[16384];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (sinkSet.load(std::memory_order_acquire)) {
        std::lock_guard lock(sinkMutex);
        if (sink) {
            sink(type, buffer);
            return;
        }
    }
    platform::win::ReportEvent(eventSource, type, eventCategory,
                               type == platform::win::EventType::Error ? errorEventId : infoEventId, buffer);
}

}  // namespace

void LogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(platform::win::EventType::Information, format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(platform::win::EventType::Error, format, args);
    va_end(args);
}

void setEventSink(EventSink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
    sinkSet.store(static_cast<bool>(sink), std::memory_order_release);
}

}  // namespace gatewick
