// ErrorReport: how the bridge tells its caller and the event log about a failure.
//
// Every failure is written to the event log under "Nexaris Portalix" and raised to the
// caller as an automation error. BridgeMethod is the one shape of every provider
// operation: a CErr raises its own code (a Java failure is 0x80047010), anything else is
// logged as "Not Handled <operation>" and raised unchanged.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "backend/javelle/CErr.h"

namespace javelle {

// The event source, category and id of every bridge entry.
constexpr std::string_view kEventSource = "Nexaris Portalix";
constexpr uint16_t kEventCategory = 7;
constexpr uint32_t kEventId = 2000;

// The system's text for an error code; empty when there is none.
std::string GetErrorText(int32_t hr);

// Writes one error entry to the event log; never throws.
void LogEvent(std::string_view text) noexcept;

// Logs the CErr and raises it to the caller: description the message, source "Java",
// number its code (E_FAIL when the code is 0, so a reported failure never reads as
// success).
[[noreturn]] void RaiseComError(const CErr& error);

// Runs one provider operation under the bridge's method convention.
template <class Work>
decltype(auto) BridgeMethod(std::string_view notHandledText, Work&& work)
{
    try {
        return work();
    } catch (const CErr& e) {
        RaiseComError(e);
    } catch (const platform::Error&) {
        LogEvent(notHandledText);
        throw;
    } catch (const std::exception& e) {
        LogEvent(notHandledText);
        throw platform::Error(platform::err::E_FAIL, "Java", e.what());
    }
}

}  // namespace javelle
