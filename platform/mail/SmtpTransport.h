// SmtpTransport: hands one composed message to an SMTP server with libcurl. Every way the
// hand-over can fail (no server, a server that does not answer in time, a refused sender
// or recipient) raises the CDO error for it with the server's own answer, so a mail is
// never lost without its sender knowing.
#pragma once

#include <string>
#include <vector>

namespace platform::mail {

struct SmtpSettings {
    std::string server = "localhost";
    int port = 25;
    int timeoutSeconds = 30;  // for the connection and for each answer of the server
};

// CDO's error numbers for sending.
namespace cdoerr {
constexpr int32_t NoRecipients = static_cast<int32_t>(0x8004020C);
constexpr int32_t NoSender = static_cast<int32_t>(0x8004020D);
constexpr int32_t SenderRejected = static_cast<int32_t>(0x8004020E);
constexpr int32_t RecipientsRejected = static_cast<int32_t>(0x8004020F);
constexpr int32_t SendFailed = static_cast<int32_t>(0x80040211);
constexpr int32_t FailedToConnect = static_cast<int32_t>(0x80040213);
constexpr int32_t InvalidSendUsing = static_cast<int32_t>(0x80040220);
}  // namespace cdoerr

void sendSmtp(const SmtpSettings& settings, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data);

}  // namespace platform::mail
