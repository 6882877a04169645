// The error context and the operation frame: HRESULT rule, caller's error, event texts;
// and the shared text helpers.
#include <gtest/gtest.h>

#include "directory/dirbridge/tests/TestSupport.h"
#include "directory/dirbridge/DirbridgeReporting.h"
#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapCodeNames.h"
#include "directory/dirbridge/LdapException.h"
#include "directory/dirbridge/OperationFrame.h"

using namespace dirbridge;
using directory_test::EventCapture;
using namespace std::string_literals;

namespace {

// Runs a body in the frame and returns the error the caller would see (number 0: none).
template <class Body>
platform::Error frame(const std::string& method, int32_t handlerPosition, Body body)
{
    ErrorContext context(DirbridgeReporting(), method);
    RunOperation(context, handlerPosition, body);
    try {
        context.Finish();
    } catch (const platform::Error& e) {
        return e;
    }
    return platform::Error();
}

}  // namespace

TEST(ErrorContext, NothingRecordedIsSuccess)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::Init");
    EXPECT_EQ(context.GetHResult(), 0);
    EventCapture events;
    EXPECT_EQ(frame("CDSXObject::Init", 1, [] {}).number(), 0);
    EXPECT_TRUE(events.entries().empty());
}

TEST(ErrorContext, FailedStepReturnsItsHResultWithSystemText)
{
    EventCapture events;
    ErrorContext context(DirbridgeReporting(), "CDSXSchema::AddClass");
    RunOperation(context, 9, [&] {
        context.SetLine(42, true);
        context.CheckHR(static_cast<int32_t>(0x80070057));
        ADD_FAILURE() << "CheckHR did not raise";
    });
    try {
        context.Finish();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80070057));
        EXPECT_EQ(e.description(), "The parameter is incorrect.");
        EXPECT_EQ(e.source(), "CDSXSchema::AddClass");
    }
    EXPECT_EQ(events.entries().back().text, "\nThe parameter is incorrect. [CDSXSchema::AddClass(42)]");
}

TEST(ErrorContext, FailedLdapCallNamesItsCode)
{
    EventCapture events;
    ErrorContext context(DirbridgeReporting(), "CDSXObject::GetAttribValue");
    RunOperation(context, 9, [&] {
        context.SetError(180, "ldap_search_s() failed.", 50);
        Raise(50);
    });
    try {
        context.Finish();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), DSX_E_FAIL);
        EXPECT_EQ(e.description(), "ldap_search_s() failed.");
        EXPECT_EQ(e.source(), "CDSXObject::GetAttribValue");
    }
    auto entries = events.entries();
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries[0];
    EXPECT_EQ(entry.text,
              "\nldap_search_s() failed. [CDSXObject::GetAttribValue(180)]:: [LDAP Return Code=LDAP_INSUFFICIENT_ACCESS]");
    EXPECT_EQ(entry.source, "Nexaris Portalix");
    EXPECT_EQ(entry.category, 7);
    EXPECT_EQ(entry.eventId, 2000);
}

TEST(ErrorContext, UnknownExceptionIsUnknownError)
{
    EventCapture events;
    auto error = frame("CDSXSearch::Search", 77, [] { throw std::runtime_error("boom"); });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), "Unknown Error");
    ASSERT_EQ(events.entries().size(), 1u);
    EXPECT_EQ(events.entries()[0].text, "\nUnknown Error [CDSXSearch::Search(0)]");
}

TEST(ErrorContext, PoolExceptionCarriesCodeAndText)
{
    EventCapture events;
    auto error = frame("CDSXObject::SetAttribValue", 321, [] { throw LDAPException{83, std::nullopt}; });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), "83::No more free connections available. Server capacity full.");
    EXPECT_EQ(events.entries().at(0).text,
              "\n83::No more free connections available. Server capacity full. [CDSXObject::SetAttribValue(321)]:: "
              "[LDAP Return Code=LDAP_ENCODING_ERROR]");
}

TEST(ErrorContext, CodeZeroOrBelowUsesTheShortForm)
{
    EventCapture events;
    ErrorContext context(DirbridgeReporting(), "CDSXSchema::AddProperty");
    RunOperation(context, 1, [&] {
        context.SetError(12, " ldap_init() failed. Check the host and port.", 0);
        Raise(DSX_E_FAIL);
    });
    auto error = directory_test::errorOf([&] { context.Finish(); });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), " ldap_init() failed. Check the host and port.");
    EXPECT_EQ(events.entries().at(0).text, "\n ldap_init() failed. Check the host and port. [CDSXSchema::AddProperty(12)]");
}

TEST(ErrorContext, LongEventTextsAreCut)
{
    EventCapture events;
    ErrorContext context(DirbridgeReporting(), "CDSXObject::AddObject");
    context.LogText(std::string(300, 'x') + "\xC3\xA9");
    auto text = events.entries().back().text;
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 2), "\nx");
}

