// User's mail: a message from one user to another through the CDO message object, with
// files of the site's attachment folder attached. Where the mail goes comes from the site
// settings, section MAIL:
//
//   [MAIL]
//   SmtpServer=mail.example.org      (default localhost)
//   SmtpPort=25
//   Sender=portal@example.org        (the From of mails whose sender has no address)
//   Timeout=30                       (seconds the server may take to answer)
//   AttachmentFolder=var/attachments (relative to the installation folder)
//
// A name that is a URL or resolves (symbolic links followed) outside the attachment folder
// is refused like a missing file: logged, and the mail goes without it. A mail the server
// does not take is logged and raised to the caller.
#include "components/corvane/user/User.h"

#include <filesystem>

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/mail/Message.h"

namespace corvane {

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Corvane.User";
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kPermissionDenied = 70;

struct MailSettings {
    std::string server, port, sender, timeout;
    fs::path attachmentFolder;
};

int32_t number(const std::string& item, const std::string& text)
{
    bool digits = !text.empty() && text.size() < 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        throw Error(err::InvalidProcedureCall, kSource,
                    "The site setting " + item + " of section MAIL is \"" + text + "\", not a number.");
    return std::stoi(text);
}

MailSettings mailSettings()
{
    ObjectPtr configuration = support::Gen_GetComponent("Traxis.Configuration");
    configuration->call("LoadSiteStore", false);
    auto value = [&](const char* item) { return Trim(CStr(configuration->call("GetValue", "MAIL", item))); };
    MailSettings s{value("SmtpServer"), value("SmtpPort"), value("Sender"), value("Timeout"), {}};
    fs::path folder(value("AttachmentFolder"));
    fs::path home(CStr(configuration->call("GetInstallDir")));
    s.attachmentFolder = folder.empty() ? home / "var" / "attachments" : folder.is_relative() ? home / folder : folder;
    return s;
}

ObjectPtr newMessage(const MailSettings& settings)
{
    ObjectPtr message = CreateObject("CDO.Message");
    auto fields = message->get("Configuration").asObject()->get("Fields");
    auto set = [&](const char* field, Variant v) {
        Variant args[] = {Variant(field), std::move(v)};
        fields.asObject()->invoke("Item", InvokeKind::PropertyPut, args);
    };
    set(mail::cdofield::SendUsing, Variant(mail::cdoSendUsingPort));
    if (!settings.server.empty())
        set(mail::cdofield::SmtpServer, Variant(settings.server));
    if (!settings.port.empty())
        set(mail::cdofield::SmtpServerPort, Variant(number("SmtpPort", settings.port)));
    if (!settings.timeout.empty())
        set(mail::cdofield::SmtpConnectionTimeout, Variant(number("Timeout", settings.timeout)));
    if (!settings.sender.empty())
        set(mail::cdofield::SendEmailAddress, Variant(settings.sender));
    return message;
}

bool startsWithScheme(const std::string& name)
{
    size_t colon = name.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (size_t i = 1; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '+' && name[i] != '-' && name[i] != '.')
            return false;
    return true;
}

// The real path of an attachment that is a file inside the folder; anything else raises.
std::string attachmentPath(const std::string& name, const fs::path& folder)
{
    if (name.find("://") != std::string::npos || startsWithScheme(name))
        throw Error(kPermissionDenied, kSource, "Attachments are files of the attachment folder; \"" + name + "\" is a URL.");
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec)
        throw Error(kFileNotFound, kSource, "The attachment folder " + folder.string() + " does not exist.");
    fs::path path(name);
    fs::path real = fs::canonical(path.is_relative() ? root / path : path, ec);
    if (ec || !fs::is_regular_file(real, ec))
        throw Error(kFileNotFound, kSource, "File not found: \"" + name + "\".");
    auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (r != root.end())
        throw Error(kPermissionDenied, kSource,
                    "\"" + name + "\" is outside the attachment folder " + root.string() + " and is not sent.");
    return real.string();
}

void sendMail(User& user, const std::string& to, const std::string& from, const std::string& subject,
              const std::string& body, const std::string* attachments, const char* method)
{
    MailSettings settings = mailSettings();
    ObjectPtr message = newMessage(settings);
    if (!from.empty())
        message->put("From", Variant(user.GetEmailAddress(from)));
    std::string address = user.GetEmailAddress(to);
    if (Trim(address).empty())
        return;  // a user without an address gets no mail
    message->put("To", Variant(address));
    message->put("Subject", Variant(subject));
    message->put("TextBody", Variant(body));
    if (attachments && !attachments->empty()) {
        SafeArray names = Split(*attachments, "|");
        for (const auto& item : names.items()) {
            std::string name = CStr(item);
            try {
                message->call("AddAttachment", attachmentPath(name, settings.attachmentFolder), "", "");
            } catch (...) {
                support::Err_LogError(method, Variant("Attachment: " + name));
            }
        }
    }
    try {
        message->call("Send");
    } catch (...) {
        support::Err_LogError(method, Variant("To: " + address));
        throw;
    }
}

}  // namespace

void User::SendEmail(const std::string& iUserIDTo, const std::string& iUserIDFrom, const std::string& iSubject,
                     const std::string& iBody)
{
    sendMail(*this, iUserIDTo, iUserIDFrom, iSubject, iBody, nullptr, "Corvane.User.SendEmail");
}

void User::SendEmailwithAttachment(const std::string& iUserIDTo, const std::string& iUserIDFrom,
                                   const std::string& iSubject, const std::string& iBody, const std::string& iAttachment)
{
    sendMail(*this, iUserIDTo, iUserIDFrom, iSubject, iBody, &iAttachment, "Corvane.User.SendEmailWithAttachment");
}

}  // namespace corvane
