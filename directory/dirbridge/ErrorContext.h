// ErrorContext: the error state of one call of a directory operation, created when the
// operation starts and dropped when it returns. The operation's steps record positions,
// HRESULTs and LDAP codes in it; after a failure Report fills the error the caller will
// see (description and source) and writes one event entry (type error, category 7,
// event id 2000). The event text is "\n<message> [<method>(<position>)]", followed by
// ":: [LDAP Return Code=<name>]" when an LDAP code above 0 was recorded.
//
// Every method but construction runs under the reporting's process-wide lock, if it has
// one; the lock is never held while an exception leaves.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/automation/Error.h"

namespace dirbridge {

// The component's failure code.
constexpr int32_t DSX_E_FAIL = static_cast<int32_t>(0x80047006);

// Who reports: the event source and the process-wide lock (none for Dirtools' copy).
struct ErrorReporting {
    std::string eventSource;
    std::mutex* lock = nullptr;
};

// What an operation raises after recording a failure: an HRESULT (CheckHR) or an LDAP
// result code or the failure code (after SetError). The operation frame catches it.
struct RaisedCode {
    int32_t value = 0;
};

[[noreturn]] void Raise(int32_t code);

// The system's message text for an HRESULT, without a trailing line break; empty when
// the system has none.
std::string SystemMessage(int32_t hr);

class ErrorContext {
public:
    ErrorContext(const ErrorReporting& reporting, std::string method);

    void SetLine(int32_t position, bool throwOnError);
    void SetError(int32_t position, std::string message, int32_t ldapCode);
    void CheckHR(int32_t result);
    int32_t GetHResult() const;
    void Report();
    void LogText(std::string_view text);

    // The frame's handler for an exception that is not an LDAPException.
    void OnOtherException();
    // Ends the operation: a failing HRESULT from GetHResult leaves as platform::Error
    // carrying what Report filled in.
    void Finish() const;

    const std::string& method() const { return m_method; }
    int32_t hr() const { return m_hr; }
    int32_t ldapCode() const { return m_ldapCode; }
    const std::string& message() const { return m_message; }

private:
    std::unique_lock<std::mutex> guard() const;
    std::string eventText(std::string_view message) const;
    void writeEntry(std::string text) const;

    const ErrorReporting& m_reporting;
    int32_t m_hr = 0;
    int32_t m_ldapCode = 0;
    std::string m_method;
    int32_t m_position = 0;
    bool m_throwOnError = false;
    bool m_hrSet = false;
    std::string m_message;

    // The caller's error object, as Report filled it.
    bool m_errorInfoSet = false;
    std::string m_errorDescription;
    std::string m_errorSource;
};

// An HRESULT that an operation returns without a report (a missing pointer, say).
[[noreturn]] void RaiseHResult(int32_t hr, const std::string& source);

}  // namespace dirbridge
