// User's mail on the shared test databases, handed to a real SMTP server (the aiosmtpd
// sink): what arrives, which attachments are refused and logged, and the mails that
// cannot go.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "components/corvane/tests/TestValues.h"
#include "components/corvane/tests/UserRequest.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "testing/ComponentTest.h"
#include "testing/RealPart.h"
#include "testing/SmtpSink.h"

namespace {

using platform::Variant;
using namespace portalix::test;
using namespace corvanetest;

// Reads the whole file as bytes; a file that cannot be opened leaves nothing to copy and yields an
// empty string, so a search of it then finds nothing.
std::string readMailFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes base64 by shifting each alphabet character's 6-bit value into a buffer and emitting a
// byte whenever at least 8 bits are pending. Padding, CR, LF and any other character outside the
// alphabet are skipped. Four characters give 24 bits and so three bytes; two characters give 12
// bits, one byte, and the 4 leftover bits are dropped.
std::string decodeBase64(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // A NUL is kept away from strchr, which would otherwise match the table's terminator and
        // read it as the value 64.
        const char* at = c ? std::strchr(table, c) : nullptr;
        if (!at)
            continue;
        // Bits pushed off the top of the 32-bit buffer do no harm: fewer than 14 bits are ever
        // pending and only those are read, and unsigned shifts wrap by definition.
        buffer = (buffer << 6) | static_cast<uint32_t>(at - table);
        bits += 6;
        if (bits >= 8) {
            // The byte is the oldest 8 of the pending bits; the rest stay below the lowered count
            // for the next character.
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The decoded content of the attachment of that file name; nullopt when there is none.
std::optional<std::string> attachment(const std::string& data, const std::string& fileName)
{
    // The marker takes the exact header followed by the blank line that opens the part's body, so
    // the file name must match in full.
    std::string marker = "Content-Disposition: attachment; filename=\"" + fileName + "\"\r\n\r\n";
    size_t at = data.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    at += marker.size();
    // The body ends at the next CRLF followed by a boundary's dashes; with no boundary after it,
    // find gives npos and substr takes the rest of the message.
    return decodeBase64(data.substr(at, data.find("\r\n--", at) - at));
}

// Each test runs against a live SMTP sink whose port goes into the site settings, with mail
// members added to the common database and a buyer request open.
class UserMailTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        try {
            // The sink is optional so that one which cannot start is caught here and reported with
            // its reason instead of failing the fixture's construction.
            sink.emplace();
        } catch (const std::exception& e) {
            PORTALIX_REAL_PART_UNAVAILABLE("The SMTP sink", e.what());
        }
        // u.noaddress has only blanks as its address, and u.refused is the recipient whose
        // delivery a later test expects to fail with a 550 reply.
        corvane_test::addMember(dbs, "u.to", {{"EMAIL", "anna@example.org"}});
        corvane_test::addMember(dbs, "u.from", {{"EMAIL", "marco@example.org"}});
        corvane_test::addMember(dbs, "u.noaddress", {{"EMAIL", "   "}});
        corvane_test::addMember(dbs, "u.refused", {{"EMAIL", "refused.eva@example.org"}});
        folder = dbs.home() / "var" / "attachments";
        std::filesystem::create_directories(folder / "orders");
        // The settings need the sink's port, so they can only be written once the sink exists.
        writeMailSettings(sink->port());
        request.emplace();
    }

    void TearDown() override
    {
        // The request is dropped before the base fixture tears down, so its scope ends first.
        request.reset();
        ComponentTest::TearDown();
    }

    // Overwrites site.ini whole; a test that writes its own settings replaces these the same way.
    void writeMailSettings(int port)
    {
        std::ofstream(dbs.home() / "config" / "site.ini")
            << "[MAIL]\nSmtpServer=127.0.0.1\nSmtpPort=" << port << "\nSender=portal@example.org\nTimeout=5\n";
    }

    std::string log() const { return readMailFile(dbs.home() / "log" / "portalix.log"); }

    std::optional<SmtpSink> sink;
    std::filesystem::path folder;
    std::optional<corvane_test::BuyerRequest> request;
};

TEST_F(UserMailTest, MailArrivesWithItsAttachmentsAndRefusedNamesAreLogged)
{
    // The attachment holds every byte value from 0 to 255, NUL, CR and LF included, so a
    // byte-for-byte match after decoding shows binary content went through unaltered.
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(i);
    std::ofstream(folder / "orders" / "report.pdf", std::ios::binary) << pdf;
    std::ofstream(dbs.home() / "secret.txt") << "not for mailing";
    // link.txt lies inside the attachment folder but points at the file outside it.
    std::filesystem::create_symlink(dbs.home() / "secret.txt", folder / "link.txt");

    const std::string refused[] = {
        "missing.txt",                                     // no such file
        (dbs.home() / "secret.txt").string(),              // outside the folder
        "../../secret.txt",                                // out of the folder by steps
        "link.txt",                                        // out of the folder by a link
        "http://example.org/x.pdf",                        // a URL
        "file://" + (dbs.home() / "secret.txt").string(),  // a file URL
    };
    // The names go as one "|"-separated text: the absolute path of the one file that may be
    // attached, then each refused name.
    std::string names = (folder / "orders" / "report.pdf").string();
    for (const auto& r : refused)
        names += "|" + r;
    const std::string subject = "Bestellung 4711 f\xC3\xBCr M\xC3\xBCller";
    auto user = platform::CreateObject("Corvane.User");
    // The method is called with a lower-case "with", while the log entry checked below carries the
    // source as SendEmailWithAttachment.
    user->call("SendEmailwithAttachment", "u.to", "u.from", subject, "Freigegeben.", names);

    // mails() returns every message the sink has received so far, which is why the count later
    // rises from 1 to 3.
    auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "marco@example.org");
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"anna@example.org"});
    // The subject holds non-ASCII bytes, so the header must carry it as a UTF-8 base64 encoded
    // word.
    EXPECT_NE(mails[0].data.find("\r\nSubject: =?UTF-8?B?QmVzdGVsbHVuZyA0NzExIGbDvHIgTcO8bGxlcg==?=\r\n"),
              std::string::npos);
    EXPECT_EQ(attachment(mails[0].data, "report.pdf"), pdf);
    EXPECT_EQ(mails[0].data.find("not for mailing"), std::string::npos);
    // Neither the outside file's text nor any refused name mentioning secret or link.txt may
    // appear anywhere in the message.
    EXPECT_EQ(mails[0].data.find("secret"), std::string::npos);
    EXPECT_EQ(mails[0].data.find("link.txt"), std::string::npos);
    std::string text = log();
    // Each refused name is logged exactly as passed, after "Attachment: ".
    for (const auto& r : refused)
        EXPECT_NE(text.find("Attachment: " + r), std::string::npos) << r;
    EXPECT_NE(text.find("Corvane.User.SendEmailWithAttachment"), std::string::npos);

    // Relative names are read from the folder; no name at all is a plain mail.
    user->call("SendEmailwithAttachment", "u.to", "u.from", "Second", "x", "orders/report.pdf");
    // An empty name list must give a mail with no attachment part at all.
    user->call("SendEmailwithAttachment", "u.to", "u.from", "Third", "x", "");
    mails = sink->mails();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(attachment(mails[1].data, "report.pdf"), pdf);
    EXPECT_EQ(mails[2].data.find("Content-Disposition"), std::string::npos);
}

