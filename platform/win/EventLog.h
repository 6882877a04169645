// EventLog: the system event log, written to syslog under the product's source name
// ("Nexaris Portalix" for most deliverables).
#pragma once

#include <string_view>

namespace platform::win {

enum class EventType { Error = 1, Warning = 2, Information = 4 };

// Writes one entry; never throws. Multi-line messages are written as one entry.
void ReportEvent(std::string_view source, EventType type, std::string_view message);

}  // namespace platform::win
