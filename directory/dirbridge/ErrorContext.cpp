// The error context of the directory operations: recording, the HRESULT rule, the
// caller's error and the event entry.
#include "directory/dirbridge/ErrorContext.h"

#include <cstdio>
#include <map>

#include "directory/dirbridge/EventSink.h"
#include "directory/dirbridge/LdapCodeNames.h"

namespace dirbridge {

namespace {

// Event texts hold at most 255 characters; the cut never splits a UTF-8 sequence.
std::string limitText(std::string text)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > 255) {
            text.resize(i);
            break;
        }
    }
    return text;
}

}  // namespace

void Raise(int32_t code) { throw RaisedCode{code}; }

std::string SystemMessage(int32_t hr)
{
    static const std::map<int32_t, const char*> texts = {
        {1, "Incorrect function."},
        {static_cast<int32_t>(0x80004001), "Not implemented"},
        {static_cast<int32_t>(0x80004002), "No such interface supported"},
        {static_cast<int32_t>(0x80004003), "Invalid pointer"},
        {static_cast<int32_t>(0x80004005), "Unspecified error"},
        {static_cast<int32_t>(0x8000FFFF), "Catastrophic failure"},
        {static_cast<int32_t>(0x8007000E), "Not enough storage is available to complete this operation."},
        {static_cast<int32_t>(0x80070057), "The parameter is incorrect."},
        {static_cast<int32_t>(0x8002000B), "Invalid index."},
        {static_cast<int32_t>(0x80020005), "Type mismatch."},
        {static_cast<int32_t>(0x8002000D), "Memory is locked."},
    };
    auto it = texts.find(hr);
    return it != texts.end() ? it->second : "";
}

void RaiseHResult(int32_t hr, const std::string& source) { throw platform::Error(hr, source, SystemMessage(hr)); }

ErrorContext::ErrorContext(const ErrorReporting& reporting, std::string method)
    : m_reporting(reporting), m_method(std::move(method))
{
}

std::unique_lock<std::mutex> ErrorContext::guard() const
{
    return m_reporting.lock ? std::unique_lock<std::mutex>(*m_reporting.lock) : std::unique_lock<std::mutex>();
}

void ErrorContext::SetLine(int32_t position, bool throwOnError)
{
    auto lock = guard();
    m_position = position;
    m_throwOnError = throwOnError;
    m_hrSet = false;
    m_message.clear();
}

void ErrorContext::SetError(int32_t position, std::string message, int32_t ldapCode)
{
    auto lock = guard();
    m_position = position;
    m_ldapCode = ldapCode;
    m_message = std::move(message);
    m_throwOnError = true;
    m_hrSet = false;
}

void ErrorContext::CheckHR(int32_t result)
{
    auto lock = guard();
    m_hr = result;
    if (result == 0)
        return;
    m_hrSet = true;
    if (m_throwOnError) {
        lock = {};
        Raise(result);
    }
}

int32_t ErrorContext::GetHResult() const
{
    auto lock = guard();
    if (m_hrSet || m_hr == DSX_E_FAIL)
        return m_hr;
    return m_ldapCode != 0 ? DSX_E_FAIL : 0;
}

void ErrorContext::OnOtherException()
{
    auto lock = guard();
    if (!m_hrSet && m_ldapCode == 0)
        m_hr = DSX_E_FAIL;
}

std::string ErrorContext::eventText(std::string_view message) const
{
    std::string text = "\n" + std::string(message) + " [" + m_method + "(" + std::to_string(m_position) + ")]";
    if (m_ldapCode >= 1)
        text += ":: [LDAP Return Code=" + LdapCodeName(m_ldapCode) + "]";
    return text;
}

void ErrorContext::writeEntry(std::string text) const
{
    WriteEvent(EventEntry{m_reporting.eventSource, 7, 2000, limitText(std::move(text))});
}

void ErrorContext::Report()
{
    auto lock = guard();
    if (m_message.empty()) {
        if (m_hrSet)
            m_message = SystemMessage(m_hr);
        if (m_message.empty())
            m_message = "Unknown Error";
    }
    m_errorInfoSet = true;
    m_errorDescription = m_message;
    m_errorSource = m_method;
    writeEntry(eventText(m_message));
}

void ErrorContext::LogText(std::string_view text)
{
    auto lock = guard();
    std::string entry = "\n" + std::string(text) + " [" + m_method + "(" + std::to_string(m_position) + ")]";
    writeEntry(std::move(entry));
}

void ErrorContext::Finish() const
{
    int32_t result = GetHResult();
    if (result >= 0)
        return;
    auto lock = guard();
    platform::Error error = m_errorInfoSet ? platform::Error(result, m_errorSource, m_errorDescription)
                                           : platform::Error(result, m_method, SystemMessage(result));
    lock = {};
    throw error;
}

}  // namespace dirbridge
