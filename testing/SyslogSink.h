// SyslogSink: a syslog socket of the test's own, named to the event log through
// PORTALIX_SYSLOG_SOCKET, so a test can read the event-log entries the code writes.
#pragma once

#include <string>
#include <vector>

namespace portalix::test {

class SyslogSink {
public:
    SyslogSink();
    ~SyslogSink();
    SyslogSink(const SyslogSink&) = delete;
    SyslogSink& operator=(const SyslogSink&) = delete;

    // The datagrams received so far (waits briefly for late ones).
    std::vector<std::string> entries();

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

}  // namespace portalix::test
