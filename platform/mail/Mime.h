// Mime: the pieces of an Internet mail message that Message puts together: header texts
// encoded so that any UTF-8 text (and no line break smuggled in) travels in a header,
// quoted-printable bodies, base64 attachments, address lists and the whole MIME tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::mail {

struct Address {
    std::string display;  // the name before <...>, unquoted; may be empty
    std::string address;  // local@domain
};

struct MailAttachment {
    std::string fileName;     // the base name the recipient sees
    std::string contentType;  // e.g. "application/pdf"
    std::string content;      // the file's bytes
};

struct MailContent {
    std::string from;  // one address, as the caller gave it
    std::string to;    // addresses separated by "," or ";"
    std::string subject;
    std::string textBody;
    std::string htmlBody;
    std::vector<MailAttachment> attachments;
};

namespace mime {

// An unstructured header value: as is when it is short printable ASCII, else RFC 2047
// encoded words (UTF-8, base64) folded onto continuation lines.
std::string encodeHeaderText(std::string_view text);
// "," / ";" separated addresses ("Name <a@b>", "<a@b>" or "a@b"); a piece that is no
// mail address (no "@", blanks, control characters, angle brackets) raises error 5.
std::vector<Address> parseAddressList(std::string_view list);
// An address list as a header value, display names encoded where needed.
std::string formatAddressList(const std::vector<Address>& addresses);
std::string quotedPrintable(std::string_view text);
std::string base64(std::string_view bytes, size_t lineLength = 76);
// Line ends of any kind (CR, LF, CRLF) as CRLF.
std::string crlf(std::string_view text);
// The content type mail readers expect for a file name's extension.
std::string contentTypeFor(std::string_view fileName);

// The message as it goes over the wire: headers (Date and Message-ID as given), a blank
// line and the MIME body, every line ending in CRLF.
std::string compose(const MailContent& mail, const std::vector<Address>& from, const std::vector<Address>& to,
                    const std::string& date, const std::string& messageId, const std::string& boundarySeed);

// An RFC 5322 date of the given Unix time, in UTC.
std::string rfc5322Date(long long unixTime);

}  // namespace mime
}  // namespace platform::mail