// Each code's text says what the code means (RFC 4511; the client-side codes of the C
// interface); the pool's own codes 82 to 84 have theirs, the same numbers from a server
// have the LDAP meaning.
TEST(ErrorContext, ExceptionTexts)
{
    const LdapServer server{"ds1", 389};
    struct Case {
        LDAPException exception;
        const char* name;
        const char* text;
    } cases[] = {
        {{0, server}, "", "Sucessful request."},
        {{1, server}, "LDAP_OPERATIONS_ERROR", "Operations error occurred."},
        {{2, server}, "LDAP_PROTOCOL_ERROR", "Protocol error occurred."},
        {{8, server}, "LDAP_STRONG_AUTH_REQUIRED", "Strong authentication is required."},
        {{10, server}, "LDAP_REFERRAL", "Referral occurred."},
        {{11, server}, "LDAP_ADMINLIMIT_EXCEEDED", "Administration limit on the server has exceeded."},
        {{14, server}, "LDAP_SASL_BIND_IN_PROGRESS", "Intermediary bind result for multi-stage binds"},
        {{15, server}, "", ""},
        {{16, server}, "LDAP_NO_SUCH_ATTRIBUTE", "Requested attribute does not exist."},
        {{17, server}, "LDAP_UNDEFINED_TYPE", "The type is not defined.  "},
        {{21, server}, "LDAP_INVALID_SYNTAX", "The syntax is invalid."},
        {{22, server}, "", ""},
        {{32, server}, "LDAP_NO_SUCH_OBJECT", "Object does not exist."},
        {{34, server}, "LDAP_INVALID_DN_SYNTAX", "The distinguished name has an invalid syntax."},
        {{36, server}, "LDAP_ALIAS_DEREF_PROBLEM", "Cannot de-reference the alias."},
        {{48, server}, "LDAP_INAPPROPRIATE_AUTH", "Authentication is inappropriate."},
        {{49, server}, "LDAP_INVALID_CREDENTIALS", "The supplied credential is invalid."},
        {{50, server}, "LDAP_INSUFFICIENT_ACCESS", "The user has insufficient access rights."},
        {{53, server}, "LDAP_UNWILLING_TO_PERFORM", "The server does not handle directory requests."},
        {{54, server}, "LDAP_LOOP_DETECT", "The chain of referrals has looped back to a referring server."},
        {{55, server}, "", ""},
        {{64, server}, "LDAP_NAMING_VIOLATION", "There was a naming violation."},
        {{65, server}, "LDAP_OBJECT_CLASS_VIOLATION", "There was an object class violation."},
        {{68, server}, "LDAP_ALREADY_EXISTS", "The object already exists."},
        {{71, server}, "LDAP_AFFECTS_MULTIPLE_DSAS", "Multiple directory service agents are affected."},
        {{80, server}, "LDAP_OTHER", "Unknown error occurred."},
        {{81, server}, "LDAP_SERVER_DOWN", "Cannot contact the LDAP server."},
        {{82, server}, "LDAP_LOCAL_ERROR", "Local error occurred."},
        {{83, server}, "LDAP_ENCODING_ERROR", "Encoding error occurred."},
        {{84, server}, "LDAP_DECODING_ERROR", "Decoding error occurred."},
        {{85, server}, "LDAP_TIMEOUT", "The search was timed out."},
        {{87, server}, "LDAP_FILTER_ERROR", "The search filter is incorrect."},
        {{89, server}, "LDAP_PARAM_ERROR", "An incorrect parameter was passed to a routine."},
        {{91, server}, "LDAP_CONNECT_ERROR", "Cannot establish a connection to the server."},
        {{92, server}, "LDAP_NOT_SUPPORTED", "The feature is not supported."},
        {{94, server}, "LDAP_NO_RESULTS_RETURNED", "No results were returned."},
        {{97, server}, "LDAP_REFERRAL_LIMIT_EXCEEDED", "The referral limit was exceeded."},
        {{98, server}, "", ""},
        {{-1, server}, "", ""},
        {{82, std::nullopt}, "LDAP_LOCAL_ERROR", "Invalid Pointer"},
        {{83, std::nullopt}, "LDAP_ENCODING_ERROR", "No more free connections available. Server capacity full."},
        {{84, std::nullopt}, "LDAP_DECODING_ERROR", "Out of memory!"},
    };
    for (const auto& c : cases) {
        const int32_t code = c.exception.code;
        if (*c.name) {
            EXPECT_EQ(LdapCodeName(code), c.name) << code;
        }
        EXPECT_STREQ(ExceptionText(c.exception), c.text) << code;
        if (c.exception.server) {
            EXPECT_STREQ(ResultCodeText(code), c.text) << code;
        }
    }
    EXPECT_EQ(ExceptionMessage({81, LdapServer{"ldap.example.org", 3890}}),
              "81::Cannot contact the LDAP server. (server ldap.example.org, port 3890)");
    EXPECT_EQ(ExceptionMessage({83, std::nullopt}), "83::No more free connections available. Server capacity full.");
    EXPECT_EQ(LdapCodeName(9), "LDAP_UNKNOWN_CODE(9)");
}

