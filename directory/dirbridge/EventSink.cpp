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
    platform::win::ReportEvent(entry.source, platform::win::EventType::Error, static_cast<uint16_t>(entry.category),
                               static_cast<uint32_t>(entry.eventId), entry.text);
}

void SetEventWriter(EventWriter writer)
{
    std::lock_guard lock(writerMutex());
    currentWriter() = std::move(writer);
}

}  // namespace dirbridge
