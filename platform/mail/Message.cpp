/*
 * Implements the CDO message object. A Configuration holds CDO field values, and a Message exposes
 * its text properties, AddAttachment and Send by name through dispatch tables. AddAttachment reads
 * each file into m_attachments at once, so the file may change or vanish before Send. Send reads
 * the transport settings and default sender from the Configuration, parses the sender and
 * recipient lists, and composes the wire text with mime::compose, a fresh Message-ID and a random
 * boundary seed. It then hands that text to sendSmtp.
 */
#include "platform/mail/Message.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/mail/SmtpTransport.h"

namespace platform::mail {

namespace {

constexpr const char* kMessageSource = "CDO.Message";
constexpr int32_t kFileNotFound = 53;

// Empty, Null and the empty string all count as unset, so a field cleared with "" falls back to
// its default just like one never set.
bool isBlank(const Variant& v) { return v.isEmpty() || v.isNull() || (v.isString() && v.asString().empty()); }

// "http://...", "file:..." and the like: anything that opens with a scheme.
bool isUrl(const std::string& name)
{
    if (name.find("://") != std::string::npos)
        return true;
    size_t colon = name.find(':');
    // A colon at index 0 or 1 is no scheme: "C:\temp\a.txt" has its colon at 1 and is read as a
    // path, while "file:a.txt" is refused.
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '+' && name[i] != '-' && name[i] != '.')
            return false;
    return std::isalpha(static_cast<unsigned char>(name[0]));
}

std::string randomHex(size_t digits)
{
    // Each thread has its own generator, seeded once from random_device, so threads composing mail
    // at the same time share no state. Each hex digit takes the low four bits of a separate draw.
    static thread_local std::mt19937_64 generator(std::random_device{}());
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < digits; ++i)
        out += hex[generator() & 15];
    return out;
}

std::string hostForIds()
{
    char buffer[256] = {};
    // The buffer is zeroed and gethostname may fill one byte fewer than its size, so the name is
    // always terminated. A failed call, an empty name or any character outside letters, digits,
    // dot and hyphen yields "localhost".
    if (gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0])
        return "localhost";
    std::string name = buffer;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return "localhost";
    return name;
}

}  // namespace

// ---- Configuration ----------------------------------------------------------------------

Configuration::Configuration() : m_fields(Dictionary::create(CompareMode::Text)) {}

void Configuration::set(const char* field, Variant value) { m_fields->setItem(Variant(field), std::move(value)); }

Variant Configuration::value(const char* field, Variant fallback) const
{
    Variant key(field);
    if (!m_fields->Exists(key))
        return fallback;
    Variant v = m_fields->Item(key);
    return isBlank(v) ? fallback : v;
}

const DispatchTable& Configuration::dispatchTable() const
{
    using E = DispatchTable::Entry<Configuration>;
    // The table is built once and shared by every Configuration; each entry gives the name, the
    // kind of call, the argument count and the handler.
    static const DispatchTable table = DispatchTable::of<Configuration>({
        E{"Fields", InvokeKind::PropertyGet, 0, [](Configuration& c, Args&) { return Variant(c.Fields()); }},
        E{"Update", InvokeKind::Method, 0, [](Configuration& c, Args&) { c.Update(); return Variant(); }},
    });
    return table;
}

// ---- Message ----------------------------------------------------------------------------

Message::Message() : m_configuration(std::make_shared<Configuration>()) {}

void Message::AddAttachment(const std::string& url, const std::string&, const std::string&)
{
    if (isUrl(url))
        throw Error(err::InvalidProcedureCall, kMessageSource, "Attachments are read from files only; \"" + url + "\" is a URL.");
    std::filesystem::path path(url);
    std::error_code ec;
    // The error_code form makes a missing path give false instead of throwing; a directory is also
    // refused with 53.
    if (url.empty() || !std::filesystem::is_regular_file(path, ec))
        throw Error(kFileNotFound, kMessageSource, "File not found: \"" + url + "\".");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A read that stops before end of file raises 53. Because push_back comes last, a failed
    // attachment leaves m_attachments unchanged.
    if (!in && !in.eof())
        throw Error(kFileNotFound, kMessageSource, "The file \"" + url + "\" cannot be read.");
    // Only the base name goes into the message, and the content type follows its extension.
    std::string name = path.filename().string();
    m_attachments.push_back({name, mime::contentTypeFor(name), std::move(content).str()});
}

