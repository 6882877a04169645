// EventLog: the system event log, written to syslog under the product's source name
// ("Nexaris Portalix" for most deliverables).
//
// Each entry is one datagram to the syslog socket (/dev/log, or the path in
// PORTALIX_SYSLOG_SOCKET), facility user, severity from the event type. Syslog tags
// cannot hold blanks, so the tag is the source with blanks written as "-"
// ("Nexaris-Portalix"). Without a syslog socket the entry goes to standard error.
// An entry is one line: control characters of the source and the message are written
// visibly (see LogText), a layered error text's line breaks as "\r\n".
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::win {

enum class EventType { Error = 1, Warning = 2, Information = 4 };

// Writes one entry; never throws.
void ReportEvent(std::string_view source, EventType type, std::string_view message);

// Syslog has no category or event id: this form puts them in front of the message,
// "[category 7, event 2000]" (ids above 0xFFFF in hex, "event 0xC0000004"), so
// operators can filter by them.
void ReportEvent(std::string_view source, EventType type, uint16_t category, uint32_t eventId,
                 std::string_view message);

}  // namespace platform::win