TEST_F(UserMailTest, RecipientsWithoutAddressGetNothingAndTheSiteSenderStandsIn)
{
    auto user = platform::CreateObject("Corvane.User");
    // A recipient whose address is only blanks gets no mail, and the call raises nothing.
    user->call("SendEmail", "u.noaddress", "u.from", "Hello", "x");
    EXPECT_TRUE(sink->mails().empty());

    // An empty sender and a sender member without an address both fall back to the site's Sender
    // setting, in the envelope and in the From header alike.
    user->call("SendEmail", "u.to", "", "Hello", "Zeile 1\nZeile 2");
    user->call("SendEmail", "u.to", "u.noaddress", "Hello", "x");
    auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.from, "portal@example.org");
        EXPECT_NE(mail.data.find("From: portal@example.org\r\n"), std::string::npos);
    }
    // The body's LF line ends must reach the wire as CRLF, after the blank line that ends the
    // headers.
    EXPECT_NE(mails[0].data.find("\r\n\r\nZeile 1\r\nZeile 2\r\n"), std::string::npos);

    // A recipient who cannot be bound raises the binding's error.
    EXPECT_THROW(user->call("SendEmail", "nobody", "u.from", "Hello", "x"), platform::Error);
}

TEST_F(UserMailTest, MailsThatCannotGoAreLoggedAndRaised)
{
    auto user = platform::CreateObject("Corvane.User");
    // The sink rejects this recipient; the error carries the server's 550 reply in its
    // description, and the recipient is logged.
    auto refused = errorRaisedBy([&] { user->call("SendEmail", "u.refused", "u.from", "Hello", "x"); });
    EXPECT_EQ(refused.number(), static_cast<int32_t>(0x8004020F));
    EXPECT_NE(refused.description().find("550"), std::string::npos) << refused.description();
    EXPECT_NE(log().find("To: refused.eva@example.org"), std::string::npos);

    portalix::test::SilentServer silent;
    struct Case {
        const char* what;
        std::string settings;
        int32_t number;
    };
    // freeLoopbackPort gives a port nothing listens on; the silent case sets Timeout=1 to keep its
    // wait short; the last two settings lack a numeric port or any Sender.
    const Case cases[] = {
        {"server down", "[MAIL]\nSmtpServer=127.0.0.1\nSmtpPort=" + std::to_string(freeLoopbackPort()) + "\n",
         static_cast<int32_t>(0x80040213)},
        {"silent server", "[MAIL]\nSmtpServer=127.0.0.1\nSmtpPort=" + std::to_string(silent.port()) + "\nTimeout=1\n",
         static_cast<int32_t>(0x80040213)},
        {"port no number", "[MAIL]\nSmtpServer=127.0.0.1\nSmtpPort=25x\n", platform::err::InvalidProcedureCall},
        {"no sender anywhere", "[MAIL]\nSmtpServer=127.0.0.1\n", static_cast<int32_t>(0x8004020D)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces site.ini before its call, so the expected number rests on the call
        // reading the settings anew.
        std::ofstream(dbs.home() / "config" / "site.ini") << c.settings;
        // Only the no-sender case passes an empty sender, so neither a member nor the settings can
        // supply one.
        const char* from = std::string(c.what) == "no sender anywhere" ? "" : "u.from";
        EXPECT_EQ(errorRaisedBy([&] { user->call("SendEmail", "u.to", from, "Hello", "x"); }).number(), c.number);
    }
    // None of these failing calls delivered anything to the sink.
    EXPECT_TRUE(sink->mails().empty());
}

}  // namespace
