#include "directory/dirbridge/EventSink.h"

#include <mutex>

#include "platform/win/EventLog.h"

namespace dirbridge {

namespace {

std::mutex& writerMutex()
{
    static std::mutex m;
    return m;
}

EventWriter& currentWriter()
{
    static EventWriter writer;
    return writer;
}

}  // namespace

void WriteEvent(const EventEntry& entry)
{
    EventWriter writer;
    {
        std::lock_guard lock(writerMutex());
        writer = currentWriter();
    }
    if (writer) {
        writer(entry);
        return;
    }
    // Syslog has no category or event id: they lead the message so readers can filter.
    std::string message =
        "[category " + std::to_string(entry.category) + ", event " + std::to_string(entry.eventId) + "]" + entry.text;
    platform::win::ReportEvent(entry.source, platform::win::EventType::Error, message);
}

void SetEventWriter(EventWriter writer)
{
    std::lock_guard lock(writerMutex());
    currentWriter() = std::move(writer);
}

}  // namespace dirbridge
