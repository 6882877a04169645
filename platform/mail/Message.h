// Message: the CDO message object ("CDO.Message") a component fills and sends. Its
// transport is SMTP over the network (send using port); the server, port, time-out and
// default sender are fields of its Configuration, under CDO's field names, set by whoever
// creates the message. A message lives for one mail: the attachments are read into it
// when they are added, and Send hands the whole to the server or raises why it could not.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/mail/Mime.h"

namespace platform::mail {

// CDO's configuration field names.
namespace cdofield {
inline constexpr const char* SendUsing = "http://schemas.microsoft.com/cdo/configuration/sendusing";
inline constexpr const char* SmtpServer = "http://schemas.microsoft.com/cdo/configuration/smtpserver";
inline constexpr const char* SmtpServerPort = "http://schemas.microsoft.com/cdo/configuration/smtpserverport";
inline constexpr const char* SmtpConnectionTimeout =
    "http://schemas.microsoft.com/cdo/configuration/smtpconnectiontimeout";
inline constexpr const char* SendEmailAddress = "http://schemas.microsoft.com/cdo/configuration/sendemailaddress";
}  // namespace cdofield

constexpr int32_t cdoSendUsingPort = 2;

// The message's configuration: Fields maps field names (any letter case) to values;
// a field left unset takes CDO's default (port 25, 30 seconds, server "localhost").
class Configuration : public Object {
public:
    Configuration();
    std::string className() const override { return "Configuration"; }
    const DispatchTable& dispatchTable() const override;

    const std::shared_ptr<Dictionary>& Fields() const { return m_fields; }
    void Update() {}

    void set(const char* field, Variant value);
    // The field's value; `fallback` when it is unset, Empty or blank.
    Variant value(const char* field, Variant fallback) const;

private:
    std::shared_ptr<Dictionary> m_fields;
};

class Message : public Object {
public:
    static constexpr const char* ProgID = "CDO.Message";
    static constexpr const char* ClassID = "{CD000001-8B95-11D1-82DB-00C04FB1625D}";

    Message();
    std::string className() const override { return "Message"; }
    const DispatchTable& dispatchTable() const override;

    std::string From, To, Subject, TextBody, HTMLBody;

    // Reads a local file into the message. URLs (anything with a scheme) are refused;
    // a file that cannot be read raises 53 and adds nothing. The user name and password
    // of CDO's signature are accepted and unused.
    void AddAttachment(const std::string& url, const std::string& userName = {}, const std::string& password = {});
    // Composes the message and hands it to the SMTP server of the configuration.
    void Send();
    const std::shared_ptr<Configuration>& GetConfiguration() const { return m_configuration; }
    const std::vector<MailAttachment>& attachments() const { return m_attachments; }

private:
    std::shared_ptr<Configuration> m_configuration;
    std::vector<MailAttachment> m_attachments;
};

}  // namespace platform::mail
