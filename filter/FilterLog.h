// FilterLog: the filter's diagnostics, one event-log entry each under the product's
// event source "Nexaris Portalix".
//
// LogInfo and LogError format with printf rules into a 16,384-byte buffer (a longer
// text is cut) and never fail: a lost log line must not fail a request.
#pragma once

#include <functional>
#include <string_view>

#include "platform/win/EventLog.h"

namespace gatewick {

constexpr const char* eventSource = "Nexaris Portalix";

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where the entries go (the event log when empty); for tests that read them.
using EventSink = std::function<void(platform::win::EventType, std::string_view)>;
void setEventSink(EventSink sink);

}  // namespace gatewick
