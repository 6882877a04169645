// Log: the server component's error log. Each entry goes to $PORTALIX_HOME/log/portalix.log
// as one line (time, type, source, message, separated by TABs) and to syslog. The control
// characters of the source and the message (a layered error text's line breaks, a TAB, a
// visitor's LF) are written visibly (platform::win::LogText), so no caller's text can end
// an entry early or add one.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Object.h"

namespace traxis {

class Log : public platform::Object {
public:
    std::string className() const override { return "Log"; }
    const platform::DispatchTable& dispatchTable() const override;

    // entryType 0 is an error, 1 a note. Raises when the log file cannot be written.
    void LogEntry(std::string_view source, std::string_view message, int32_t entryType);
};

}  // namespace traxis
