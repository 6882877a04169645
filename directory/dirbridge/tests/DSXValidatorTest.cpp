// The credential validator against slapd with the ppolicy overlay (Netscape controls),
// and scripted answers for what slapd does not send (result 19, a refused bind that
// carries an expiry warning).
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXValidator.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/profacet/qxPasswordPolicy.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using platform::Variant;
using profacet::BStr;

namespace {

// The validator is given only a host and container, with no credentials of its own. Each check
// binds as the user being validated.
std::shared_ptr<DSXValidator> validator(const std::string& hostText)
{
    auto v = platform::makeObject<DSXValidator>();
    BStr h = hostText, container = std::string("o=Org");
    v->Init(&h, &container);
    return v;
}

}  // namespace

class Validator : public directory_test::SlapdTest {
protected:
    // A fresh validator is made for every check, so no state carries over between checks.
    int32_t check(const std::string& user, const std::string& password)
    {
        Variant u(user), p(password);
        return validator(host())->ValidateEx(&u, &p);
    }
};

TEST_F(Validator, OutcomesFromTheServer)
{
    // An account with no password policy controls in the answer gives NO_PASSWORD_CONTROLS. One
    // whose password is about to expire gives a positive number.
    EXPECT_EQ(check("cn=alice,ou=People,o=Org", "alicepw"), profacet::NO_PASSWORD_CONTROLS);
    int32_t expiring = check("cn=expiring,ou=Users,o=Org", "expiringpw");
    EXPECT_GT(expiring, 0);
    EXPECT_LE(expiring, 864000);
    EXPECT_EQ(check("cn=old,ou=Users,o=Org", "oldpw"), profacet::E_PASSWORDEXPIRED);
    EXPECT_EQ(check("not a dn", "x"), profacet::E_INVALIDARGS);

    // A refused bind prints the client's message on stderr. The test captures it and checks the
    // exact line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(check("cn=alice,ou=People,o=Org", "wrong"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ldap_simple_bind: Invalid credentials\n");
    // A wrong password of an account whose password is about to expire is still wrong.
    EXPECT_EQ(check("cn=expiring,ou=Users,o=Org", "wrong"), -1);
}

TEST_F(Validator, BadArgumentsFailWithoutContactingTheServer)
{
    EventCapture events;
    auto v = validator(host());
    struct Case {
        Variant user, password;
    } cases[] = {
        {Variant("cn=alice,ou=People,o=Org"), Variant("")},
        {Variant(""), Variant("x")},
        {Variant("cn=alice,ou=People,o=Org"), Variant(int32_t(5))},
        {Variant(int32_t(5)), Variant("x")},
    };
    // Each case is refused with E_FAIL before any connection: an empty password, an empty user,
    // and a user or password that is not a string. No event is logged for any of them.
    for (auto& c : cases)
        EXPECT_EQ(errorOf([&] { v->ValidateEx(&c.user, &c.password); }).number(), profacet::hr::E_FAIL);
    Variant u("x");
    EXPECT_EQ(errorOf([&] { v->ValidateEx(&u, nullptr); }).number(), profacet::hr::E_POINTER);
    EXPECT_TRUE(events.entries().empty());
}

TEST_F(Validator, ValidateIsRetired)
{
    EventCapture events;
    Variant u("cn=alice,ou=People,o=Org"), p("alicepw");
    // Validate always fails with E_NOTIMPL, whatever its arguments. It logs one event that carries
    // no return code.
    auto error = errorOf([&] { validator(host())->Validate(&u, &p); });
    EXPECT_EQ(error.number(), profacet::hr::E_NOTIMPL);
    EXPECT_EQ(error.description(), "This method is no longer supported. use ValidateEx instead");
    ASSERT_EQ(events.entries().size(), 1u);
    EXPECT_EQ(events.entries()[0].text.find("LDAP Return Code"), std::string::npos);
}

TEST(ValidatorScripted, OutcomesOfScriptedAnswers)
{
    directory_test::ScriptedDirectory directory;
    EventCapture events;
    LdapControl expired{"2.16.840.1.113730.3.4.4", "0"};
    LdapControl expiring{"2.16.840.1.113730.3.4.5", "86400"};
    struct Case {
        int code;
        std::vector<LdapControl> controls;
        int32_t outcome;
    } cases[] = {
        {0, {}, 0},          {0, {expiring}, 86400}, {49, {expired}, -4}, {19, {}, -5}, {32, {}, -3},
        {34, {}, -2},        {21, {}, -2},           {53, {}, -9},        {49, {expiring}, -1},
        {0, {expiring, expired}, -4},
    };
    // Refused binds print to stderr, and no outcome in the table logs an event.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        directory.script->bindAnswer = LdapBindAnswer{LdapBindAnswer::Failure::None, c.code, c.controls};
        Variant u("cn=u,o=Org"), p("pw");
        EXPECT_EQ(validator("ds1")->ValidateEx(&u, &p), c.outcome) << "code " << c.code;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(events.entries().empty());

    struct Failure {
        LdapBindAnswer::Failure step;
        const char* message;
        const char* codeName;
    } failures[] = {
        {LdapBindAnswer::Failure::Start, "ldap_simple_bind failed.", "LDAP_OPERATIONS_ERROR"},
        {LdapBindAnswer::Failure::Result, "ldap_result failed.", nullptr},
        {LdapBindAnswer::Failure::Parse, "ldap_parse_result failed.", "LDAP_OPERATIONS_ERROR"},
    };
    // A failure at the start, result or parse step raises DSX_E_FAIL with that step's call named.
    // The logged event carries a return code for the start and parse steps, but not for the result
    // step.
    for (const auto& f : failures) {
        directory.script->bindAnswer = LdapBindAnswer{f.step, 0, {}};
        Variant u("cn=u,o=Org"), p("pw");
        auto error = errorOf([&] { validator("ds1")->ValidateEx(&u, &p); });
        EXPECT_EQ(error.number(), DSX_E_FAIL);
        EXPECT_EQ(error.description(), f.message);
        auto text = events.entries().back().text;
        EXPECT_EQ(text.find("LDAP Return Code") != std::string::npos, f.codeName != nullptr) << text;
    }
    // A host text with no port opens at 389.
    EXPECT_EQ(directory.script->opened.back(), std::make_pair(std::string("ds1"), 389));
}
