// SmtpSink: a real SMTP server for the mail tests (Debian python3-aiosmtpd), started on a
// free loopback port in a temporary folder and stopped when the sink is destroyed. Every
// mail it accepts is kept byte for byte with its envelope. Recipients whose address
// begins with "refused" are rejected with 550, as a server refuses an unknown mailbox.
//
// SilentServer is the other kind of server a sender must survive: it accepts connections
// and never says a word.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace portalix::test {

class SmtpSink {
public:
    struct Mail {
        std::string from;             // the envelope sender
        std::vector<std::string> to;  // the envelope recipients it accepted
        std::string data;             // the message as received, CRLF line ends
    };

    // Throws std::runtime_error with the reason when the sink cannot start.
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return m_port; }
    // The mails received so far, in the order they came.
    std::vector<Mail> mails() const;

private:
    bool start();

    std::filesystem::path m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback port nothing listens on (as far as anyone can tell at the moment of asking).
int freeLoopbackPort();

}  // namespace portalix::test
