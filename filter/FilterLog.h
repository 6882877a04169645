// FilterLog: the filter's diagnostics, one event-log entry each under the product's
// event source "Nexaris Portalix", category 0, event 0xC0000004 (error) or 0x40000002
// (information).
//
// LogInfo and LogError format with printf rules into a 16,384-byte buffer (a longer
// text is cut) and never fail: a lost log line must not fail a request.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win/EventLog.h"

namespace gatewick {

constexpr const char* eventSource = "Nexaris Portalix";
constexpr uint16_t eventCategory = 0;
constexpr uint32_t errorEventId = 0xC0000004;
constexpr uint32_t infoEventId = 0x40000002;

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where the entries go (the event log when empty); for tests that read them.
using EventSink = std::function<void(platform::win::EventType, std::string_view)>;
void setEventSink(EventSink sink);

}  // namespace gatewick
