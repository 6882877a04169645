/*
 * Builds the wire form of a mail message: header values that can carry any UTF-8, address lists
 * parsed from user text and formatted back, quoted-printable text parts, base64 attachments and
 * the nested multipart tree. compose sits on top. It writes the headers, then picks either a
 * single text part or a multipart/alternative of plain and HTML, and wraps that with any
 * attachments in multipart/mixed. The encoders build on one another: encodeHeaderText falls back
 * from folding to encodedWords, which uses base64 without line breaks, and textPart runs crlf
 * before quotedPrintable so every line end it sees is CRLF.
 */
#include "platform/mail/Mime.h"

#include <array>
#include <cctype>
#include <ctime>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"

namespace platform::mail::mime {

namespace {

constexpr const char* kSource = "CDO.Message";

bool printableAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Encoded words of at most 39 bytes of text each (52 base64 characters), never splitting
// a UTF-8 sequence, so every header line stays under 78 characters.
std::string encodedWords(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = std::min(text.size(), i + 39);
        // Moves end back while it points at a UTF-8 continuation byte (10xxxxxx), so the chunk
        // stops before a character instead of cutting it. The test end > i + 1 keeps at least one
        // byte per word, so the loop always advances.
        while (end < text.size() && end > i + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        // A 39-byte chunk becomes 52 base64 characters, making each word 64 characters with its
        // framing; every later word goes on a continuation line opened by a blank.
        out += "=?UTF-8?B?" + base64(text.substr(i, end - i), 0) + "?=";
        i = end;
    }
    return out;
}

// Folds printable ASCII at blanks so no line grows past 76 characters; false when a single
// word is too long for a header line.
bool foldAscii(std::string_view text, std::string& out)
{
    size_t column = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t next = text.find(' ', i + 1);
        if (next == std::string_view::npos)
            next = text.size();
        std::string_view word = text.substr(i, next - i);  // starts with its blank, except the first
        if (word.size() > 900)
            return false;
        // A fold goes only before a word that opens with its blank, so that blank becomes the
        // continuation line's leading whitespace. At column 70 the word " example" (8 characters)
        // would reach 78, so the line breaks before it.
        if (column > 0 && column + word.size() > 76 && word.front() == ' ') {
            out += "\r\n";
            column = 0;
        }
        out += word;
        column += word.size();
        i = next;
    }
    return true;
}

bool addressCharacter(unsigned char c)
{
    return c > 0x20 && c < 0x7F && c != '<' && c != '>' && c != ',' && c != ';' && c != '"' && c != '(' && c != ')' &&
           c != '\\';
}

void checkAddress(const std::string& address, std::string_view piece)
{
    size_t at = address.rfind('@');
    // The last "@" must have text on both sides, so "a@" and "@b" both fail.
    bool ok = !address.empty() && at != std::string::npos && at > 0 && at + 1 < address.size();
    for (unsigned char c : address)
        ok = ok && (addressCharacter(c) || c >= 0x80);
    if (!ok)
        throw Error(err::InvalidProcedureCall, kSource, "\"" + std::string(piece) + "\" is not a mail address.");
}

std::string formatDisplay(const std::string& display)
{
    // Printable ASCII is quoted, with a backslash before each '"' and '\'; any other text becomes
    // encoded words, which stand unquoted.
    if (printableAscii(display)) {
        std::string quoted = "\"";
        for (char c : display) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    return encodedWords(display);
}

const char* hexDigits = "0123456789ABCDEF";

// A MIME parameter: quoted when it is plain ASCII, else in the RFC 2231 form.
std::string parameter(const std::string& name, const std::string& value)
{
    bool plain = printableAscii(value);
    // A value holding '"' or '\' also takes the extended form rather than being escaped: a"b
    // becomes name*=utf-8''a%22b.
    for (char c : value)
        plain = plain && c != '"' && c != '\\';
    if (plain)
        return name + "=\"" + value + "\"";
    std::string out = name + "*=utf-8''";
    for (unsigned char c : value) {
        // Letters, digits and these marks go through unchanged; every other byte, including each
        // byte of a UTF-8 sequence, becomes %XX in uppercase hex.
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += std::string{'%', hexDigits[c >> 4], hexDigits[c & 15]};
    }
    return out;
}

std::string textPart(std::string_view body, const char* subtype)
{
    return std::string("Content-Type: text/") + subtype +
           "; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + quotedPrintable(crlf(body));
}

std::string multipart(const char* subtype, const std::string& boundary, const std::vector<std::string>& parts)
{
    // Each part follows a "--boundary" line, and the list is closed by "--boundary--".
    std::string out = std::string("Content-Type: multipart/") + subtype + "; boundary=\"" + boundary +
                      "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n";
    for (const auto& p : parts)
        out += "\r\n--" + boundary + "\r\n" + p;
    return out + "\r\n--" + boundary + "--\r\n";
}

}  // namespace

std::string encodeHeaderText(std::string_view text)
{
    std::string out;
    // Text that looks like an encoded word is encoded itself, so readers show it as typed.
    if (printableAscii(text) && text.find("=?") == std::string_view::npos && foldAscii(text, out))
        return out;
    return encodedWords(text);
}

std::vector<Address> parseAddressList(std::string_view list)
{
    std::vector<std::string> pieces;
    std::string current;
    bool quoted = false, angle = false;
    for (size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        // Inside quotes a backslash and the character after it are copied together, so an escaped
        // '"' does not end the quoted text.
        if (c == '\\' && quoted && i + 1 < list.size()) {
            current += c;
            current += list[++i];
            continue;
        }
        // Quotes are ignored inside <...> and angle brackets inside quotes, so a comma or
        // semicolon splits the list only outside both: "\"Doe, Ann\" <a@x>; b@y" gives two pieces.
        if (c == '"' && !angle)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angle = true;
        else if (c == '>' && !quoted)
            angle = false;
        if ((c == ',' || c == ';') && !quoted && !angle) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.push_back(current);

    std::vector<Address> addresses;
    for (const auto& raw : pieces) {
        std::string piece(trimBlanks(raw));
        // Empty pieces are skipped, so "a@x;;" gives one address and a list of blanks gives none.
        // Send treats an empty result as a missing sender or missing recipients.
        if (piece.empty())
            continue;
        for (unsigned char c : piece)
            if (c < 0x20 || c == 0x7F)
                throw Error(err::InvalidProcedureCall, kSource, "A mail address holds a control character.");
        Address a;
        size_t open = piece.find('<');
        if (open != std::string::npos) {
            size_t close = piece.find('>', open);
            if (close == std::string::npos || !trimBlanks(std::string_view(piece).substr(close + 1)).empty())
                throw Error(err::InvalidProcedureCall, kSource, "\"" + piece + "\" is not a mail address.");
            a.address = trimBlanks(std::string_view(piece).substr(open + 1, close - open - 1));
            std::string display(trimBlanks(std::string_view(piece).substr(0, open)));
            if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
                std::string unquoted;
                // Drops the outer quotes and keeps the character after each backslash; the test i
                // + 2 < size stops a backslash just before the closing quote from consuming it.
                for (size_t i = 1; i + 1 < display.size(); ++i) {
                    if (display[i] == '\\' && i + 2 < display.size())
                        ++i;
                    unquoted += display[i];
                }
                display = unquoted;
            }
            a.display = display;
        } else {
            a.address = piece;
        }
        checkAddress(a.address, piece);
        addresses.push_back(std::move(a));
    }
    return addresses;
}

std::string formatAddressList(const std::vector<Address>& addresses)
{
    std::string out;
    for (const auto& a : addresses) {
        if (!out.empty())
            out += ",\r\n ";
        out += a.display.empty() ? a.address : formatDisplay(a.display) + " <" + a.address + ">";
    }
    return out;
}

std::string quotedPrintable(std::string_view text)
{
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = text.find("\r\n", start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        size_t column = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            bool last = i + 1 == line.size();
            // Printable ASCII other than '=' goes through as it is; space and tab do so only when
            // more characters follow, so a line never ends in a blank.
            bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            // A dot opening a line is encoded, so no SMTP end-of-data line can ever form.
            if (c == '.' && column == 0)
                literal = false;
            std::string piece = literal ? std::string(1, static_cast<char>(c))
                                        : std::string{'=', hexDigits[c >> 4], hexDigits[c & 15]};
            // A soft break ("=" and CRLF) comes before any piece that would pass column 75, so an
            // escape is never split across lines.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
                // After a soft break the character opens a new line, so a dot there is encoded as
                // well.
                if (c == '.')
                    piece = "=2E";
            }
            out += piece;
            column += piece.size();
        }
        if (end == std::string_view::npos)
            break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

std::string base64(std::string_view bytes, size_t lineLength)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    auto put = [&](char c) {
        // A break is written before a character only once a line is full, so full lines hold
        // exactly lineLength characters and the output never ends in CRLF. A lineLength of 0 gives
        // one unbroken line, as encoded words need.
        if (lineLength && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    // Each 3 bytes become 4 characters; a final group of 2 bytes gives 3 characters and one '=',
    // and a final single byte gives 2 characters and '=='.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        put(table[(n >> 18) & 63]);
        put(table[(n >> 12) & 63]);
        put(i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=');
        put(i + 2 < bytes.size() ? table[n & 63] : '=');
    }
    return out;
}

std::string crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR followed by LF counts as one line end: "a\r\n\nb" becomes "a\r\n\r\nb", with two
        // line ends, not three.
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string contentTypeFor(std::string_view fileName)
{
    static const std::array<std::pair<const char*, const char*>, 16> types = {{
        {"txt", "text/plain"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"csv", "text/csv"},
        {"xml", "text/xml"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"tif", "image/tiff"},
    }};
    // The extension after the last dot is lowercased before lookup, so "Report.PDF" maps to
    // application/pdf; a name without a dot or with an unknown extension gets
    // application/octet-stream.
    size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension;
        for (char c : fileName.substr(dot + 1))
            extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& [ext, type] : types)
            if (extension == ext)
                return type;
    }
    return "application/octet-stream";
}

