// Lib_ErrorHandling: how every catalog, common and page component reports a failure.
//
// An error handler calls Err_Raise with its component.class.method text inside its catch
// block: the error being handled (the current error) is wrapped into one more block of
// the layered error text, logged through Traxis.Log and raised again with its number,
// source, help file and help context unchanged. Each handler an error passes adds one
// block, so the final description shows every method it passed, outermost first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"

namespace platform::ado {
class Connection;
}

namespace support {

struct ErrorRecord {
    int32_t Number = 0;
    std::string Source;
    std::string Description;
    std::string HelpFile;
    int32_t HelpContext = 0;
};

// The optional information argument: nullopt when omitted (no INFO line at all).
using Info = std::optional<platform::Variant>;

// One layered error block (CRLF, "ERROR 0x" number, METHOD, DESC, optional INFO).
std::string Err_FormatMessage(std::string_view description, int32_t number, std::string_view method,
                              const Info& info = std::nullopt);

// The current error: the exception being handled on this thread, as the error values a
// handler reads (number 0 when there is none). Exceptions that are not automation errors
// read as E_FAIL with their message as description.
ErrorRecord currentError();

ErrorRecord Err_CaptureError(std::string_view method, const Info& info = std::nullopt);
// Wraps, logs and raises the current error; returns only when there is none.
void Err_Raise(std::string_view method, const Info& info = std::nullopt);
// Raises the given error (as caught by the caller) wrapped and logged.
[[noreturn]] void Err_Raise(const platform::Error& current, std::string_view method, const Info& info = std::nullopt);
void Err_LogError(std::string_view method, const Info& info = std::nullopt);
void Err_LogWarning(std::string_view method, const Info& info = std::nullopt);
void Err_Log(int32_t entryType, std::string_view method, const Info& info = std::nullopt);
// "Error(s) from connection object: " and each error of the connection's Errors as
// " (n)description[number]"; "" for an unset connection or an empty list.
std::string Err_GetConnectionErrors(const std::shared_ptr<platform::ado::Connection>& connection);
[[noreturn]] void Err_RaiseRecord(const ErrorRecord& record);

}  // namespace support