void Message::Send()
{
    const Configuration& config = *m_configuration;
    // SendUsing defaults to 2, so an unset field passes; any other value, such as 1, is refused
    // before anything is parsed or sent.
    if (CLng(config.value(cdofield::SendUsing, Variant(cdoSendUsingPort))) != cdoSendUsingPort)
        throw Error(cdoerr::InvalidSendUsing, kMessageSource,
                    "The \"SendUsing\" configuration value is invalid: mail is sent using the network (2) only.");
    SmtpSettings settings;
    // Each setting defaults to the value SmtpSettings already holds, so only fields that are set
    // and not blank override it.
    settings.server = CStr(config.value(cdofield::SmtpServer, Variant(settings.server)));
    settings.port = CLng(config.value(cdofield::SmtpServerPort, Variant(settings.port)));
    settings.timeoutSeconds = CLng(config.value(cdofield::SmtpConnectionTimeout, Variant(settings.timeoutSeconds)));

    std::vector<Address> from = mime::parseAddressList(From);
    // The Configuration's default sender is used only when From yields no address at all; a
    // malformed From raises from parseAddressList instead.
    if (from.empty())
        from = mime::parseAddressList(CStr(config.value(cdofield::SendEmailAddress, Variant(""))));
    if (from.empty())
        throw Error(cdoerr::NoSender, kMessageSource,
                    "At least one of the From or Sender fields is required, and neither was found.");
    // From "a@x, b@y" parses to two addresses and is refused here, because the envelope carries
    // one sender.
    if (from.size() > 1)
        throw Error(err::InvalidProcedureCall, kMessageSource, "A message has one sender; From names " +
                                                            std::to_string(from.size()) + " addresses.");
    std::vector<Address> to = mime::parseAddressList(To);
    if (to.empty())
        throw Error(cdoerr::NoRecipients, kMessageSource, "At least one recipient is required, but none were found.");

    MailContent content{From, To, Subject, TextBody, HTMLBody, m_attachments};
    auto now = std::chrono::system_clock::now();
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The id is 16 random hex digits, a dot, the Unix seconds, "@" and the host name, inside angle
    // brackets; the 24 random digits passed to compose seed the MIME boundaries.
    std::string messageId = "<" + randomHex(16) + "." + std::to_string(seconds) + "@" + hostForIds() + ">";
    std::string data = mime::compose(content, from, to, mime::rfc5322Date(seconds), messageId, randomHex(24));

    // The envelope lists bare addresses only; display names appear in the composed To header but
    // not among the recipients handed to sendSmtp.
    std::vector<std::string> recipients;
    for (const auto& a : to)
        recipients.push_back(a.address);
    sendSmtp(settings, from.front().address, recipients, data);
}

const DispatchTable& Message::dispatchTable() const
{
    using E = DispatchTable::Entry<Message>;
    static const DispatchTable table = [] {
        const auto G = InvokeKind::PropertyGet;
        const auto P = InvokeKind::PropertyPut;
        const auto M = InvokeKind::Method;
        std::vector<E> entries;
        // The text properties, each read and written.
        for (auto property : {std::pair{"From", &Message::From}, std::pair{"To", &Message::To},
                              std::pair{"Subject", &Message::Subject}, std::pair{"TextBody", &Message::TextBody},
                              std::pair{"HTMLBody", &Message::HTMLBody}}) {
            // Plain variables, not a structured binding: Clang 14 cannot capture those in a lambda.
            const char* name = property.first;
            auto member = property.second;
            // Each text property gets a get entry with no arguments and a put entry with one, both
            // reaching the field through the captured member pointer.
            entries.push_back(E{name, G, 0, [member](Message& m, Args&) { return Variant(m.*member); }});
            entries.push_back(E{name, P, 1, [member](Message& m, Args& a) {
                                    m.*member = CStr(a.required(0));
                                    return Variant();
                                }});
        }
        entries.push_back(E{"Configuration", G, 0, [](Message& m, Args&) { return Variant(m.GetConfiguration()); }});
        entries.push_back(E{"AddAttachment", M, 3, [](Message& m, Args& a) {
                                // Only the file argument is required; an omitted user name or
                                // password becomes an empty string.
                                m.AddAttachment(CStr(a.required(0)), a.isMissing(1) ? std::string() : CStr(a[1]),
                                                a.isMissing(2) ? std::string() : CStr(a[2]));
                                return Variant::nothing();
                            }});
        entries.push_back(E{"Send", M, 0, [](Message& m, Args&) {
                                m.Send();
                                return Variant();
                            }});
        return DispatchTable::of<Message>(std::move(entries));
    }();
    return table;
}

}  // namespace platform::mail