std::string compose(const MailContent& mail, const std::vector<Address>& from, const std::vector<Address>& to,
                    const std::string& date, const std::string& messageId, const std::string& boundarySeed)
{
    std::string out;
    if (!from.empty())
        out += "From: " + formatAddressList(from) + "\r\n";
    out += "To: " + formatAddressList(to) + "\r\n";
    out += "Subject: " + encodeHeaderText(mail.subject) + "\r\n";
    out += "Date: " + date + "\r\n";
    out += "Message-ID: " + messageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";

    std::string body;
    // With both bodies, plain text comes first in multipart/alternative; with neither body, an
    // empty text/plain part is written.
    if (!mail.textBody.empty() && !mail.htmlBody.empty())
        body = multipart("alternative", "----=_Part_" + boundarySeed + "_1",
                         {textPart(mail.textBody, "plain"), textPart(mail.htmlBody, "html")});
    else if (!mail.htmlBody.empty())
        body = textPart(mail.htmlBody, "html");
    else
        body = textPart(mail.textBody, "plain");

    // Attachments wrap the chosen body in multipart/mixed; its boundary ends in _0 and the inner
    // one in _1, so the nested boundaries differ.
    if (!mail.attachments.empty()) {
        std::vector<std::string> parts = {body};
        for (const auto& a : mail.attachments)
            parts.push_back("Content-Type: " + a.contentType + "; " + parameter("name", a.fileName) +
                            "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " +
                            parameter("filename", a.fileName) + "\r\n\r\n" + base64(a.content));
        body = multipart("mixed", "----=_Part_" + boundarySeed + "_0", parts);
    }
    // A body without a final CRLF gets one, so the data handed to the transport ends in a line
    // end.
    if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0)
        body += "\r\n";
    return out + body;
}

std::string rfc5322Date(long long unixTime)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    // gmtime_r breaks the time down in UTC, which is why the zone is written as +0000.
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

}  // namespace platform::mail::mime
