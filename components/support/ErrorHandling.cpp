#include "components/support/ErrorHandling.h"

#include <cstdio>
#include <exception>

#include "components/support/General.h"
#include "platform/ado/Connection.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Object.h"
#include "platform/context/ObjectContext.h"

namespace support {

using namespace platform;

namespace {

constexpr const char* CRLF = "\r\n";

ErrorRecord recordOf(const Error& e)
{
    return ErrorRecord{e.number(), e.source(), e.description(), e.helpFile(), e.helpContext()};
}

// Temporarily makes a record the current error, as the logging step must see the
// wrapped text that Err_Raise is about to raise.
thread_local const ErrorRecord* t_override = nullptr;

struct CurrentOverride {
    explicit CurrentOverride(const ErrorRecord& r) : previous(t_override) { t_override = &r; }
    ~CurrentOverride() { t_override = previous; }
    const ErrorRecord* previous;
};

// The log object is made without Gen_GetComponent's own error report, so a log that
// cannot be created never loops back into the logging path.
ObjectPtr createLog()
{
    if (auto* ctx = context::GetObjectContext())
        return ctx->CreateInstance("Traxis.Log");
    return CreateObject("Traxis.Log");
}

void writeEntry(const ObjectPtr& log, const std::string& source, const std::string& message, int32_t type)
{
    log->call("LogEntry", source, message, type);
}

}  // namespace

std::string Err_FormatMessage(std::string_view description, int32_t number, std::string_view method, const Info& info)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(number));
    std::string text;
    text.reserve(description.size() + method.size() + 48);
    text += CRLF;
    text += "ERROR 0x";
    text += hex;
    text += CRLF;
    text += " METHOD: ";
    text += method;
    text += CRLF;
    text += " DESC: ";
    text += description;
    text += ".";
    text += CRLF;
    if (info) {
        text += " INFO: ";
        if (!info->isNull() && !info->isEmpty())
            text += CStr(*info);
        text += ".";
        text += CRLF;
    }
    return text;
}

ErrorRecord currentError()
{
    if (t_override)
        return *t_override;
    auto ex = std::current_exception();
    if (!ex)
        return {};
    try {
        std::rethrow_exception(ex);
    } catch (const Error& e) {
        return recordOf(e);
    } catch (const std::exception& e) {
        return ErrorRecord{err::E_FAIL, "Portalix", e.what(), {}, 0};
    } catch (...) {
        return ErrorRecord{err::E_FAIL, "Portalix", standardErrorText(err::E_FAIL), {}, 0};
    }
}

ErrorRecord Err_CaptureError(std::string_view method, const Info& info)
{
    ErrorRecord r = currentError();
    r.Description = Err_FormatMessage(r.Description, r.Number, method, info);
    return r;
}

namespace {
[[noreturn]] void raiseWrapped(ErrorRecord record, std::string_view method, const Info& info)
{
    {
        CurrentOverride current(record);
        try {
            Err_LogError(method, info);
        } catch (...) {
            // A failing log must not replace the error being reported.
        }
    }
    Err_RaiseRecord(record);
}
}  // namespace

void Err_Raise(std::string_view method, const Info& info)
{
    ErrorRecord record = Err_CaptureError(method, info);
    if (record.Number == 0)
        return;
    raiseWrapped(std::move(record), method, info);
}

void Err_Raise(const Error& current, std::string_view method, const Info& info)
{
    ErrorRecord record = recordOf(current);
    record.Description = Err_FormatMessage(record.Description, record.Number, method, info);
    raiseWrapped(std::move(record), method, info);
}

void Err_Log(int32_t entryType, std::string_view method, const Info& info)
{
    ErrorRecord current = currentError();
    if (current.Number != 0) {
        ObjectPtr log = createLog();
        writeEntry(log, current.Source, Err_FormatMessage(current.Description, current.Number, method, info), entryType);
        return;
    }
    std::string message = Err_FormatMessage("Not an actual error", 0, method, info);
    ObjectPtr log;
    try {
        log = createLog();
    } catch (...) {
        return;
    }
    if (log)
        writeEntry(log, std::string(method), message, 1);
}

void Err_LogError(std::string_view method, const Info& info) { Err_Log(0, method, info); }

void Err_LogWarning(std::string_view method, const Info& info) { Err_Log(1, method, info); }

std::string Err_GetConnectionErrors(const std::shared_ptr<ado::Connection>& connection)
{
    if (!connection)
        return {};
    const auto& errors = connection->GetErrors();
    if (!errors || errors->Count() == 0)
        return {};
    std::string text = "Error(s) from connection object: ";
    for (int32_t i = 0; i < errors->Count(); ++i) {
        auto error = errors->Item(i);
        text += " (" + std::to_string(i + 1) + ")" + error->Description() + "[" + std::to_string(error->Number()) + "]";
    }
    return text;
}

void Err_RaiseRecord(const ErrorRecord& record)
{
    throw Error(record.Number, record.Source, record.Description, record.HelpFile, record.HelpContext);
}

}  // namespace support
