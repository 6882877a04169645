// The CDO message stand-in: MIME pieces as tables, then whole mails handed to a real SMTP
// server (the aiosmtpd sink) and every way a hand-over fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/mail/Message.h"
#include "platform/mail/Mime.h"
#include "platform/mail/SmtpTransport.h"
#include "testing/RealPart.h"
#include "testing/SmtpSink.h"

namespace {

using namespace platform::mail;
using portalix::test::SmtpSink;

// Gathers six bits per base64 letter and emits a byte each time eight or more bits are pending.
// Any other character is skipped, including '=' padding and CRLF line breaks, so a wrapped body
// decodes as one run. Example: "QQ==" gives 16, then (16<<6)|16 = 1040 with 12 bits pending. The
// byte emitted is (1040>>4)&0xFF = 65, which is 'A'. The padding is ignored.
std::string decodeBase64(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0)
            continue;
        // Older bits shift out of the 32-bit buffer. No more than 13 bits are ever pending, and
        // the output is masked to one byte, so only the low bits matter.
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// A header value with its folding undone and its encoded words decoded.
std::string decodeHeader(std::string value)
{
    std::string unfolded;
    for (size_t i = 0; i < value.size(); ++i) {
        // A fold is CRLF followed by a space. Adding 2 here and the loop's own increment skip all
        // three characters.
        if (value.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            // The previous character '=' closes an encoded word, and the text after the space
            // opens another. Adjacent encoded words join without a blank.
            if (!unfolded.empty() && unfolded.back() == '=' && value.compare(i + 1, 2, "=?") == 0)
                continue;  // between two encoded words the blank goes
            unfolded += ' ';
            continue;
        }
        unfolded += value[i];
    }
    std::string out;
    size_t pos = 0;
    // Only UTF-8 B-encoded words are recognised; text between them is copied unchanged.
    while (pos < unfolded.size()) {
        size_t start = unfolded.find("=?UTF-8?B?", pos);
        if (start == std::string::npos) {
            out += unfolded.substr(pos);
            break;
        }
        out += unfolded.substr(pos, start - pos);
        // The search for "?=" starts after the 10-character "=?UTF-8?B?" prefix, so it finds the
        // word's closing mark.
        size_t end = unfolded.find("?=", start + 10);
        out += decodeBase64(unfolded.substr(start + 10, end - start - 10));
        pos = end + 2;
        // A single blank between two encoded words on one line is dropped too, as MIME
        // encoded-word rules require.
        if (unfolded.compare(pos, 1, " ") == 0 && unfolded.compare(pos + 1, 2, "=?") == 0)
            ++pos;
    }
    return out;
}

// A '=' followed by CRLF is a soft line break and vanishes. Any other '=' takes the next two
// characters as a hex byte. Example: "a=3Db" reads 0x3D = 61, which is '=', giving "a=b".
std::string decodeQuotedPrintable(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// The raw value of a header of the message (or of a part), folding kept.
std::string header(const std::string& entity, const std::string& name)
{
    // Only the header block before the first blank line is searched. The rfind returns the last
    // matching line that starts after a CRLF.
    size_t headersEnd = entity.find("\r\n\r\n");
    std::string key = name + ": ";
    size_t at = entity.rfind("\r\n" + key, headersEnd) == std::string::npos ? std::string::npos
                                                                              : entity.rfind("\r\n" + key, headersEnd) + 2;
    // A header on the very first line has no CRLF before it, so it is matched separately and wins
    // over a later one.
    if (entity.compare(0, key.size(), key) == 0)
        at = 0;
    // An absent header gives an empty string.
    if (at == std::string::npos || at > headersEnd)
        return {};
    size_t end = at + key.size();
    // Continuation lines that begin with a space belong to the value. The CRLF-plus-space folds
    // stay in the result, as the To check in the sending test expects.
    while (true) {
        end = entity.find("\r\n", end);
        if (end >= headersEnd || entity[end + 2] != ' ')
            break;
        end += 2;
    }
    return entity.substr(at + key.size(), end - at - key.size());
}

// The body is everything after the first blank line.
std::string bodyOf(const std::string& entity) { return entity.substr(entity.find("\r\n\r\n") + 4); }

// The parts of a multipart entity, by its boundary parameter.
std::vector<std::string> partsOf(const std::string& entity)
{
    // The delimiter is built as CRLF, "--" and the quoted boundary parameter. The body gets a CRLF
    // in front so a delimiter on its first line matches as well. Any preamble before the first
    // delimiter is skipped.
    std::string type = header(entity, "Content-Type");
    size_t b = type.find("boundary=\"");
    std::string boundary = "\r\n--" + type.substr(b + 10, type.find('"', b + 10) - b - 10);
    std::string body = "\r\n" + bodyOf(entity);
    std::vector<std::string> parts;
    size_t at = body.find(boundary);
    // The loop stops at the closing delimiter, which is followed by "--". Each part starts after
    // the delimiter line's CRLF and ends at the CRLF that begins the next delimiter.
    while (at != std::string::npos && body.compare(at + boundary.size(), 2, "--") != 0) {
        size_t start = at + boundary.size() + 2;
        size_t next = body.find(boundary, start);
        parts.push_back(body.substr(start, next - start));
        at = next;
    }
    return parts;
}

// Runs the call and returns the platform::Error it throws. Other exception types propagate. If
// nothing is thrown, a test failure is recorded and a default Error is returned, so the caller's
// checks on number and description still run.
template <class F>
platform::Error raised(F&& call)
{
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

// ---- MIME pieces -----------------------------------------------------------------------

TEST(Mime, HeaderTextsEncodeAnythingThatIsNotShortPrintableAscii)
{
    struct Case {
        std::string text;
        std::string wire;  // "" when only the round trip is checked
    };
    // The input that already looks like an encoded word is itself expected as an encoded word, so
    // decoding returns the literal text. The 92-character three-word case is expected folded
    // before its third word.
    const Case cases[] = {
        {"Order 4711 approved", "Order 4711 approved"},
        {"", ""},
        {"Bestellung f\xC3\xBCr M\xC3\xBCller", "=?UTF-8?B?QmVzdGVsbHVuZyBmw7xyIE3DvGxsZXI=?="},
        // A line break in a subject could start a header of its own: it travels encoded.
        {"Hi\r\nBcc: victim@example.org", "=?UTF-8?B?SGkNCkJjYzogdmljdGltQGV4YW1wbGUub3Jn?="},
        {"=?UTF-8?B?eA==?=", "=?UTF-8?B?PT9VVEYtOD9CP2VBPT0/PQ==?="},
        {std::string(30, 'x') + " " + std::string(30, 'y') + " " + std::string(30, 'z'),
         std::string(30, 'x') + " " + std::string(30, 'y') + "\r\n " + std::string(30, 'z')},
        // Long UTF-8 text: several words, none splitting a character.
        {"\xE2\x82\xAC" + std::string(40, 'a') + "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" + std::string(40, 'b'), ""},
    };
    // Each case checks the exact wire form when one is given and always checks the round trip. It
    // also checks that every physical line is at most 76 characters.
    for (const auto& c : cases) {
        std::string wire = mime::encodeHeaderText(c.text);
        if (!c.wire.empty()) {
            EXPECT_EQ(wire, c.wire);
        }
        EXPECT_EQ(decodeHeader(wire), c.text);
        // Adding 2 steps over the CRLF. On the last line, end is clamped to the size, which pushes
        // start past the end and stops the loop.
        for (size_t start = 0, end; start < wire.size(); start = end + 2) {
            end = std::min(wire.find("\r\n", start), wire.size());
            EXPECT_LE(end - start, 76u) << wire;
        }
    }
}

TEST(Mime, QuotedPrintableKeepsEveryByteAndShortLines)
{
    struct Case {
        std::string text;
        std::string wire;
    };
    // These cases expect a blank or tab before a line break or at the end to be encoded. A dot at
    // a line start is encoded too. An 80-character line is cut at 75 characters plus a soft-break
    // '=', so no line exceeds 76.
    const Case cases[] = {
        {"plain", "plain"},
        {"a=b", "a=3Db"},
        {"trailing \r\nblank\t", "trailing=20\r\nblank=09"},
        {"f\xC3\xBCr", "f=C3=BCr"},
        {".\r\n.dot", "=2E\r\n=2Edot"},
        {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mime::quotedPrintable(c.text), c.wire) << c.text;
        EXPECT_EQ(decodeQuotedPrintable(mime::quotedPrintable(c.text)), c.text);
    }
    // A lone LF and a lone CR each become CRLF; an existing CRLF stays as it is.
    EXPECT_EQ(mime::crlf("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
}

TEST(Mime, AddressLists)
{
    struct Case {
        const char* list;
        std::vector<std::string> addresses;  // display|address
    };
    // Both ';' and ',' separate addresses, and stray blanks or a trailing separator are ignored. A
    // quoted display name may contain a comma. A bare address has an empty display part.
    const Case cases[] = {
        {"anna@example.org", {"|anna@example.org"}},
        {" Anna Keller <anna@example.org> ; marco@example.org,", {"Anna Keller|anna@example.org", "|marco@example.org"}},
        {"\"Keller, Anna\" <anna@example.org>", {"Keller, Anna|anna@example.org"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& a : mime::parseAddressList(c.list))
            got.push_back(a.display + "|" + a.address);
        EXPECT_EQ(got, c.addresses) << c.list;
    }
    // Each malformed list must raise InvalidProcedureCall, including one with a line break inside.
    for (const char* bad : {"anna", "anna@", "an na@example.org", "<anna@example.org> x", "a@b\r\nBcc: c@d",
                            "Anna <anna@example.org"})
        EXPECT_EQ(raised([&] { mime::parseAddressList(bad); }).number(), platform::err::InvalidProcedureCall) << bad;
    // A non-ASCII display name is expected as an encoded word. A quoted name keeps its escaped
    // quotes. The second address goes on a folded line after a comma.
    EXPECT_EQ(mime::formatAddressList(mime::parseAddressList("M\xC3\xBCller <m@example.org>, \"A \\\"B\\\"\" <a@b.c>")),
              "=?UTF-8?B?TcO8bGxlcg==?= <m@example.org>,\r\n \"A \\\"B\\\"\" <a@b.c>");
}

// ---- sending ---------------------------------------------------------------------------

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A sink that cannot start is reported through PORTALIX_REAL_PART_UNAVAILABLE with the
        // exception's text.
        try {
            sink.emplace();
        } catch (const std::exception& e) {
            PORTALIX_REAL_PART_UNAVAILABLE("The SMTP sink", e.what());
        }
        // The process id keeps the folder apart from that of any other running test process.
        // TearDown removes it with all its files.
        dir = std::filesystem::temp_directory_path() / ("portalix-mail-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Builds a message aimed at the loopback sink on the given port. Callers still set sender,
    // recipients and body.
    std::shared_ptr<Message> message(int port)
    {
        auto m = std::make_shared<Message>();
        m->GetConfiguration()->set(cdofield::SmtpServer, platform::Variant("127.0.0.1"));
        m->GetConfiguration()->set(cdofield::SmtpServerPort, platform::Variant(port));
        return m;
    }

    // The sink is optional so that SetUp can attempt its construction and catch a failure.
    std::optional<SmtpSink> sink;
    std::filesystem::path dir;
};

TEST_F(MailTest, AMailArrivesWithBodiesAttachmentsAndEncodedHeaders)
{
    // All 256 byte values, twice, so the base64 attachment must carry every byte unchanged.
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    binary += binary;
    std::ofstream(dir / "bytes.bin", std::ios::binary) << binary;
    // The file name holds a non-ASCII character, and the content has a line that is only a dot.
    std::ofstream(dir / "Pr\xC3\xBC" "fbericht.pdf", std::ios::binary) << "%PDF-1.4\n.\n";

    // Late binding, as a page or component fills it.
    auto object = platform::CreateObject("CDO.Message");
    // Reaches the configuration fields through the generic object interface rather than the
    // Message type.
    auto fields = object->get("Configuration").asObject()->get("Fields").as<platform::Dictionary>();
    fields->setItem(platform::Variant(cdofield::SmtpServer), platform::Variant("127.0.0.1"));
    fields->setItem(platform::Variant(cdofield::SmtpServerPort), platform::Variant(sink->port()));
    fields->setItem(platform::Variant(cdofield::SendEmailAddress), platform::Variant("portal@example.org"));
    const std::string subject = "Bestellung 4711 f\xC3\xBCr M\xC3\xBCller \xE2\x82\xAC";
    const std::string text = "Guten Tag,\n.\nDie Bestellung ist freigegeben: 100 \xE2\x82\xAC = ok.\n";
    object->put("To", platform::Variant("Anna Keller <anna@example.org>; marco@example.org"));
    object->put("Subject", platform::Variant(subject));
    object->put("TextBody", platform::Variant(text));
    object->put("HTMLBody", platform::Variant("<p>Die Bestellung ist <b>freigegeben</b>.</p>"));
    // AddAttachment is called once with two extra empty arguments and once without them; both
    // forms must work.
    object->call("AddAttachment", (dir / "bytes.bin").string(), "", "");
    object->call("AddAttachment", (dir / "Pr\xC3\xBC" "fbericht.pdf").string());
    object->call("Send");

    auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.from, "portal@example.org");  // no From: the configured sender
    EXPECT_EQ(mail.to, (std::vector<std::string>{"anna@example.org", "marco@example.org"}));
    EXPECT_EQ(header(mail.data, "From"), "portal@example.org");
    // The display name comes back quoted, the ';' becomes ',' and the second address is folded
    // onto its own line.
    EXPECT_EQ(header(mail.data, "To"), "\"Anna Keller\" <anna@example.org>,\r\n marco@example.org");
    EXPECT_EQ(decodeHeader(header(mail.data, "Subject")), subject);
    EXPECT_EQ(header(mail.data, "MIME-Version"), "1.0");
    EXPECT_FALSE(header(mail.data, "Date").empty());
    EXPECT_FALSE(header(mail.data, "Message-ID").empty());

    // The top level holds the text/HTML alternative followed by one part for each attachment.
    auto parts = partsOf(mail.data);
    ASSERT_EQ(parts.size(), 3u);
    auto alternatives = partsOf(parts[0]);
    ASSERT_EQ(alternatives.size(), 2u);
    EXPECT_EQ(header(alternatives[0], "Content-Type"), "text/plain; charset=\"utf-8\"");
    // The text body is quoted-printable with CRLF line ends.
    EXPECT_EQ(decodeQuotedPrintable(bodyOf(alternatives[0])), mime::crlf(text));
    EXPECT_EQ(header(alternatives[1], "Content-Type"), "text/html; charset=\"utf-8\"");
    EXPECT_EQ(header(parts[1], "Content-Type"), "application/octet-stream; name=\"bytes.bin\"");
    EXPECT_EQ(header(parts[1], "Content-Disposition"), "attachment; filename=\"bytes.bin\"");
    EXPECT_EQ(decodeBase64(bodyOf(parts[1])), binary);
    // A non-ASCII file name is expected in the percent-encoded filename*= and name*= form.
    EXPECT_EQ(header(parts[2], "Content-Disposition"), "attachment; filename*=utf-8''Pr%C3%BCfbericht.pdf");
    EXPECT_EQ(header(parts[2], "Content-Type"), "application/pdf; name*=utf-8''Pr%C3%BCfbericht.pdf");
    EXPECT_EQ(decodeBase64(bodyOf(parts[2])), "%PDF-1.4\n.\n");

    // A plain text mail is one part, and From wins over the configured sender.
    auto plain = message(sink->port());
    // The envelope sender is only the address from the display form.
    plain->From = "Marco Rossi <marco@example.org>";
    plain->To = "anna@example.org";
    plain->TextBody = "ok";
    plain->Send();
    mails = sink->mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].from, "marco@example.org");
    EXPECT_EQ(header(mails[1].data, "Content-Type"), "text/plain; charset=\"utf-8\"");
    // A single-part text body is expected to end with CRLF.
    EXPECT_EQ(bodyOf(mails[1].data), "ok\r\n");
}

TEST_F(MailTest, EveryFailedHandOverRaisesWhy)
{
    portalix::test::SilentServer silent;
    // The file exists, so the file URL case fails because it is a URL, not because the file is
    // missing.
    std::ofstream(dir / "a.txt") << "a";
    struct Case {
        const char* what;
        std::function<void(Message&)> prepare;
        int32_t number;
        const char* inDescription;
    };
    // Each case changes one setting of an otherwise sendable message and names the expected error
    // number and a fragment of its description. The silent-server case sets a one-second timeout
    // that the description must repeat.
    const Case cases[] = {
        {"server down",
         [](Message& m) { m.GetConfiguration()->set(cdofield::SmtpServerPort, platform::Variant(portalix::test::freeLoopbackPort())); },
         cdoerr::FailedToConnect, "failed to connect"},
        {"silent server",
         [&](Message& m) {
             m.GetConfiguration()->set(cdofield::SmtpServerPort, platform::Variant(silent.port()));
             m.GetConfiguration()->set(cdofield::SmtpConnectionTimeout, platform::Variant(1));
         },
         cdoerr::FailedToConnect, "did not answer within 1 seconds"},
        {"refused recipient", [](Message& m) { m.To = "anna@example.org, refused.x@example.org"; },
         cdoerr::RecipientsRejected, "550 5.1.1"},
        {"no recipient", [](Message& m) { m.To = " ; "; }, cdoerr::NoRecipients, "recipient"},
        {"no sender", [](Message& m) { m.From.clear(); }, cdoerr::NoSender, "From"},
        {"pickup folder", [](Message& m) { m.GetConfiguration()->set(cdofield::SendUsing, platform::Variant(1)); },
         cdoerr::InvalidSendUsing, "SendUsing"},
        {"server name with a path", [](Message& m) { m.GetConfiguration()->set(cdofield::SmtpServer, platform::Variant("h/x")); },
         cdoerr::InvalidSendUsing, "not a host name"},
        {"URL attachment", [](Message& m) { m.AddAttachment("http://example.org/a.txt"); }, platform::err::InvalidProcedureCall,
         "URL"},
        {"file URL attachment", [&](Message& m) { m.AddAttachment("file://" + (dir / "a.txt").string()); },
         platform::err::InvalidProcedureCall, "URL"},
        {"missing attachment", [&](Message& m) { m.AddAttachment((dir / "none.txt").string()); }, 53, "none.txt"},
        {"folder as attachment", [&](Message& m) { m.AddAttachment(dir.string()); }, 53, "File not found"},
    };
    // The prepare step runs inside raised, so errors thrown by AddAttachment count as well as
    // those thrown by Send.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = message(sink->port());
        m->From = "portal@example.org";
        m->To = "anna@example.org";
        m->TextBody = "x";
        auto e = raised([&] {
            c.prepare(*m);
            m->Send();
        });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_NE(e.description().find(c.inDescription), std::string::npos) << e.description();
    }
    // No case may deliver anything. This includes the refused-recipient case, which also names a
    // valid recipient.
    EXPECT_TRUE(sink->mails().empty());
}

}  // namespace
