// Error texts, event-log entries and raising of the bridge's failures.
#include "backend/javelle/ErrorReport.h"

#include <map>

#include "platform/win/EventLog.h"

namespace javelle {

namespace {

constexpr int32_t kAutomationFacility = static_cast<int32_t>(0x800A0000);

// System texts of the COM codes the bridge can meet that the automation layer does not
// already name.
const std::map<int32_t, std::string>& comTexts()
{
    static const std::map<int32_t, std::string> texts = {
        {static_cast<int32_t>(0x80004001), "Not implemented"},
        {platform::err::E_NOINTERFACE, "No such interface supported"},
        {platform::err::E_POINTER, "Invalid pointer"},
        {platform::err::E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {static_cast<int32_t>(0x800401F0), "CoInitialize has not been called."},
    };
    return texts;
}

}  // namespace

std::string GetErrorText(int32_t hr)
{
    if (auto it = comTexts().find(hr); it != comTexts().end())
        return it->second;
    // Run-time error numbers travel either bare or as HRESULTs of the automation facility.
    int32_t number = hr;
    if ((hr & static_cast<int32_t>(0xFFFF0000)) == kAutomationFacility)
        number = hr & 0xFFFF;
    std::string text = platform::standardErrorText(number);
    if (text == platform::standardErrorText(-1))  // the catch-all text: no system text
        return {};
    return text;
}

void LogEvent(std::string_view text) noexcept
{
    try {
        platform::win::ReportEvent(kEventSource, platform::win::EventType::Error, kEventCategory, kEventId, text);
    } catch (...) {
    }
}

void RaiseComError(const CErr& error)
{
    LogEvent(error.message());
    throw platform::Error(error.code() != 0 ? error.code() : platform::err::E_FAIL, "Java", error.message());
}

}  // namespace javelle