TEST(DirectoryText, HostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        const char* port;
        int32_t number;
    } cases[] = {
        {"ds1:636", "ds1", "636", 636}, {"ds1", "ds1", "", 0},          {"ds1:389abc", "ds1", "389abc", 389},
        {"ds1:", "ds1", "", 0},         {"ds1:x1", "ds1", "x1", 0},     {"a:1:2", "a", "1:2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostPart(c.text), c.host) << c.text;
        EXPECT_EQ(PortPart(c.text), c.port) << c.text;
        EXPECT_EQ(LeadingNumber(PortPart(c.text)), c.number) << c.text;
    }
    EXPECT_EQ(LeadingNumber("99999999999999"), INT32_MAX);
}

TEST(DirectoryText, DnValuesAreEscaped)
{
    struct Case {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"Jo Doe", "Jo Doe"},
        {"Doe, Jo", "Doe\\, Jo"},
        {"a+b=c", "a\\+b\\=c"},
        {"x,ou=Admins", "x\\,ou\\=Admins"},
        {" lead", "\\ lead"},
        {"trail ", "trail\\ "},
        {"#hash", "\\#hash"},
        {"q\"<>;\\", "q\\\"\\<\\>\\;\\\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeDnValue(c.value), c.escaped) << c.value;
}

// The value a name's text stands for: a text written escaped is what it decodes to when
// that is UTF-8; any other text is itself.
TEST(DirectoryText, ValuesOfNameTexts)
{
    struct Case {
        std::string text, value;
    } cases[] = {
        // written as values: decoded
        {"Jo Doe", "Jo Doe"}, {"", ""}, {"Doe\\, Jo", "Doe, Jo"}, {"Doe\\2C Jo", "Doe, Jo"}, {"a=b", "a=b"},
        {"\\ lead", " lead"}, {"trail\\ ", "trail "}, {"a#b", "a#b"}, {"\\#1", "#1"}, {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"Caf\\C3\\A9", "Caf\xC3\xA9"}, {"A\\+B", "A+B"}, {"say \\\"hi\\\"", "say \"hi\""}, {"back\\\\slash", "back\\slash"},
        {"Admin\\5CAD", "Admin\\AD"}, {"x\\3d\\3B", "x=;"},
        // any other text: itself
        {"CORP\\ADMINS", "CORP\\ADMINS"}, {"Doe\\2C\\AD", "Doe\\2C\\AD"}, {"\\C3", "\\C3"},
        {"Doe, Jo", "Doe, Jo"}, {"a+b", "a+b"}, {"say \"hi\"", "say \"hi\""}, {"semi;colon", "semi;colon"},
        {"<a>", "<a>"}, {"back\\slash", "back\\slash"}, {"root\\", "root\\"}, {"\\4", "\\4"}, {"\\4x", "\\4x"},
        {" lead", " lead"}, {"trail ", "trail "}, {"#1 Buyer", "#1 Buyer"}, {"#41", "#41"}, {"a\0b"s, "a\0b"s},
        {"a\xFF", "a\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DnValueOf(c.text), c.value) << c.text;
}

TEST(DirectoryText, NamesUnderARoot)
{
    struct Case {
        const char* dn;
        const char* root;
        bool under;
    } cases[] = {
        {"cn=a,ou=Users,o=Org", "ou=Users,o=Org", true},
        {"ou=Users,o=Org", "ou=Users,o=Org", true},
        {"CN=a , OU=Users,O=Org", "ou=Users,o=Org", true},
        {"cn=Doe\\, Jo,ou=Users,o=Org", "ou=Users,o=Org", true},
        {"cn=x,o=Org", "", true},
        {"cn=root\\,ou=Users,o=Org", "ou=Users,o=Org", false},
        {"cn=a,ou=x\\,ou=Users,o=Org", "ou=Users,o=Org", false},
        {"cn=a,ou=Usersx,o=Org", "ou=Users,o=Org", false},
        {"o=Org", "ou=Users,o=Org", false},
        {"cn=a,ou=Users,o=Org", "ou=Users\\", false},
        {"no name", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDnUnder(c.dn, c.root), c.under) << c.dn << " under " << c.root;
}

TEST(DirectoryText, InvalidUtf8BecomesReplacementCharacters)
{
    EXPECT_EQ(FromUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(FromUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(FromUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
    EXPECT_EQ(FromUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}
