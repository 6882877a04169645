#include "platform/win/EventLog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "TempFolder.h"
#include "testing/LogTextCases.h"

using namespace platform::win;

namespace {

// A stand-in syslog daemon: a datagram socket the event log is pointed at.
class SyslogSink {
public:
    explicit SyslogSink(const std::filesystem::path& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setenv("PORTALIX_SYSLOG_SOCKET", path.c_str(), 1);
    }
    ~SyslogSink() { ::close(m_fd); }

    std::string receive()
    {
        std::string buffer(70000, '\0');
        ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        return n < 0 ? std::string() : buffer.substr(0, static_cast<size_t>(n));
    }

private:
    int m_fd = -1;
};

TEST(EventLog, WritesOneSyslogEntryPerEvent)
{
    TempFolder folder;
    SyslogSink sink(folder.path() / "log");
    std::string pid = std::to_string(::getpid());

    ReportEvent("Nexaris Portalix", EventType::Error, "\r\nfirst line [Dirbridge.cpp(42)]");
    std::string entry = sink.receive();
    EXPECT_EQ(entry.rfind("<11>", 0), 0u) << entry;  // user facility, error
    EXPECT_NE(entry.find(" Nexaris-Portalix[" + pid + "]: \\r\\nfirst line [Dirbridge.cpp(42)]"), std::string::npos)
        << entry;

    ReportEvent("Portalix", EventType::Information, "started");
    entry = sink.receive();
    EXPECT_EQ(entry.rfind("<14>", 0), 0u) << entry;
    EXPECT_NE(entry.find(" Portalix[" + pid + "]: started"), std::string::npos);

    // Category and event id lead the text: small ids in decimal, the others in hex.
    ReportEvent("Nexaris Portalix", EventType::Error, 7, 2000, "\nfailed");
    EXPECT_NE(sink.receive().find("]: [category 7, event 2000]\\nfailed"), std::string::npos);
    ReportEvent("Nexaris Portalix", EventType::Information, 0, 0x40000002, "up");
    EXPECT_NE(sink.receive().find("]: [category 0, event 0x40000002]up"), std::string::npos);

    ReportEvent("Portalix", EventType::Warning, std::string(40000, 'x'));
    entry = sink.receive();
    EXPECT_EQ(entry.rfind("<12>", 0), 0u);
    EXPECT_LT(entry.size(), 17000u);  // long entries are cut, not lost
    // The limit counts what the entry holds: a text of control characters is cut at a whole escape.
    ReportEvent("Portalix", EventType::Warning, std::string(40000, '\n'));
    entry = sink.receive();
    EXPECT_LT(entry.size(), 17000u);
    EXPECT_EQ(entry.substr(entry.size() - 2), "\\n");
}

// An entry is one line whatever the caller hands in, in the datagram and on standard error
// alike: control characters of the message and the source are written visibly.
TEST(EventLog, AnEntryIsOneLine)
{
    TempFolder folder;
    std::string pid = std::to_string(::getpid());
    for (const auto& c : portalix::test::logTextCases()) {
        SCOPED_TRACE(c.what);
        {
            SyslogSink sink(folder.path() / "log");
            ReportEvent("Nexaris Portalix", EventType::Error, c.text);
            EXPECT_EQ(sink.receive().substr(sizeof "<11>Jan  1 00:00:00" - 1),
                      " Nexaris-Portalix[" + pid + "]: " + c.written);
            ReportEvent("Nexaris Portalix", EventType::Error, 7, 2000, c.text);
            EXPECT_EQ(sink.receive().substr(sizeof "<11>Jan  1 00:00:00" - 1),
                      " Nexaris-Portalix[" + pid + "]: [category 7, event 2000]" + c.written);
        }
        std::filesystem::remove(folder.path() / "log");
        ::setenv("PORTALIX_SYSLOG_SOCKET", (folder.path() / "nobody-listens").c_str(), 1);
        testing::internal::CaptureStderr();
        ReportEvent("Nexaris Portalix", EventType::Error, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Nexaris-Portalix[" + pid + "]: " + c.written + "\n");
    }
    // The source is the caller's too: blanks become "-" as before, the rest is written visibly.
    TempFolder other;
    SyslogSink sink(other.path() / "log");
    ReportEvent("Forged\n<11>Jan  1 00:00:00 Source", EventType::Error, "text");
    EXPECT_NE(sink.receive().find(" Forged\\n<11>Jan--1-00-00-00-Source[" + pid + "]: text"), std::string::npos);
}

TEST(EventLog, WithoutSyslogTheEntryGoesToStandardError)
{
    TempFolder folder;
    ::setenv("PORTALIX_SYSLOG_SOCKET", (folder.path() / "nobody-listens").c_str(), 1);
    testing::internal::CaptureStderr();
    ReportEvent("Nexaris Portalix", EventType::Error, "lost?");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Nexaris-Portalix["), std::string::npos);
    EXPECT_NE(err.find("]: lost?"), std::string::npos);
}

}  // namespace
