// EventSink: where the directory components' event entries go. By default each entry is
// written to the system event log (syslog) under its source; tests put a sink of their
// own in its place to read the entries back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dirbridge {

struct EventEntry {
    std::string source;  // "Nexaris Portalix" (Dirbridge) or "Portalix" (Dirtools)
    int32_t category = 7;
    int32_t eventId = 2000;
    std::string text;
};

using EventWriter = std::function<void(const EventEntry&)>;

// Writes one error entry; never throws.
void WriteEvent(const EventEntry& entry);

// Replaces the sink; an empty writer restores the system event log.
void SetEventWriter(EventWriter writer);

}  // namespace dirbridge
